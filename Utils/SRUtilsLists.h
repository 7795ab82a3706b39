#pragma once
// SRUtils: small list, text and date work. Dates use the user's formats from the user
// defaults (strftime notation); console dumps for diagnosis. Main thread; no state.

#include "Foundation/Date.h"
#include "Foundation/ValueFwd.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SRUtils {

// Keys of the user's formats, and what stands in when a key is absent.
inline constexpr const char* kDateFormatKey = "NSDateFormatString";
inline constexpr const char* kTimeFormatKey = "NSTimeFormatString";
inline constexpr const char* kShortTimeDateFormatKey = "NSShortTimeDateFormatString";
inline constexpr const char* kThisDayDesignationsKey = "NSThisDayDesignations";
inline constexpr const char* kDefaultDateFormat = "%A, %B %d, %Y";
inline constexpr const char* kDefaultTimeFormat = "%H:%M:%S";
inline constexpr const char* kDefaultShortTimeDateFormat = "%m/%d/%y %H:%M";
inline constexpr const char* kDefaultThisDayDesignation = "today";

// The first element; none for a missing or empty array.
std::optional<Foundation::Value> car(const Foundation::Array* array);
// All elements but the first (empty for an empty array); none for a missing array.
std::optional<Foundation::Array> cdr(const Foundation::Array* array);
// The numbers of the array under key as floats (0 for an element that is no number); none when
// the key holds no array.
std::optional<std::vector<float>> floatsForKey(const Foundation::Dictionary& dictionary,
                                               std::string_view key);
// The pieces between separators, leading white space of each skipped; an empty field stops
// the splitting and the rest (separator first) becomes the last piece.
std::vector<std::string> splitString(const std::string& text, const std::string& separator);
template <typename T> void reverseMutableArray(std::vector<T>& array) {
    std::reverse(array.begin(), array.end());
}

// "today 14:05:00" for a date on the current day, else the date format's text and the time.
std::string formatDate(Foundation::Date date);
// "hh:mm:ss" of the truncated seconds, each part at least two digits.
std::string formatTimeInterval(double seconds);
std::string longDateTimeFormat();
std::string shortDateTimeFormat();
Foundation::Dictionary currentLocale();
void dumpString(const std::string& text);
void dumpDictionary(const Foundation::Dictionary* dictionary);
void logTimeStamp();

} // namespace SRUtils
