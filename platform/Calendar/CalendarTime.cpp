#include "Calendar/CalendarTime.h"

#include "Foundation/Calendar.h"

#include <ctime>

namespace Calendars {

using Foundation::Date;

// Seconds from the epoch of the wall-clock parts read as UTC (days from the civil date).
long long wallSecondsOf(icaltimetype t) {
    long long y = t.year - (t.month <= 2 ? 1 : 0);
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long mp = (t.month + 9) % 12;
    long long doy = (153 * mp + 2) / 5 + t.day - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long long days = era * 146097 + doe - 719468;
    return days * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second;
}

icaltimetype floatingTimeAt(long long wallSeconds) {
    icaltimetype t = icaltime_from_timet_with_zone(time_t(wallSeconds), 0,
                                                   icaltimezone_get_utc_timezone());
    t.zone = nullptr;
    t.is_date = 0;
    return t;
}

std::shared_ptr<const CalendarZone> CalendarZone::definedBy(icalcomponent* root, const char* tzid) {
    if (!root || !tzid || !*tzid || zoneNamed(tzid)) {
        return nullptr;
    }
    icaltimezone* defined = icalcomponent_get_timezone(root, tzid);
    icalcomponent* definition = defined ? icaltimezone_get_component(defined) : nullptr;
    if (!definition) {
        return nullptr;
    }
    icaltimezone* zone = icaltimezone_new();
    if (!zone || !icaltimezone_set_component(zone, icalcomponent_new_clone(definition))) {
        if (zone) {
            icaltimezone_free(zone, 1);
        }
        return nullptr;
    }
    return std::shared_ptr<const CalendarZone>(new CalendarZone(zone));
}

CalendarZone::~CalendarZone() {
    icaltimezone_free(zone_, 1);
}

namespace {

int offsetAt(const icaltimezone* zone, long long instant) {
    icaltimetype utc =
        icaltime_from_timet_with_zone(time_t(instant), 0, icaltimezone_get_utc_timezone());
    return icaltimezone_get_utc_offset_of_utc_time(const_cast<icaltimezone*>(zone), &utc,
                                                   nullptr);
}

} // namespace

Foundation::DateComponents wallClockParts(icaltimetype t) {
    Foundation::DateComponents c;
    c.year = t.year;
    c.month = t.month;
    c.day = t.day;
    c.hour = t.hour;
    c.minute = t.minute;
    c.second = t.second;
    return c;
}

icaltimetype floatingTimeOf(const Foundation::DateComponents& c) {
    icaltimetype t = icaltime_null_time();
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    t.hour = c.hour;
    t.minute = c.minute;
    t.second = c.second;
    t.is_date = 0;
    t.zone = nullptr;
    return t;
}

icaltimetype floatingTime(Date date) {
    return floatingTimeOf(Foundation::Calendar::localComponents(date));
}

icaltimetype wallClockIn(Date date, const icaltimezone* zone) {
    if (!zone) {
        return floatingTime(date);
    }
    icaltimetype t =
        icaltime_from_timet_with_zone(time_t(date.unixTime()), 0, const_cast<icaltimezone*>(zone));
    t.zone = nullptr;
    t.is_date = 0;
    return t;
}

Date dateFromWallClock(icaltimetype wall, const icaltimezone* zone) {
    if (!zone) {
        return Foundation::Calendar::dateFromLocalComponents(wallClockParts(wall)).value_or(Date());
    }
    // The offsets a day either side are the two a change between them can give; a candidate
    // whose own offset is the one it was made with is a real reading of the wall clock.
    const long long w = wallSecondsOf(wall);
    const int before = offsetAt(zone, w - 86400);
    const int after = offsetAt(zone, w + 86400);
    const long long first = w - before, second = w - after;
    const bool firstReal = offsetAt(zone, first) == before;
    const bool secondReal = offsetAt(zone, second) == after;
    long long instant = first; // in a gap: the offset before it
    if (firstReal && secondReal) {
        instant = first < second ? first : second;
    } else if (secondReal) {
        instant = second;
    }
    return Date::fromUnixTime(double(instant));
}

const icaltimezone* zoneNamed(const std::string& tzid) {
    if (tzid.empty()) {
        return nullptr;
    }
    if (tzid == "UTC") {
        return icaltimezone_get_utc_timezone();
    }
    return icaltimezone_get_builtin_timezone(tzid.c_str());
}

Date dateFromTime(icaltimetype t, icalcomponent* root, const char* tzid) {
    if (t.is_date) {
        t.hour = t.minute = t.second = 0;
    }
    if (icaltime_is_utc(t)) {
        return Date::fromUnixTime(double(icaltime_as_timet(t)));
    }
    const icaltimezone* zone = t.zone;
    if (!zone && tzid) {
        zone = zoneNamed(tzid);
        if (!zone && root) {
            zone = icalcomponent_get_timezone(root, tzid);
        }
    }
    t.zone = nullptr;
    return dateFromWallClock(t, t.is_date ? nullptr : zone);
}

} // namespace Calendars
