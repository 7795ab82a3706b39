#pragma once
// Daily, weekly, monthly and yearly recurrence rules expanded period by period on the wall clock
// of the event's start, as the iCalendar standard expands them: the days of each period
// (INTERVAL periods apart, weeks beginning on WKST) are widened by BYMONTH, BYMONTHDAY and BYDAY
// or narrowed by them as the frequency makes them act, then BYSETPOS picks among them; COUNT
// counts the occurrences from the start on, UNTIL is inclusive. A start the rule does not give
// itself is not one of its occurrences (the event's own start is the caller's business), as
// the calendars that write such rules read them. A rule with other parts
// (hours, minutes, week numbers, days of the year) is not read here. Every walk is bounded by
// its own steps and by a horizon, so a rule that never occurs costs no more than one that does.
// Plain functions, no state; any thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace Calendars {

// Wall-clock seconds: the wall-clock date and time counted from 1970-01-01 00:00 as if the
// zone had no offset. A day is always 86400 of them.
using WallSeconds = long long;

struct RecurrenceRule {
    enum class Frequency { Daily, Weekly, Monthly, Yearly };
    struct Weekday {
        int ordinal = 0; // 0: every such weekday of the period; +n the n-th, -n the n-th last
        int day = 0;     // 0 Monday .. 6 Sunday
    };
    Frequency frequency = Frequency::Daily;
    int interval = 1;
    std::optional<long long> count;
    // UNTIL as written: its wall-clock seconds, and whether it was given in UTC (then the caller
    // reads it on the start's wall clock) or as a date alone (then the whole day is included).
    std::optional<WallSeconds> until;
    bool untilIsUTC = false;
    std::vector<int> months;       // 1..12
    std::vector<int> monthDays;    // -31..-1, 1..31
    std::vector<Weekday> weekdays; // BYDAY
    std::vector<int> setPositions; // -366..-1, 1..366
    int weekStart = 0;             // 0 Monday .. 6 Sunday
};

// The rule of a recurrence rule text (parts separated by ";", FREQ among them), when every
// part is one this evaluator expands and every value is in range; none otherwise.
std::optional<RecurrenceRule> readRecurrenceRule(std::string_view text);

inline constexpr std::size_t kMaxRuleSteps = 1'000'000; // days looked at by one walk
inline constexpr long long kRuleHorizonDays = 146097;   // 400 years: the calendar's own cycle

enum class RuleWalkEnd {
    RuleEnded, // COUNT or UNTIL reached: no occurrence follows
    Stopped,   // the visitor asked to stop, or the walk passed upTo
    Horizon,   // no occurrence within the horizon after the walk's beginning
    Steps,     // the step bound was reached
};

struct RuleWalk {
    WallSeconds start = 0;                  // the event's start: no occurrence before it
    std::optional<WallSeconds> from;        // a rule without COUNT may begin its walk here
    std::optional<WallSeconds> upTo;        // the walk ends once its periods begin after this
    std::optional<WallSeconds> untilOnWall; // UNTIL on the start's wall clock (default: as read)
};

// Calls visit with every occurrence in order (from the period holding from - 2 days on, when
// the rule allows a jump), until it answers false or the walk ends; how it ended.
RuleWalkEnd walkRecurrence(const RecurrenceRule& rule, const RuleWalk& walk,
                           const std::function<bool(WallSeconds)>& visit);

} // namespace Calendars
