#pragma once
// Checked conversions of numbers that come from outside (settings, archives, history): a
// number becomes a narrower type only when it is finite and fits, so NaN, infinities and
// 1e300 give none instead of undefined behaviour; and tables of keyed rules that say which
// kind each number of a record must fit and what stands in for it. Any thread.

#include "Foundation/ValueFwd.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace Foundation {

// The number as T: for an integer T its fraction dropped, when that integer is in T's range;
// for a floating-point T, when it is finite and within T's range.
template <class T> std::optional<T> checkedNumber(double number) {
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    if constexpr (std::floating_point<T>) {
        if (std::fabs(number) > double(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return T(number);
    } else {
        static_assert(std::integral<T>);
        // Both bounds are powers of two (or 0), so they are exact as doubles.
        const double low = double(std::numeric_limits<T>::min());
        const double high = std::ldexp(1.0, std::numeric_limits<T>::digits);
        const double whole = std::trunc(number);
        if (whole < low || whole >= high) {
            return std::nullopt;
        }
        return T(whole);
    }
}

// An integer as T, when it is in T's range.
template <std::integral T> std::optional<T> checkedNumber(std::int64_t number) {
    using Limits = std::numeric_limits<T>;
    if constexpr (std::is_signed_v<T>) {
        if (number < std::int64_t(Limits::min()) || number > std::int64_t(Limits::max())) {
            return std::nullopt;
        }
    } else if (number < 0 || std::uint64_t(number) > std::uint64_t(Limits::max())) {
        return std::nullopt;
    }
    return T(number);
}

// A value's number (integer, real or boolean) as T; none for any other kind or a number that
// does not fit. Integers are converted exactly, not through a double. (V is always Value: as a
// parameter of the template it lets this header do with the value type's name.)
template <class T, std::same_as<Value> V> std::optional<T> checkedNumber(const V& value) {
    if constexpr (std::integral<T>) {
        if (auto integer = value.integer()) {
            return checkedNumber<T>(*integer);
        }
    }
    if (auto number = value.number()) {
        return checkedNumber<T>(*number);
    }
    return std::nullopt;
}

// The kind of number a value from outside must fit.
enum class NumberKind { Int32, UInt32, Int64, Float32, Double };

// The checked conversion of one keyed number: the kind it must fit, the range it must lie in
// (both ends included) and the value that stands in for it when it does not (its default).
// Tables of rules serve the session archives and the settings alike.
struct NumberRule {
    std::string_view key;
    NumberKind kind;
    double fallback;
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();

    // Whether a number its kind holds lies in the rule's range.
    bool inRange(double number) const { return number >= minimum && number <= maximum; }
};

// The value as the rule's kind (widened back to a double); none for a value that is no number,
// does not fit the kind or lies outside the rule's range.
std::optional<double> checkedNumber(const NumberRule& rule, const Value& value);

// The rule for the key in the table, or nullptr.
inline const NumberRule* findNumberRule(std::span<const NumberRule> rules, std::string_view key) {
    for (const NumberRule& rule : rules) {
        if (rule.key == key) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace Foundation
