#include "Calendar/CalendarRecurrence.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace Calendars {

namespace {

using Rule = RecurrenceRule;
using Frequency = RecurrenceRule::Frequency;

constexpr long long kDay = 86400;
constexpr std::size_t kMaxListItems = 400;
constexpr int kMaxInterval = 100000;
constexpr long long kMaxCount = 1'000'000'000;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;

// --- civil days (days from 1970-01-01) ---

long long daysFromCivil(long long y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    long long year;
    int month;
    int day;
};

Civil civilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

long long floorDiv(long long a, long long b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int weekdayOf(long long days) { // 0 Monday; 1970-01-01 was a Thursday
    const long long r = (days + 3) % 7;
    return int(r < 0 ? r + 7 : r);
}

bool isLeap(long long y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int monthLength(long long y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// --- reading ---

std::optional<long long> integer(std::string_view text, long long low, long long high) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> weekdayCode(std::string_view code) {
    static constexpr std::string_view kCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    for (int day = 0; day < 7; ++day) {
        if (code == kCodes[day]) {
            return day;
        }
    }
    return std::nullopt;
}

template <typename Read>
bool readList(std::string_view text, Read read) {
    std::size_t items = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        if (++items > kMaxListItems || !read(text.substr(0, comma))) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(comma + 1);
    }
}

bool readIntegers(std::string_view text, int low, int high, std::vector<int>& out) {
    return readList(text, [&](std::string_view item) {
        std::optional<long long> value = integer(item, low, high);
        if (!value || *value == 0) {
            return false;
        }
        out.push_back(int(*value));
        return true;
    });
}

bool readWeekdays(std::string_view text, std::vector<Rule::Weekday>& out) {
    return readList(text, [&](std::string_view item) {
        if (item.size() < 2) {
            return false;
        }
        std::optional<int> day = weekdayCode(item.substr(item.size() - 2));
        Rule::Weekday entry;
        if (!day) {
            return false;
        }
        entry.day = *day;
        if (item.size() > 2) {
            std::optional<long long> ordinal = integer(item.substr(0, item.size() - 2), -53, 53);
            if (!ordinal || *ordinal == 0) {
                return false;
            }
            entry.ordinal = int(*ordinal);
        }
        out.push_back(entry);
        return true;
    });
}

// YYYYMMDD, YYYYMMDDTHHMMSS or YYYYMMDDTHHMMSSZ.
bool readUntil(std::string_view text, Rule& rule) {
    const bool utc = text.size() == 16 && text.back() == 'Z';
    if (text.size() != 8 && text.size() != 15 && !utc) {
        return false;
    }
    std::optional<long long> y = integer(text.substr(0, 4), kMinYear, kMaxYear);
    std::optional<long long> m = integer(text.substr(4, 2), 1, 12);
    std::optional<long long> d = integer(text.substr(6, 2), 1, 31);
    if (!y || !m || !d || *d > monthLength(*y, int(*m))) {
        return false;
    }
    long long seconds = kDay - 1; // a date alone: the whole day
    if (text.size() > 8) {
        std::optional<long long> hh = integer(text.substr(9, 2), 0, 23);
        std::optional<long long> mm = integer(text.substr(11, 2), 0, 59);
        std::optional<long long> ss = integer(text.substr(13, 2), 0, 60);
        if (text[8] != 'T' || !hh || !mm || !ss) {
            return false;
        }
        seconds = *hh * 3600 + *mm * 60 + std::min(*ss, 59LL);
    }
    rule.until = daysFromCivil(*y, int(*m), int(*d)) * kDay + seconds;
    rule.untilIsUTC = utc;
    return true;
}

bool readPart(std::string_view name, std::string_view value, Rule& rule, bool& frequency) {
    if (name == "FREQ") {
        static constexpr std::pair<std::string_view, Frequency> kNames[] = {
            {"DAILY", Frequency::Daily},
            {"WEEKLY", Frequency::Weekly},
            {"MONTHLY", Frequency::Monthly},
            {"YEARLY", Frequency::Yearly}};
        for (const auto& [text, f] : kNames) {
            if (value == text) {
                rule.frequency = f;
                frequency = true;
                return true;
            }
        }
        return false;
    }
    if (name == "INTERVAL") {
        std::optional<long long> n = integer(value, 1, kMaxInterval);
        rule.interval = int(n.value_or(1));
        return n.has_value();
    }
    if (name == "COUNT") {
        rule.count = integer(value, 1, kMaxCount);
        return rule.count.has_value();
    }
    if (name == "UNTIL") {
        return readUntil(value, rule);
    }
    if (name == "BYMONTH") {
        return readIntegers(value, 1, 12, rule.months);
    }
    if (name == "BYMONTHDAY") {
        return readIntegers(value, -31, 31, rule.monthDays);
    }
    if (name == "BYSETPOS") {
        return readIntegers(value, -366, 366, rule.setPositions);
    }
    if (name == "BYDAY") {
        return readWeekdays(value, rule.weekdays);
    }
    if (name == "WKST") {
        std::optional<int> day = weekdayCode(value);
        rule.weekStart = day.value_or(0);
        return day.has_value();
    }
    return false;
}

} // namespace

std::optional<RecurrenceRule> readRecurrenceRule(std::string_view text) {
    Rule rule;
    bool frequency = false;
    std::vector<std::string_view> seen;
    std::size_t parts = 0;
    while (!text.empty()) {
        const std::size_t semi = text.find(';');
        std::string_view part = text.substr(0, semi);
        text.remove_prefix(semi == std::string_view::npos ? text.size() : semi + 1);
        if (part.empty()) {
            continue;
        }
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos || ++parts > 16) {
            return std::nullopt;
        }
        std::string_view name = part.substr(0, eq);
        if (std::find(seen.begin(), seen.end(), name) != seen.end() ||
            !readPart(name, part.substr(eq + 1), rule, frequency)) {
            return std::nullopt;
        }
        seen.push_back(name);
    }
    if (!frequency || (rule.count && rule.until)) {
        return std::nullopt;
    }
    // An ordinal weekday means the n-th of a month or a year: daily and weekly rules have none,
    // and a yearly one that names months counts within the month.
    const bool ordinals = std::any_of(rule.weekdays.begin(), rule.weekdays.end(),
                                      [](const Rule::Weekday& w) { return w.ordinal != 0; });
    if (ordinals && (rule.frequency == Frequency::Daily || rule.frequency == Frequency::Weekly)) {
        return std::nullopt;
    }
    auto tidy = [](std::vector<int>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    tidy(rule.months);
    tidy(rule.monthDays);
    tidy(rule.setPositions);
    return rule;
}

namespace {

// Days of one period, as a mask over up to 366 consecutive days beginning at first.
struct DaySet {
    long long first = 0;
    int length = 0;
    std::array<std::uint64_t, 6> bits{};

    void clear(long long firstDay, int days) {
        first = firstDay;
        length = days;
        bits.fill(0);
    }
    void add(int offset) {
        if (offset >= 0 && offset < length) {
            bits[std::size_t(offset) / 64] |= std::uint64_t(1) << (offset % 64);
        }
    }
    bool has(int offset) const {
        return (bits[std::size_t(offset) / 64] >> (offset % 64)) & 1;
    }
};

class Expander {
public:
    Expander(const Rule& rule, long long startDay) : rule_(rule), startDay_(startDay) {
        const Civil c = civilFromDays(startDay);
        startMonth_ = c.month;
        startMonthDay_ = c.day;
        startYear_ = c.year;
        startWeekday_ = weekdayOf(startDay);
        weekAnchor_ = startDay - (startWeekday_ - rule.weekStart + 7) % 7;
        for (const Rule::Weekday& w : rule.weekdays) {
            weekdayMask_ |= 1 << w.day;
        }
        for (int m : rule.months) {
            monthMask_ |= 1 << m;
        }
    }

    // The period index whose days may hold the day (the periods are INTERVAL units apart).
    long long periodHolding(long long day) const {
        long long unit = 0;
        switch (rule_.frequency) {
        case Frequency::Daily:
            unit = day - startDay_;
            break;
        case Frequency::Weekly:
            unit = floorDiv(day - weekAnchor_, 7);
            break;
        case Frequency::Monthly: {
            const Civil c = civilFromDays(day);
            unit = (c.year - startYear_) * 12 + (c.month - startMonth_);
            break;
        }
        case Frequency::Yearly:
            unit = civilFromDays(day).year - startYear_;
            break;
        }
        return std::max(0LL, floorDiv(unit, rule_.interval));
    }

    // The first day of the period; none past the years a date can have.
    std::optional<long long> periodStart(long long k) const {
        const long long units = k * rule_.interval;
        switch (rule_.frequency) {
        case Frequency::Daily:
            return startDay_ + units;
        case Frequency::Weekly:
            return weekAnchor_ + units * 7;
        case Frequency::Monthly: {
            const long long index = startYear_ * 12 + (startMonth_ - 1) + units;
            if (index / 12 > kMaxYear) {
                return std::nullopt;
            }
            return daysFromCivil(index / 12, int(index % 12) + 1, 1);
        }
        case Frequency::Yearly:
            if (startYear_ + units > kMaxYear) {
                return std::nullopt;
            }
            return daysFromCivil(startYear_ + units, 1, 1);
        }
        return std::nullopt;
    }

    // Fills out with the period's days in order (BYSETPOS applied); the days looked at.
    std::size_t expand(long long k, std::vector<long long>& out) {
        out.clear();
        std::size_t steps = 1;
        const long long units = k * rule_.interval;
        switch (rule_.frequency) {
        case Frequency::Daily: {
            const long long day = startDay_ + units;
            set_.clear(day, 1);
            if (passesLimits(day, true, true, true)) {
                set_.add(0);
            }
            break;
        }
        case Frequency::Weekly: {
            const long long first = weekAnchor_ + units * 7;
            set_.clear(first, 7);
            for (int i = 0; i < 7; ++i) {
                const long long day = first + i;
                const int weekday = weekdayOf(day);
                const bool onDay = weekdayMask_ ? (weekdayMask_ >> weekday) & 1
                                                : weekday == startWeekday_;
                if (onDay && passesLimits(day, true, true, false)) {
                    set_.add(i);
                }
            }
            steps += 7;
            break;
        }
        case Frequency::Monthly: {
            const long long index = startYear_ * 12 + (startMonth_ - 1) + units;
            const long long year = index / 12;
            const int month = int(index % 12) + 1;
            const long long first = daysFromCivil(year, month, 1);
            set_.clear(first, monthLength(year, month));
            if (!monthMask_ || (monthMask_ >> month) & 1) {
                steps += addMonthDays(year, month, 0, rule_.monthDays.empty());
            }
            break;
        }
        case Frequency::Yearly: {
            const long long year = startYear_ + units;
            const long long first = daysFromCivil(year, 1, 1);
            set_.clear(first, isLeap(year) ? 366 : 365);
            steps += expandYear(year);
            break;
        }
        }
        steps += collect(out);
        return steps;
    }

private:
    // BYMONTH, BYMONTHDAY and plain BYDAY as limits on one day.
    bool passesLimits(long long day, bool months, bool monthDays, bool weekdays) const {
        if (!(months && monthMask_) && !(monthDays && !rule_.monthDays.empty()) &&
            !(weekdays && weekdayMask_)) {
            return true;
        }
        const Civil c = civilFromDays(day);
        if (months && monthMask_ && !((monthMask_ >> c.month) & 1)) {
            return false;
        }
        if (weekdays && weekdayMask_ && !((weekdayMask_ >> weekdayOf(day)) & 1)) {
            return false;
        }
        return !monthDays || rule_.monthDays.empty() || isMonthDay(c);
    }

    bool isMonthDay(const Civil& c) const {
        const int length = monthLength(c.year, c.month);
        for (int md : rule_.monthDays) {
            if ((md > 0 ? md : length + 1 + md) == c.day) {
                return true;
            }
        }
        return false;
    }

    // Whether the day is the weekday entry's: its weekday, and for an ordinal the n-th (or n-th
    // last) such weekday between scopeFirst and scopeLast.
    static bool matchesWeekday(const Rule::Weekday& w, long long day, long long scopeFirst,
                               long long scopeLast) {
        if (weekdayOf(day) != w.day) {
            return false;
        }
        if (w.ordinal > 0) {
            return (day - scopeFirst) / 7 + 1 == w.ordinal;
        }
        if (w.ordinal < 0) {
            return (scopeLast - day) / 7 + 1 == -w.ordinal;
        }
        return true;
    }

    bool matchesAnyWeekday(long long day, long long scopeFirst, long long scopeLast) const {
        return std::any_of(rule_.weekdays.begin(), rule_.weekdays.end(),
                           [&](const Rule::Weekday& w) {
                               return matchesWeekday(w, day, scopeFirst, scopeLast);
                           });
    }

    // The month's days of the rule: its month days (BYDAY then narrows, its ordinals counted in
    // the scope), else its weekdays, else the start's day of the month (when the month has it
    // and defaultDay allows it). Days looked at.
    std::size_t addMonthDays(long long year, int month, long long scopeFirst, bool defaultDay,
                             std::optional<long long> scopeLast = std::nullopt) {
        const int length = monthLength(year, month);
        const long long first = daysFromCivil(year, month, 1);
        const long long last = first + length - 1;
        const long long from = scopeLast ? scopeFirst : first;
        const long long to = scopeLast ? *scopeLast : last;
        auto add = [&](long long day) { set_.add(int(day - set_.first)); };
        if (!rule_.monthDays.empty()) {
            for (int md : rule_.monthDays) {
                const int d = md > 0 ? md : length + 1 + md;
                if (d >= 1 && d <= length &&
                    (rule_.weekdays.empty() || matchesAnyWeekday(first + d - 1, from, to))) {
                    add(first + d - 1);
                }
            }
            return rule_.monthDays.size();
        }
        if (!rule_.weekdays.empty()) {
            for (long long day = first; day <= last; ++day) {
                if (matchesAnyWeekday(day, from, to)) {
                    add(day);
                }
            }
            return std::size_t(length);
        }
        if (defaultDay && startMonthDay_ <= length) {
            add(first + startMonthDay_ - 1);
        }
        return 1;
    }

    std::size_t expandYear(long long year) {
        const long long first = set_.first;
        const long long last = first + set_.length - 1;
        const bool byMonth = monthMask_ != 0;
        // Without months, a yearly rule's month days fall in every month and its weekdays
        // (ordinals counted in the year) over the whole year; with neither, the start's date.
        if (!byMonth && rule_.monthDays.empty() && !rule_.weekdays.empty()) {
            for (long long day = first; day <= last; ++day) {
                if (matchesAnyWeekday(day, first, last)) {
                    set_.add(int(day - first));
                }
            }
            return std::size_t(set_.length);
        }
        if (!byMonth && rule_.monthDays.empty()) {
            if (startMonthDay_ <= monthLength(year, startMonth_)) {
                set_.add(int(daysFromCivil(year, startMonth_, startMonthDay_) - first));
            }
            return 1;
        }
        std::size_t steps = 0;
        for (int month = 1; month <= 12; ++month) {
            if (byMonth && !((monthMask_ >> month) & 1)) {
                continue;
            }
            if (byMonth) {
                steps += addMonthDays(year, month, 0, true);
            } else {
                steps += addMonthDays(year, month, first, false, last);
            }
        }
        return steps;
    }

    std::size_t collect(std::vector<long long>& out) const {
        for (std::size_t w = 0; w < set_.bits.size(); ++w) {
            std::uint64_t word = set_.bits[w];
            while (word) {
                const int bit = __builtin_ctzll(word);
                out.push_back(set_.first + static_cast<long long>(w * 64 + std::size_t(bit)));
                word &= word - 1;
            }
        }
        if (!rule_.setPositions.empty() && !out.empty()) {
            std::vector<long long> picked;
            const long long n = static_cast<long long>(out.size());
            for (int pos : rule_.setPositions) {
                const long long i = pos > 0 ? pos - 1 : n + pos;
                if (i >= 0 && i < n) {
                    picked.push_back(out[std::size_t(i)]);
                }
            }
            std::sort(picked.begin(), picked.end());
            picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
            out.swap(picked);
        }
        return out.size();
    }

    const Rule& rule_;
    long long startDay_;
    long long startYear_ = 0;
    int startMonth_ = 1;
    int startMonthDay_ = 1;
    int startWeekday_ = 0;
    long long weekAnchor_ = 0;
    int weekdayMask_ = 0;
    int monthMask_ = 0;
    DaySet set_;
};

} // namespace

RuleWalkEnd walkRecurrence(const RecurrenceRule& rule, const RuleWalk& walk,
                           const std::function<bool(WallSeconds)>& visit) {
    const long long startDay = floorDiv(walk.start, kDay);
    const long long timeOfDay = walk.start - startDay * kDay;
    const std::optional<WallSeconds> until = walk.untilOnWall ? walk.untilOnWall : rule.until;
    Expander expander(rule, startDay);
    long long period = 0;
    long long emitted = 0;
    if (walk.from && !rule.count && *walk.from - 2 * kDay > walk.start) {
        period = expander.periodHolding(floorDiv(*walk.from, kDay) - 2);
    }
    const long long beginning = std::max(startDay, walk.from ? floorDiv(*walk.from, kDay) : 0);
    // Empty while the walk goes on.
    auto emit = [&](WallSeconds t) -> std::optional<RuleWalkEnd> {
        if (until && t > *until) {
            return RuleWalkEnd::RuleEnded;
        }
        ++emitted;
        if (!visit(t)) {
            return RuleWalkEnd::Stopped;
        }
        if (rule.count && emitted >= *rule.count) {
            return RuleWalkEnd::RuleEnded;
        }
        return std::nullopt;
    };
    std::vector<long long> days;
    std::size_t steps = 0;
    for (;; ++period) {
        std::optional<long long> first = expander.periodStart(period);
        if (!first) {
            return RuleWalkEnd::RuleEnded;
        }
        if (until && *first * kDay > *until) {
            return RuleWalkEnd::RuleEnded;
        }
        if (walk.upTo && *first * kDay > *walk.upTo) {
            return RuleWalkEnd::Stopped;
        }
        if (*first - beginning > kRuleHorizonDays) {
            return RuleWalkEnd::Horizon;
        }
        steps += expander.expand(period, days);
        if (steps > kMaxRuleSteps) {
            return RuleWalkEnd::Steps;
        }
        for (long long day : days) {
            const WallSeconds t = day * kDay + timeOfDay;
            if (t < walk.start) {
                continue; // nothing comes before the start
            }
            if (std::optional<RuleWalkEnd> end = emit(t)) {
                return *end;
            }
        }
    }
}

} // namespace Calendars
