#include "Utils/SRUtilsLists.h"

#include "Utils/VXErrorUtils.h"

#include "Foundation/Calendar.h"
#include "Foundation/Log.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

std::string userFormat(const char* key, const char* fallback) {
    std::optional<std::string> value = Foundation::UserDefaults::standard().stringForKey(key);
    return value ? *value : std::string(fallback);
}

std::string thisDayWord() {
    std::optional<Foundation::Array> words =
        Foundation::UserDefaults::standard().arrayForKey(SRUtils::kThisDayDesignationsKey);
    if (words && !words->empty() && words->front().string()) {
        return *words->front().string();
    }
    return SRUtils::kDefaultThisDayDesignation;
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string twoDigits(std::uint32_t value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

} // namespace

namespace SRUtils {

std::optional<Foundation::Value> car(const Foundation::Array* array) {
    if (!array || array->empty()) {
        return std::nullopt;
    }
    return array->front();
}

std::optional<Foundation::Array> cdr(const Foundation::Array* array) {
    if (!array) {
        return std::nullopt;
    }
    if (array->empty()) {
        return Foundation::Array{};
    }
    return Foundation::Array(array->begin() + 1, array->end());
}

std::optional<std::vector<float>> floatsForKey(const Foundation::Dictionary& dictionary,
                                               std::string_view key) {
    const Foundation::Value* value = dictionary.find(key);
    if (value == nullptr || value->array() == nullptr) {
        return std::nullopt;
    }
    std::vector<float> numbers;
    numbers.reserve(value->array()->size());
    for (const Foundation::Value& element : *value->array()) {
        numbers.push_back(float(element.number().value_or(0.0)));
    }
    return numbers;
}

std::vector<std::string> splitString(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    std::size_t position = 0;
    for (;;) {
        while (position < text.size() && isWhiteSpace(text[position])) {
            ++position;
        }
        std::size_t next = separator.empty() ? std::string::npos : text.find(separator, position);
        std::size_t end = next == std::string::npos ? text.size() : next;
        if (end == position) {
            break; // at the end, or at a separator: nothing scanned
        }
        pieces.push_back(text.substr(position, end - position));
        position = end;
        if (position + separator.size() < text.size()) {
            position += separator.size();
        }
    }
    if (position < text.size()) {
        pieces.push_back(text.substr(position));
    }
    return pieces;
}

std::string formatDate(Foundation::Date date) {
    Foundation::Date now = Foundation::Date::now();
    bool today = std::fabs(date.timeIntervalSince(now)) < 86400.0 &&
                 Foundation::Calendar::localComponents(date).weekday ==
                     Foundation::Calendar::localComponents(now).weekday;
    std::string text =
        today ? thisDayWord()
              : Foundation::Calendar::format(date, userFormat(kDateFormatKey, kDefaultDateFormat));
    return text + " " +
           Foundation::Calendar::format(date, userFormat(kTimeFormatKey, kDefaultTimeFormat));
}

std::string formatTimeInterval(double seconds) {
    // Durations only: negative and non-finite values count as 0.
    std::uint32_t n = seconds >= 1.0 && seconds < 4294967296.0 ? std::uint32_t(seconds) : 0;
    return twoDigits(n / 3600) + ":" + twoDigits((n / 60) % 60) + ":" + twoDigits(n % 60);
}

std::string longDateTimeFormat() {
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard();
    std::string format = defaults.stringForKey(kDateFormatKey).value_or(kDefaultDateFormat);
    return format + " " + defaults.stringForKey(kTimeFormatKey).value_or(kDefaultTimeFormat);
}

std::string shortDateTimeFormat() {
    return userFormat(kShortTimeDateFormatKey, kDefaultShortTimeDateFormat);
}

Foundation::Dictionary currentLocale() {
    return Foundation::UserDefaults::standard().dictionaryRepresentation();
}

void dumpString(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        Foundation::log(std::to_string(i) + ": " + text.substr(i, 1));
    }
}

void dumpDictionary(const Foundation::Dictionary* dictionary) {
    VXErrorUtils::dumpEntries("Dump Dictionary:", "Null dictionary", dictionary);
}

void logTimeStamp() {
    char text[64];
    std::snprintf(text, sizeof text, "logTimeStamp: %f", Foundation::Date::now().unixTime());
    Foundation::log(text);
}

} // namespace SRUtils
