#include "Automator/AMParameterText.h"

#include "Foundation/Value.h"

#include <charconv>
#include <cmath>

namespace Automator {
namespace {

std::optional<Foundation::Value> integerFromText(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return Foundation::Value(static_cast<long long>(value));
}

std::optional<Foundation::Value> realFromText(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return Foundation::Value(value);
}

std::optional<Foundation::Value> booleanFromText(std::string_view text) {
    if (text == "true" || text == "yes" || text == "1") {
        return Foundation::Value(true);
    }
    if (text == "false" || text == "no" || text == "0") {
        return Foundation::Value(false);
    }
    return std::nullopt;
}

} // namespace

std::optional<Foundation::Value> AMParameterFromText(const Foundation::Value* defaultValue,
                                                     std::string_view text) {
    using Type = Foundation::Value::Type;
    switch (defaultValue ? defaultValue->type() : Type::String) {
    case Type::Integer:
        // An integer parameter still takes a fraction rather than refusing "2.5".
        if (auto integer = integerFromText(text)) {
            return integer;
        }
        return realFromText(text);
    case Type::Real:
        return realFromText(text);
    case Type::Bool:
        return booleanFromText(text);
    default:
        return Foundation::Value(text);
    }
}

std::string AMParameterText(const Foundation::Value& value) {
    if (const std::string* text = value.string()) {
        return *text;
    }
    if (auto flag = value.boolean()) {
        return *flag ? "true" : "false";
    }
    if (auto integer = value.integer()) {
        return std::to_string(*integer);
    }
    if (auto real = value.real()) {
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *real);
        return ec == std::errc() ? std::string(buffer, end) : value.description();
    }
    return value.description();
}

} // namespace Automator
