// The session's schedule from its calendar events, and the next occurrence of an event's
// recurrence rule. The evaluators understand the rules the calendar writes in a simplified
// form: they walk candidate dates on the local wall clock (adding days, months or years keeps
// the time of day across daylight-saving changes) and judge "past" against Date::now() at each
// test.
#include "Calendar/SRiCalCommands.h"

#include "Utils/SRUtilsLists.h"

#include "Foundation/Calendar.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

using Foundation::Date;
namespace Cal = Foundation::Calendar;
using OptionalDate = SRiCalCommands::OptionalDate;
using DateList = SRiCalCommands::DateList;
using Parts = std::vector<std::string>;

namespace {

// Candidates walked before the evaluation gives up: a start centuries back, or a rule that
// never matches, must not hold the main thread.
constexpr std::size_t kMaxCandidates = 400000;
// Intervals beyond this many steps are taken as this many (they would only leave the
// calendar's range).
constexpr long kMaxInterval = 10000;
constexpr const char* kWeekdayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// The integer at the start of the text, as a lenient number reader takes it: leading blanks,
// a sign, digits; 0 when there are none; saturated at the int range.
long intValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i++] == '-';
    }
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = std::min<long>(value * 10 + (text[i] - '0'), INT_MAX);
    }
    return negative ? -value : value;
}

std::optional<std::string> valueOf(const std::string& part) {
    std::size_t eq = part.find('=');
    return eq == std::string::npos ? std::nullopt : std::optional<std::string>(part.substr(eq + 1));
}

std::string nameOf(const std::string& part) {
    return part.substr(0, part.find('='));
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& text, const char* suffix) {
    std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) {
            return items;
        }
        start = comma + 1;
    }
}

// The weekday (0 Sunday .. 6 Saturday) of the code at the text's position.
std::optional<int> weekdayCode(const std::string& text, std::size_t at) {
    for (int day = 0; day < 7; ++day) {
        if (text.compare(at, 2, kWeekdayCodes[day]) == 0) {
            return day;
        }
    }
    return std::nullopt;
}

int weekdayOf(Date date) {
    return Cal::localComponents(date).weekday - 1;
}

Date addDays(Date date, long days) {
    return Cal::addingLocal(date, 0, 0, int(days));
}

bool isExcluded(Date candidate, const DateList& excluded) {
    return std::find(excluded.begin(), excluded.end(), candidate) != excluded.end();
}

bool atMostMinutePast(Date candidate) {
    return Date::now().timeIntervalSince(candidate) <= 60.0;
}

long interval(const std::optional<std::string>& value) {
    long n = value ? intValue(*value) : 1;
    return std::clamp(n, 1L, kMaxInterval);
}

// The UNTIL date ("%Y%m%d" before any "T") at a local time of day; none when unreadable.
OptionalDate untilDate(const std::optional<std::string>& value, int hour, int minute, int second) {
    if (!value) {
        return std::nullopt;
    }
    std::string date = value->substr(0, value->find('T'));
    if (date.size() != 8 || !std::all_of(date.begin(), date.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        return std::nullopt;
    }
    Foundation::DateComponents c;
    c.year = std::stoi(date.substr(0, 4));
    c.month = std::stoi(date.substr(4, 2));
    c.day = std::stoi(date.substr(6, 2));
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31) {
        return std::nullopt;
    }
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    return Cal::dateFromLocalComponents(c);
}

OptionalDate untilMidnight(const std::optional<std::string>& value) {
    return untilDate(value, 0, 0, 0);
}

// Whole calendar days from one local date to another. Counted on the calendar rather than as
// elapsed seconds / 86400, which loses a day over the spring daylight-saving change.
long calendarDaysBetween(Date from, Date to) {
    auto dayNumber = [](Date d) {
        Foundation::DateComponents c = Cal::localComponents(d);
        c.hour = 12;
        c.minute = c.second = 0;
        c.fraction = 0;
        Date noon = Cal::dateFromLocalComponents(c).value_or(d);
        return long(std::floor(noon.unixTime() / 86400.0));
    };
    return dayNumber(to) - dayNumber(from);
}

// The rule parts common to the evaluators that read parts by name.
struct NamedParts {
    long interval = 1;
    std::optional<long> count;
    OptionalDate limit;
    std::optional<std::string> byDay;
    std::optional<std::string> byMonthDay; // monthly
    std::optional<std::string> byMonth;    // yearly
};

enum class Freq { Weekly, Monthly, Yearly };

NamedParts readNamedParts(const Parts& parts, Freq freq) {
    NamedParts named;
    for (const std::string& part : parts) {
        std::optional<std::string> value = valueOf(part);
        if (startsWith(part, "INTERVAL")) {
            named.interval = interval(value);
        } else if (startsWith(part, "COUNT")) {
            if (value) {
                named.count = intValue(*value);
            }
        } else if (startsWith(part, "UNTIL")) {
            named.limit = untilMidnight(value);
        } else if (freq == Freq::Monthly && startsWith(part, "BYMONTHDAY")) {
            named.byMonthDay = value;
        } else if (freq == Freq::Yearly && startsWith(part, "BYMONTH")) {
            named.byMonth = value;
        } else if (startsWith(part, "BYDAY")) {
            named.byDay = value;
        }
    }
    return named;
}

std::vector<long> numbers(const std::optional<std::string>& value) {
    std::vector<long> out;
    if (value) {
        for (const std::string& item : commaList(*value)) {
            out.push_back(intValue(item));
        }
    }
    return out;
}

bool contains(const std::vector<long>& list, long value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Monthly and yearly BYDAY: the first entry's first character is the ordinal, the weekday code
// begins at its second character.
struct OrdinalDay {
    long ordinal = 0;
    std::optional<int> weekday;
};

OrdinalDay ordinalDay(const std::optional<std::string>& value) {
    OrdinalDay day;
    if (value && !value->empty()) {
        std::string first = commaList(*value).front();
        day.ordinal = first.empty() ? 0 : intValue(first.substr(0, 1));
        if (first.size() >= 3) {
            day.weekday = weekdayCode(first, 1);
        }
    }
    return day;
}

bool matchesOrdinal(const Foundation::DateComponents& c, const OrdinalDay& day) {
    return day.weekday && c.weekday - 1 == *day.weekday && (c.day - 1) / 7 == day.ordinal - 1;
}

} // namespace

OptionalDate SRiCalCommands::determineNextStartDate(Date start, const OptionalString& rule,
                                                    const DateList& excludeDates) {
    if (!rule) {
        return start;
    }
    std::vector<std::string> parts = SRUtils::splitString(*rule, ";");
    if (parts.empty()) {
        return start;
    }
    std::string freq = parts.front();
    Parts rest(parts.begin() + 1, parts.end());
    if (endsWith(freq, "DAILY")) {
        return nextStartDateDaily(start, rest, excludeDates);
    }
    if (endsWith(freq, "WEEKLY")) {
        return nextStartDateWeekly(start, rest, excludeDates);
    }
    if (endsWith(freq, "MONTHLY")) {
        return nextStartDateMonthly(start, rest, excludeDates);
    }
    if (endsWith(freq, "YEARLY")) {
        return nextStartDateYearly(start, rest, excludeDates);
    }
    return std::nullopt;
}

OptionalDate SRiCalCommands::nextStartDateDaily(Date start, const Parts& parts,
                                                const DateList& excludeDates) {
    // Read by position: the first part's value is the interval whatever its name.
    long step = parts.empty() ? 1 : interval(valueOf(parts[0]));
    std::optional<long> count;
    OptionalDate limit;
    if (parts.size() >= 2) {
        std::string name = nameOf(parts[1]);
        std::optional<std::string> value = valueOf(parts[1]);
        if (name == "COUNT" && value) {
            count = intValue(*value);
        } else if (name == "UNTIL") {
            Foundation::DateComponents s = Cal::localComponents(start);
            limit = untilDate(value, s.hour, s.minute, s.second);
        }
    }
    Date candidate = start;
    long number = 1;
    for (std::size_t n = 0; n < kMaxCandidates; ++n) {
        if (atMostMinutePast(candidate) && !isExcluded(candidate, excludeDates)) {
            return limit && candidate >= *limit ? std::nullopt : OptionalDate(candidate);
        }
        if (count && number == *count) {
            return std::nullopt;
        }
        ++number;
        candidate = addDays(candidate, step);
        if (limit && candidate >= *limit) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

OptionalDate SRiCalCommands::nextStartDateWeekly(Date start, const Parts& parts,
                                                 const DateList& excludeDates) {
    NamedParts named = readNamedParts(parts, Freq::Weekly);
    bool ruleDays[7] = {};
    bool anyRuleDay = false;
    if (named.byDay) {
        for (const std::string& entry : commaList(*named.byDay)) {
            if (std::optional<int> day = weekdayCode(entry, 0)) {
                ruleDays[*day] = anyRuleDay = true;
            }
        }
    }
    if (!anyRuleDay) {
        ruleDays[weekdayOf(start)] = true;
    }
    if (start > Date::now() && !isExcluded(start, excludeDates)) {
        return start;
    }
    Date candidate = start, reference = start;
    long passed = 0;
    for (std::size_t n = 0; n < kMaxCandidates; ++n) {
        bool onRuleDay = ruleDays[weekdayOf(candidate)];
        if (atMostMinutePast(candidate) && onRuleDay && !isExcluded(candidate, excludeDates)) {
            return named.limit && candidate >= *named.limit ? std::nullopt
                                                            : OptionalDate(candidate);
        }
        if (onRuleDay) {
            ++passed;
        }
        if (named.count && passed == *named.count) {
            return std::nullopt;
        }
        if (named.limit && candidate >= *named.limit) {
            return std::nullopt;
        }
        candidate = addDays(candidate, 1);
        long days = calendarDaysBetween(reference, candidate);
        if (days > 0 && days % 7 == 0 && named.interval > 1) {
            candidate = addDays(candidate, (named.interval - 1) * 7);
            candidate = addDays(candidate, -weekdayOf(candidate));
            reference = candidate;
        }
    }
    return std::nullopt;
}

OptionalDate SRiCalCommands::nextStartDateMonthly(Date start, const Parts& parts,
                                                  const DateList& excludeDates) {
    NamedParts named = readNamedParts(parts, Freq::Monthly);
    std::vector<long> monthDays = numbers(named.byMonthDay);
    OrdinalDay byDay = ordinalDay(named.byDay);
    Foundation::DateComponents s = Cal::localComponents(start);
    if (monthDays.empty() && !byDay.weekday) {
        // Neither a day of the month nor a usable weekday: the start's day of the month.
        monthDays.push_back(s.day);
    }
    if (start > Date::now() && !isExcluded(start, excludeDates)) {
        return start;
    }
    int currentYear = Cal::localComponents(Date::now()).year;
    Date candidate = start;
    long passed = 0;
    for (std::size_t n = 0; n < kMaxCandidates; ++n) {
        Foundation::DateComponents c = Cal::localComponents(candidate);
        bool onRuleDay = contains(monthDays, c.day) || matchesOrdinal(c, byDay);
        if (atMostMinutePast(candidate) && onRuleDay && !isExcluded(candidate, excludeDates)) {
            return named.limit && candidate > *named.limit ? std::nullopt : OptionalDate(candidate);
        }
        if (onRuleDay) {
            ++passed;
        }
        if (named.count && passed == *named.count) {
            return std::nullopt;
        }
        candidate = addDays(candidate, 1);
        c = Cal::localComponents(candidate);
        long months = long(c.year - s.year) * 12 + (c.month - s.month);
        if (named.interval > 1 && months % named.interval == 1) {
            candidate = Cal::addingLocal(candidate, 0, int(named.interval - 1), 0);
        }
        if (named.limit && candidate > *named.limit) {
            return std::nullopt;
        }
        if (Cal::localComponents(candidate).year > currentYear + 2) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

OptionalDate SRiCalCommands::nextStartDateYearly(Date start, const Parts& parts,
                                                 const DateList& excludeDates) {
    NamedParts named = readNamedParts(parts, Freq::Yearly);
    std::vector<long> months = numbers(named.byMonth);
    OrdinalDay byDay = ordinalDay(named.byDay);
    bool plain = months.empty() && !byDay.weekday && byDay.ordinal == 0;
    Foundation::DateComponents s = Cal::localComponents(start);
    if (start.timeIntervalSince(Date::now()) > 60.0 && !isExcluded(start, excludeDates)) {
        return start;
    }
    auto onRuleDay = [&](const Foundation::DateComponents& c) {
        return (months.empty() || contains(months, c.month)) &&
               (!byDay.weekday || c.weekday - 1 == *byDay.weekday) &&
               (byDay.ordinal == 0 || (c.day - 1) / 7 == byDay.ordinal - 1) &&
               (byDay.weekday || c.day == s.day);
    };
    int currentYear = Cal::localComponents(Date::now()).year;
    Date candidate = start;
    long passed = 0;
    long plainSteps = 0;
    for (std::size_t n = 0; n < kMaxCandidates; ++n) {
        Foundation::DateComponents c = Cal::localComponents(candidate);
        bool ruleDay = onRuleDay(c);
        if (candidate >= Date::now() && ruleDay && !isExcluded(candidate, excludeDates)) {
            return candidate;
        }
        if (ruleDay) {
            ++passed;
        }
        if (named.count && passed == *named.count) {
            return std::nullopt;
        }
        if (c.year > currentYear + 2) {
            return std::nullopt;
        }
        if (plain) {
            // Counted from the start, so that 29 February comes back in leap years instead of
            // sticking to the 28th after the first year.
            ++plainSteps;
            candidate = Cal::addingLocal(start, int(plainSteps * named.interval), 0, 0);
        } else if (!months.empty() && !contains(months, c.month)) {
            candidate = Cal::addingLocal(candidate, 0, 1, 0);
        } else if ((c.year - s.year) % named.interval == 1) {
            candidate = Cal::addingLocal(candidate, int(named.interval - 1), 0, 0);
        } else {
            candidate = addDays(candidate, 1);
        }
        if (named.limit && candidate > *named.limit) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void SRiCalCommands::updateSessionFromiCal(SRSession* session) {
    if (!session || !session->eventID()) {
        return;
    }
    std::optional<Descriptor> events = getEventsWithPath(session->sessionFilePath());
    session->setStartDate(std::nullopt);
    if (!events) {
        return;
    }
    std::size_t count = events->descriptorType() == typeAEList ? events->numberOfItems() : 0;
    for (std::size_t i = 1; i <= count; ++i) {
        std::optional<Descriptor> event = getEvent(events, i);
        OptionalDate start = getStartDate(event);
        if (!start) {
            session->setStartDate(std::nullopt);
            session->setEndDate(std::nullopt);
            session->setEventID(std::nullopt);
            continue;
        }
        OptionalDate end = getEndDate(event);
        session->setScheduledDate(start);
        session->setScheduledEndDate(end);
        OptionalString rule = getRecurrence(event);
        DateList excluded = getExcludedDates(event);
        OptionalDate next = determineNextStartDate(*start, rule, excluded);
        if (!next) {
            continue;
        }
        const OptionalDate& current = session->startDate();
        if (current && *current >= Date::now() && !(*next < *current)) {
            continue;
        }
        double length = end ? end->timeIntervalSince(*start) : 0.0;
        session->setEndDate(next->addingTimeInterval(length));
        session->setStartDate(next);
        if (rule) {
            session->setRecurrence(rule->empty() ? std::nullopt : rule);
        }
        if (OptionalString description = getDescription(event)) {
            session->setDesc(description);
        }
        if (OptionalString uid = getUID(event)) {
            session->setEventID(uid);
        }
        session->setExcludedDates(std::make_shared<DateList>(std::move(excluded)));
    }
    if (count == 0) {
        session->setStartDate(std::nullopt);
        session->setEndDate(std::nullopt);
        session->setEventID(std::nullopt);
    }
    if (session->startDate() && Date::now().timeIntervalSince(*session->startDate()) > 86400.0) {
        session->setScheduledDate(std::nullopt);
        session->setScheduledEndDate(std::nullopt);
        session->setStartDate(std::nullopt);
        session->setEndDate(std::nullopt);
        session->setRecurrence(std::nullopt);
        session->setExcludedDates(std::make_shared<DateList>());
    }
}
