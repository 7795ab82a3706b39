#include "Foundation/Calendar.h"

#include "Foundation/NumberConversion.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <ctime>
#include <locale.h>

namespace Foundation::Calendar {

namespace {

locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

bool sameWallClock(const tm& a, const tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// A wall-clock time the autumn change repeats is its first occurrence, on every call: the C
// library's own guess for it depends on the conversions made before.
std::optional<Date> fromTm(tm parts, double fraction) {
    parts.tm_isdst = -1;
    errno = 0;
    time_t t = mktime(&parts);
    if (t == time_t(-1) && errno != 0) {
        return std::nullopt;
    }
    for (int dst : {1, 0}) {
        tm other = parts;
        other.tm_isdst = dst;
        time_t u = mktime(&other);
        if (u != time_t(-1) && u < t && other.tm_isdst == dst && sameWallClock(other, parts)) {
            t = u;
        }
    }
    return Date::fromUnixTime(double(t) + fraction);
}

// The local wall-clock parts of a date; none for one the C library cannot place (NaN, an
// infinity, or beyond the years a tm holds).
std::optional<tm> localParts(double unix) {
    auto t = checkedNumber<time_t>(std::floor(unix));
    tm parts{};
    if (!t || !localtime_r(&*t, &parts)) {
        return std::nullopt;
    }
    return parts;
}

// The wall-clock parts of a tm, down to the second.
DateComponents componentsOf(const tm& parts) {
    DateComponents c;
    c.year = parts.tm_year + 1900;
    c.month = parts.tm_mon + 1;
    c.day = parts.tm_mday;
    c.hour = parts.tm_hour;
    c.minute = parts.tm_min;
    c.second = parts.tm_sec;
    return c;
}

} // namespace

DateComponents localComponents(Date date) {
    double unix = date.unixTime();
    double whole = std::floor(unix);
    auto placed = localParts(unix);
    if (!placed) {
        return DateComponents{};
    }
    DateComponents c = componentsOf(*placed);
    c.fraction = unix - whole;
    c.weekday = placed->tm_wday + 1;
    return c;
}

std::optional<Date> dateFromLocalComponents(const DateComponents& c) {
    tm parts{};
    parts.tm_year = c.year - 1900;
    parts.tm_mon = c.month - 1;
    parts.tm_mday = c.day;
    parts.tm_hour = c.hour;
    parts.tm_min = c.minute;
    parts.tm_sec = c.second;
    return fromTm(parts, c.fraction);
}

Date addingLocal(Date date, int years, int months, int days) {
    DateComponents c = localComponents(date);
    long totalMonths = long(c.year) * 12 + (c.month - 1) + long(years) * 12 + months;
    c.year = int(totalMonths / 12);
    c.month = int(totalMonths % 12) + 1;
    if (c.month <= 0) {
        c.month += 12;
        --c.year;
    }
    c.day = std::min(c.day, daysInMonth(c.year, c.month));
    c.day += days; // mktime carries days over month ends
    return dateFromLocalComponents(c).value_or(date);
}

std::string format(Date date, std::string_view format) {
    auto parts = localParts(date.unixTime());
    if (!parts) {
        return {};
    }
    std::string fmt(format);
    for (std::size_t size = 256; size <= 65536; size *= 4) {
        std::string out(size, '\0');
        std::size_t n = strftime_l(out.data(), out.size(), fmt.c_str(), &*parts, cLocale());
        if (n > 0 || fmt.empty()) {
            out.resize(n);
            return out;
        }
    }
    return {};
}

std::optional<DateComponents> parseComponents(std::string_view text, std::string_view format) {
    std::string input(text), fmt(format);
    tm parts{};
    parts.tm_mday = 1;
    parts.tm_year = 101;
    const char* end = strptime_l(input.c_str(), fmt.c_str(), &parts, cLocale());
    if (!end || *end != '\0') {
        return std::nullopt;
    }
    return componentsOf(parts);
}

std::optional<Date> parse(std::string_view text, std::string_view format) {
    std::optional<DateComponents> c = parseComponents(text, format);
    return c ? dateFromLocalComponents(*c) : std::nullopt;
}

} // namespace Foundation::Calendar
