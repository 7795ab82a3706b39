#include "Foundation/NumberConversion.h"

#include "Foundation/Value.h"

namespace Foundation {

namespace {

std::optional<double> numberOfKind(const NumberRule& rule, const Value& value) {
    switch (rule.kind) {
    case NumberKind::Int32:
        return checkedNumber<std::int32_t>(value);
    case NumberKind::UInt32:
        return checkedNumber<std::uint32_t>(value);
    case NumberKind::Int64:
        if (auto n = checkedNumber<std::int64_t>(value)) {
            return double(*n);
        }
        return std::nullopt;
    case NumberKind::Float32:
        return checkedNumber<float>(value);
    case NumberKind::Double:
        return checkedNumber<double>(value);
    }
    return std::nullopt;
}

} // namespace

std::optional<double> checkedNumber(const NumberRule& rule, const Value& value) {
    const auto number = numberOfKind(rule, value);
    return number && rule.inRange(*number) ? number : std::nullopt;
}

} // namespace Foundation
