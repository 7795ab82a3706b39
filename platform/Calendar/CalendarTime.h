#pragma once
// Between libical's times and dates, for this library's own sources only.

#include "Foundation/Date.h"

#include <libical/ical.h>

namespace Calendars {

// A floating (wall-clock) time of the date in the local time zone.
icaltimetype floatingTime(Foundation::Date date);
// The date of a libical time: UTC as it is, a zoned time in its zone (tzid looked up in root's
// VTIMEZONEs, then the built-in zones), a floating time or a date in the local time zone.
Foundation::Date dateFromTime(icaltimetype t, icalcomponent* root, const char* tzid);

} // namespace Calendars
