#pragma once
// Between libical's times and dates, for this library's own sources only. A wall-clock time is
// read in its zone as the calendar standard reads it: a time inside a daylight-saving gap takes
// the offset in force before the gap (so it lies later by the gap), a time the autumn change
// repeats is its first occurrence.

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

#include <libical/ical.h>

#include <memory>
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
// Wall-clock seconds of a time's parts (read as if the zone had no offset), and back.
long long wallSecondsOf(icaltimetype t);
icaltimetype floatingTimeAt(long long wallSeconds);

// A zone a calendar file defines in its own VTIMEZONE, kept apart from the file it came from.
class CalendarZone {
public:
    // The zone of the TZID that root defines, when the system has no zone of that name; none
    // otherwise.
    static std::shared_ptr<const CalendarZone> definedBy(icalcomponent* root, const char* tzid);
    ~CalendarZone();
    CalendarZone(const CalendarZone&) = delete;
    CalendarZone& operator=(const CalendarZone&) = delete;
    const icaltimezone* zone() const { return zone_; }
    // Its VTIMEZONE as iCalendar text.
    const std::string& definition() const { return definition_; }

private:
    CalendarZone(icaltimezone* zone, std::string definition)
        : zone_(zone), definition_(std::move(definition)) {}
    icaltimezone* zone_;
    std::string definition_;
};

// The zone of a TZID as an event keeps it: "UTC" is UTC, others are the built-in zones; none
// (the local time zone) for an empty or unknown one.
const icaltimezone* zoneNamed(const std::string& tzid);
// The date of a libical time: UTC as it is, a zoned time in its zone (tzid looked up in the
// built-in zones, then in root's VTIMEZONEs), a floating time or a date in the local time zone.
Foundation::Date dateFromTime(icaltimetype t, icalcomponent* root, const char* tzid);

} // namespace Calendars
