#include "Calendar/CalendarRepeat.h"

#include "Foundation/Calendar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Calendars {

using Foundation::Date;
namespace Cal = Foundation::Calendar;

namespace {

constexpr const char* kWeekdayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
constexpr int kMaxInterval = 999;
constexpr int kMaxCount = 9999;

int weekdayOf(Date date) {
    return Cal::localComponents(date).weekday - 1;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::optional<int> weekdayCode(const std::string& code) {
    for (int day = 0; day < 7; ++day) {
        if (code == kWeekdayCodes[day]) {
            return day;
        }
    }
    return std::nullopt;
}

std::optional<int> number(const std::string& text, int low, int high) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) {
        return std::nullopt;
    }
    return int(value);
}

// "YYYYMMDD" with an optional time part, as a local date at midnight.
std::optional<Date> untilDay(const std::string& text) {
    if (text.size() < 8) {
        return std::nullopt;
    }
    Foundation::DateComponents c;
    std::optional<int> y = number(text.substr(0, 4), 1, 9999);
    std::optional<int> m = number(text.substr(4, 2), 1, 12);
    std::optional<int> d = number(text.substr(6, 2), 1, 31);
    if (!y || !m || !d) {
        return std::nullopt;
    }
    c.year = *y;
    c.month = *m;
    c.day = *d;
    return Cal::dateFromLocalComponents(c);
}

} // namespace

std::string ruleText(const RepeatChoice& choice, Date start) {
    using F = RepeatChoice::Frequency;
    if (choice.frequency == F::Never) {
        return {};
    }
    if (choice.frequency == F::Other) {
        return choice.other;
    }
    static constexpr const char* kNames[] = {"", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    std::string rule = std::string("FREQ=") + kNames[int(choice.frequency)];
    const int interval = std::clamp(choice.interval, 1, kMaxInterval);
    if (interval > 1) {
        rule += ";INTERVAL=" + std::to_string(interval);
    }
    const Foundation::DateComponents c = Cal::localComponents(start);
    if (choice.frequency == F::Weekly) {
        std::vector<int> days = choice.weekdays;
        if (days.empty()) {
            days.push_back(weekdayOf(start));
        }
        std::sort(days.begin(), days.end());
        days.erase(std::unique(days.begin(), days.end()), days.end());
        std::string list;
        for (int day : days) {
            if (day >= 0 && day < 7) {
                if (!list.empty()) {
                    list += ',';
                }
                list += kWeekdayCodes[day];
            }
        }
        rule += ";BYDAY=" + list;
    } else if (choice.frequency == F::Monthly) {
        if (choice.monthlyBy == RepeatChoice::MonthlyBy::DayOfMonth) {
            rule += ";BYMONTHDAY=" + std::to_string(c.day);
        } else {
            // The fifth of a weekday is its last one: months without a fifth still get one.
            const bool last = c.day + 7 > daysInMonth(c.year, c.month);
            const int ordinal = last ? -1 : (c.day - 1) / 7 + 1;
            rule += ";BYDAY=" + std::to_string(ordinal) + kWeekdayCodes[weekdayOf(start)];
        }
    }
    if (choice.ending == RepeatChoice::Ending::Count) {
        rule += ";COUNT=" + std::to_string(std::clamp(choice.count, 1, kMaxCount));
    } else if (choice.ending == RepeatChoice::Ending::Until) {
        const Foundation::DateComponents u = Cal::localComponents(choice.until);
        char text[32];
        std::snprintf(text, sizeof text, ";UNTIL=%04d%02d%02dT235959", u.year, u.month, u.day);
        rule += text;
    }
    return rule;
}

RepeatChoice repeatChoice(const std::string& rule) {
    using F = RepeatChoice::Frequency;
    RepeatChoice choice;
    if (rule.empty()) {
        return choice;
    }
    RepeatChoice other;
    other.frequency = F::Other;
    other.other = rule;
    for (const std::string& part : split(rule, ';')) {
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos) {
            return other;
        }
        const std::string name = part.substr(0, eq);
        const std::string value = part.substr(eq + 1);
        if (name == "FREQ") {
            static const std::pair<const char*, F> kFrequencies[] = {{"DAILY", F::Daily},
                                                                     {"WEEKLY", F::Weekly},
                                                                     {"MONTHLY", F::Monthly},
                                                                     {"YEARLY", F::Yearly}};
            auto it = std::find_if(std::begin(kFrequencies), std::end(kFrequencies),
                                   [&](const auto& f) { return value == f.first; });
            if (it == std::end(kFrequencies)) {
                return other;
            }
            choice.frequency = it->second;
        } else if (name == "INTERVAL" && number(value, 1, kMaxInterval)) {
            choice.interval = *number(value, 1, kMaxInterval);
        } else if (name == "COUNT" && number(value, 1, kMaxCount)) {
            choice.ending = RepeatChoice::Ending::Count;
            choice.count = *number(value, 1, kMaxCount);
        } else if (name == "UNTIL" && untilDay(value)) {
            choice.ending = RepeatChoice::Ending::Until;
            choice.until = *untilDay(value);
        } else if (name == "BYMONTHDAY") {
            choice.monthlyBy = RepeatChoice::MonthlyBy::DayOfMonth;
        } else if (name == "BYDAY") {
            for (const std::string& entry : split(value, ',')) {
                if (std::optional<int> day = weekdayCode(entry)) {
                    choice.weekdays.push_back(*day);
                } else if (entry.size() > 2 && weekdayCode(entry.substr(entry.size() - 2))) {
                    choice.monthlyBy = RepeatChoice::MonthlyBy::Weekday;
                } else {
                    return other;
                }
            }
        } else {
            return other;
        }
    }
    if (choice.frequency == F::Never) {
        return other;
    }
    return choice;
}

} // namespace Calendars
