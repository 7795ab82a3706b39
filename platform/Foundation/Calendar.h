#pragma once
// Local-time calendar helpers: components of a date in the local time zone (TZ), arithmetic
// on the wall clock that keeps the time of day across daylight-saving changes, and
// strftime-style formatting and parsing in the C locale (so %p is AM/PM). Any thread.

#include "Foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

struct DateComponents {
    int year = 2001;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    double fraction = 0; // of a second, 0 <= fraction < 1
    int weekday = 0;     // 1 Sunday .. 7 Saturday; ignored when making a date
    bool operator==(const DateComponents&) const = default;
};

namespace Calendar {

// A date the C library cannot place (NaN, an infinity, 1e300) gives the default components.
DateComponents localComponents(Date date);
// The date of those local wall-clock components (out-of-range values carry over: month 13 is
// January of the next year). A time inside a daylight-saving gap moves forward by the gap.
std::optional<Date> dateFromLocalComponents(const DateComponents& components);

// Adds calendar units on the local wall clock: the time of day stays when a daylight-saving
// change lies between. A day of month beyond the new month's end is clamped to its last day.
Date addingLocal(Date date, int years, int months, int days);

// strftime format in local time and the C locale; empty for a date that cannot be placed.
std::string format(Date date, std::string_view format);
// strptime parse in local time and the C locale; the whole text must match.
std::optional<Date> parse(std::string_view text, std::string_view format);
// The wall-clock parts such a text names, as written: a time inside a daylight-saving gap
// keeps the hour it names (parse gives the instant, which lies later by the gap).
std::optional<DateComponents> parseComponents(std::string_view text, std::string_view format);

} // namespace Calendar
} // namespace Foundation
