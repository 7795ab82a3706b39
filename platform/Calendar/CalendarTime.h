#pragma once
// Between libical's times and dates, for this library's own sources only. A wall-clock time is
// read in its zone as the calendar standard reads it: a time inside a daylight-saving gap takes
// the offset in force before the gap (so it lies later by the gap), a time the autumn change
// repeats is its first occurrence.

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

#include <libical/ical.h>

#include <string>

namespace Calendars {

// A floating (wall-clock) time of the date in the local time zone.
icaltimetype floatingTime(Foundation::Date date);
// The wall-clock parts of a time, and the floating time of wall-clock parts.
Foundation::DateComponents wallClockParts(icaltimetype t);
icaltimetype floatingTimeOf(const Foundation::DateComponents& parts);
// The floating wall-clock time of the date in the zone (none: the local time zone).
icaltimetype wallClockIn(Foundation::Date date, const icaltimezone* zone);
// The date of a wall-clock time in the zone (none: the local time zone).
Foundation::Date dateFromWallClock(icaltimetype wall, const icaltimezone* zone);
// The zone of a TZID as an event keeps it: "UTC" is UTC, others are the built-in zones; none
// (the local time zone) for an empty or unknown one.
const icaltimezone* zoneNamed(const std::string& tzid);
// The date of a libical time: UTC as it is, a zoned time in its zone (tzid looked up in root's
// VTIMEZONEs, then the built-in zones), a floating time or a date in the local time zone.
Foundation::Date dateFromTime(icaltimetype t, icalcomponent* root, const char* tzid);

} // namespace Calendars
