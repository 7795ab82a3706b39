#include "Calendar/CalendarTime.h"

#include "Foundation/Calendar.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>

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
    // The same definition read again (the agent reads its calendars on every pass) is the zone
    // made before, whose changes libical has already worked out.
    char* text = icalcomponent_as_ical_string_r(definition);
    const std::string written = text ? text : "";
    icalmemory_free_buffer(text);
    const std::string key = std::string(tzid) + '\n' + written;
    thread_local std::map<std::string, std::shared_ptr<const CalendarZone>> made;
    if (auto it = made.find(key); it != made.end()) {
        return it->second;
    }
    icaltimezone* zone = icaltimezone_new();
    if (!zone || !icaltimezone_set_component(zone, icalcomponent_new_clone(definition))) {
        if (zone) {
            icaltimezone_free(zone, 1);
        }
        return nullptr;
    }
    std::shared_ptr<const CalendarZone> result(new CalendarZone(zone, written));
    constexpr std::size_t kZonesKept = 32;
    if (made.size() >= kZonesKept) {
        made.clear();
    }
    made.emplace(key, result);
    return result;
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

namespace {

// The local zone's offsets east of UTC, a UTC day at a time: where the offset at a day's first
// second is also the one at its last, it holds all day (zones change at most twice a year, and
// never twice within a day), so the walk of a calendar of thousands of events reads the zone
// once a day instead of once a date. The cache follows TZ. The calendar's own thread only.
class LocalOffsets {
public:
    // The offset at the instant.
    long at(long long instant) {
        refresh();
        const long long day = floorDay(instant);
        Entry& e = entries_[std::size_t(((day % kEntries) + kEntries) % kEntries)];
        if (!e.known || e.day != day) {
            e = {day, offsetAt(day * 86400), offsetAt(day * 86400 + 86399), true};
        }
        return e.first == e.last ? e.first : offsetAt(instant);
    }
    // The one offset the wall-clock time can have, when the zone makes no change near it.
    std::optional<long> steadyAround(long long wall) {
        const long before = at(wall - 86400);
        const long after = at(wall + 86400);
        if (before != after || at(wall - before) != before) {
            return std::nullopt;
        }
        return before;
    }

private:
    struct Entry {
        long long day = 0;
        long first = 0;
        long last = 0;
        bool known = false;
    };
    static constexpr long long kEntries = 64;

    static long long floorDay(long long t) {
        return t / 86400 - (t % 86400 < 0 ? 1 : 0);
    }
    static long offsetAt(long long instant) {
        const time_t t = time_t(instant);
        std::tm parts{};
        localtime_r(&t, &parts);
        return parts.tm_gmtoff;
    }
    void refresh() {
        const char* tz = std::getenv("TZ");
        const bool set = tz != nullptr;
        if (set != tzSet_ || (set && tz_ != tz)) {
            tzSet_ = set;
            tz_ = set ? tz : "";
            for (Entry& e : entries_) {
                e.known = false;
            }
        }
    }

    std::string tz_;
    bool tzSet_ = false;
    std::array<Entry, kEntries> entries_{};
};

LocalOffsets& localOffsets() {
    thread_local LocalOffsets offsets;
    return offsets;
}

} // namespace

icaltimetype floatingTime(Date date) {
    const double unix = date.unixTime();
    if (!std::isfinite(unix) || std::abs(unix) > 1e13) {
        return floatingTimeOf(Foundation::Calendar::localComponents(date));
    }
    // The wall clock keeps the date's fraction of a second out, as the calendar's parts do.
    const long long instant = (long long)std::floor(unix);
    return floatingTimeAt(instant + localOffsets().at(instant));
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
        const long long w = wallSecondsOf(wall);
        if (std::optional<long> offset = localOffsets().steadyAround(w)) {
            return Date::fromUnixTime(double(w - *offset));
        }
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
