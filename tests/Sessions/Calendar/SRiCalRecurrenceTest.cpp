#include "Sessions/Calendar/SRiCalCommands.h"

#include "tests/platform/Calendar/CalendarTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A local wall-clock time, turned into a date only once the case's time zone is set.
struct L {
    int y, m, d, h = 10, mi = 0, s = 0;
    Foundation::Date date() const { return caltest::local(y, m, d, h, mi, s); }
};

struct RuleCase {
    const char* name;
    const char* zone;
    L now;
    L start;
    std::optional<std::string> rule;
    std::vector<L> excluded;
    std::optional<L> expected;
};

class RecurrenceTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RecurrenceTest, NextOccurrence) {
    const RuleCase& c = GetParam();
    caltest::ScopedTimeZone zone(c.zone);
    caltest::ScopedVirtualClock clock(c.now.date());
    SRiCalCommands::DateList excluded;
    for (const L& l : c.excluded) {
        excluded.push_back(l.date());
    }
    std::optional<Foundation::Date> next =
        SRiCalCommands::determineNextStartDate(c.start.date(), c.rule, excluded);
    if (!c.expected) {
        EXPECT_FALSE(next.has_value()) << caltest::localText(*next);
    } else {
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(caltest::localText(*next), caltest::localText(c.expected->date()));
    }
}

constexpr const char* kBerlin = "Europe/Berlin";
constexpr const char* kNewYork = "America/New_York";

// 2026-01-07 is a Wednesday ("day 0" of the weekly cases).
INSTANTIATE_TEST_SUITE_P(
    Rules, RecurrenceTest,
    ::testing::Values(
        // No rule, other frequencies.
        RuleCase{"NoRuleIsTheStart",
                 kBerlin,
                 {2026, 3, 10},
                 {2026, 3, 1},
                 std::nullopt,
                 {},
                 L{2026, 3, 1}},
        RuleCase{
            "EmptyRuleIsTheStart", kBerlin, {2026, 3, 10}, {2026, 3, 1}, "", {}, L{2026, 3, 1}},
        RuleCase{"HourlyGivesNone",
                 kBerlin,
                 {2026, 3, 10},
                 {2026, 3, 1},
                 "FREQ=HOURLY",
                 {},
                 std::nullopt},
        // DAILY.
        RuleCase{"DailyCountUsedUp",
                 kBerlin,
                 {2026, 3, 11, 12},
                 {2026, 3, 1},
                 "FREQ=DAILY;INTERVAL=1;COUNT=5",
                 {},
                 std::nullopt},
        RuleCase{"DailyTodayWithinAMinute",
                 kBerlin,
                 {2026, 3, 11, 10, 0, 59},
                 {2026, 3, 1},
                 "FREQ=DAILY;INTERVAL=1",
                 {},
                 L{2026, 3, 11}},
        RuleCase{"DailyTomorrowOnceAMinutePast",
                 kBerlin,
                 {2026, 3, 11, 10, 1, 1},
                 {2026, 3, 1},
                 "FREQ=DAILY;INTERVAL=1",
                 {},
                 L{2026, 3, 12}},
        RuleCase{"DailyReadsPartsByName",
                 kBerlin,
                 {2026, 3, 4, 12},
                 {2026, 3, 1},
                 "FREQ=DAILY;COUNT=3;INTERVAL=2",
                 {},
                 L{2026, 3, 5}},
        RuleCase{"DailyCountAndIntervalUsedUp",
                 kBerlin,
                 {2026, 3, 5, 12},
                 {2026, 3, 1},
                 "FREQ=DAILY;COUNT=3;INTERVAL=2",
                 {},
                 std::nullopt},
        RuleCase{"DailyCountWithoutInterval",
                 kBerlin,
                 {2026, 3, 3, 12},
                 {2026, 3, 1},
                 "FREQ=DAILY;COUNT=5",
                 {},
                 L{2026, 3, 4}},
        RuleCase{"DailyUntilDateIncluded",
                 kBerlin,
                 {2026, 3, 9, 12},
                 {2026, 3, 1},
                 "FREQ=DAILY;INTERVAL=1;UNTIL=20260310T225959Z",
                 {},
                 L{2026, 3, 10}},
        RuleCase{"DailyUntilWithoutIntervalEnds",
                 kBerlin,
                 {2026, 3, 11, 12},
                 {2026, 3, 1},
                 "FREQ=DAILY;UNTIL=20260310T225959Z",
                 {},
                 std::nullopt},
        RuleCase{"DailyUntilAcrossSummerTime",
                 kBerlin,
                 {2026, 3, 30, 12},
                 {2026, 3, 20},
                 "FREQ=DAILY;INTERVAL=1;UNTIL=20260401",
                 {},
                 L{2026, 3, 31}},
        RuleCase{"DailyKeepsWallClockInSpring",
                 kBerlin,
                 {2026, 3, 30, 8},
                 {2026, 3, 20},
                 "FREQ=DAILY;INTERVAL=1",
                 {},
                 L{2026, 3, 30}},
        RuleCase{"DailyKeepsWallClockInAutumnNewYork",
                 kNewYork,
                 {2026, 11, 2, 8},
                 {2026, 10, 20},
                 "FREQ=DAILY",
                 {},
                 L{2026, 11, 2}},
        RuleCase{"DailyExcludedToTheSecond",
                 kBerlin,
                 {2026, 3, 11, 9},
                 {2026, 3, 1},
                 "FREQ=DAILY",
                 {{2026, 3, 11}},
                 L{2026, 3, 12}},
        RuleCase{"DailyExclusionOneSecondOffIsNone",
                 kBerlin,
                 {2026, 3, 11, 9},
                 {2026, 3, 1},
                 "FREQ=DAILY",
                 {{2026, 3, 11, 10, 0, 1}},
                 L{2026, 3, 11}},
        // WEEKLY.
        // Weeks run from Monday: the start's week (Jan 5-11) is the first one.
        RuleCase{"WeeklyIntervalSkipsTheWholeSecondWeek",
                 kBerlin,
                 {2026, 1, 8},
                 {2026, 1, 7},
                 "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE",
                 {},
                 L{2026, 1, 19}},
        RuleCase{"WeeklyMondayOfTheThirdWeek",
                 kBerlin,
                 {2026, 1, 13, 12},
                 {2026, 1, 7},
                 "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE",
                 {},
                 L{2026, 1, 19}},
        RuleCase{"WeeklyWednesdayOfTheThirdWeek",
                 kBerlin,
                 {2026, 1, 20, 12},
                 {2026, 1, 7},
                 "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE",
                 {},
                 L{2026, 1, 21}},
        RuleCase{"WeeklyFourthWeekSkipped",
                 kBerlin,
                 {2026, 1, 22, 12},
                 {2026, 1, 7},
                 "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE",
                 {},
                 L{2026, 2, 2}},
        RuleCase{"WeeklyNoBydayIsTheStartWeekday",
                 kBerlin,
                 {2026, 1, 9},
                 {2026, 1, 7},
                 "FREQ=WEEKLY",
                 {},
                 L{2026, 1, 14}},
        RuleCase{"WeeklyIntervalZeroIsNoRuleOfTheCalendar",
                 kBerlin,
                 {2026, 1, 9},
                 {2026, 1, 7},
                 "FREQ=WEEKLY;INTERVAL=0",
                 {},
                 std::nullopt},
        RuleCase{"WeeklyUntilDateIncluded",
                 kBerlin,
                 {2026, 1, 9},
                 {2026, 1, 7},
                 "FREQ=WEEKLY;UNTIL=20260114T235959Z",
                 {},
                 L{2026, 1, 14}},
        RuleCase{"WeeklyCountUsedUp",
                 kBerlin,
                 {2026, 1, 22},
                 {2026, 1, 7},
                 "FREQ=WEEKLY;COUNT=2",
                 {},
                 std::nullopt},
        RuleCase{"WeeklyFutureStartOffTheRuleIsNoOccurrence",
                 kBerlin,
                 {2026, 1, 1},
                 {2026, 1, 7},
                 "FREQ=WEEKLY;BYDAY=MO",
                 {},
                 L{2026, 1, 12}},
        RuleCase{"WeeklyIntervalOverSpringChange",
                 kBerlin,
                 {2026, 4, 1, 9},
                 {2026, 3, 25},
                 "FREQ=WEEKLY;INTERVAL=2;BYDAY=WE",
                 {},
                 L{2026, 4, 8}},
        RuleCase{"WeeklyOverAutumnChangeNewYork",
                 kNewYork,
                 {2026, 11, 3},
                 {2026, 10, 28, 9},
                 "FREQ=WEEKLY;BYDAY=WE",
                 {},
                 L{2026, 11, 4, 9}},
        // MONTHLY.
        RuleCase{"MonthlySecondTuesday",
                 kBerlin,
                 {2026, 2, 1},
                 {2026, 1, 13, 19},
                 "FREQ=MONTHLY;INTERVAL=1;BYDAY=2TU",
                 {},
                 L{2026, 2, 10, 19}},
        RuleCase{"MonthlyLastFriday",
                 kBerlin,
                 {2026, 2, 15},
                 {2026, 1, 30},
                 "FREQ=MONTHLY;BYDAY=-1FR",
                 {},
                 L{2026, 2, 27}},
        RuleCase{"MonthlyDay31SkipsShortMonths",
                 kBerlin,
                 {2026, 2, 1},
                 {2026, 1, 31},
                 "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=31",
                 {},
                 L{2026, 3, 31}},
        RuleCase{"MonthlyEverySecondMonth",
                 kBerlin,
                 {2026, 3, 20},
                 {2026, 1, 15},
                 "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=15",
                 {},
                 L{2026, 5, 15}},
        RuleCase{"MonthlyCountUsedUp",
                 kBerlin,
                 {2026, 3, 1},
                 {2026, 1, 15},
                 "FREQ=MONTHLY;COUNT=2;BYMONTHDAY=15",
                 {},
                 std::nullopt},
        RuleCase{"MonthlyAfterUntil",
                 kBerlin,
                 {2026, 2, 20},
                 {2026, 1, 15},
                 "FREQ=MONTHLY;UNTIL=20260301;BYMONTHDAY=15",
                 {},
                 std::nullopt},
        RuleCase{"MonthlyImpossibleDayStopsAtTheYearBound",
                 kBerlin,
                 {2026, 2, 20},
                 {2026, 1, 15},
                 "FREQ=MONTHLY;BYMONTHDAY=40",
                 {},
                 std::nullopt},
        RuleCase{"MonthlyPlainRepeatsOnTheStartDay",
                 kBerlin,
                 {2026, 3, 20},
                 {2026, 1, 15},
                 "FREQ=MONTHLY",
                 {},
                 L{2026, 4, 15}},
        // YEARLY.
        RuleCase{"YearlyEverySecondYear",
                 kBerlin,
                 {2026, 7, 1},
                 {2020, 6, 10},
                 "FREQ=YEARLY;INTERVAL=2",
                 {},
                 L{2028, 6, 10}},
        RuleCase{"YearlyInMarch",
                 kBerlin,
                 {2026, 4, 1},
                 {2024, 3, 15},
                 "FREQ=YEARLY;BYMONTH=3",
                 {},
                 L{2027, 3, 15}},
        RuleCase{"YearlyStart61sAheadAtOnce",
                 kBerlin,
                 {2026, 3, 15, 9, 58, 59},
                 {2026, 3, 15},
                 "FREQ=YEARLY;BYMONTH=3",
                 {},
                 L{2026, 3, 15}},
        RuleCase{"YearlyStartOffTheRuleIsNoOccurrence",
                 kBerlin,
                 {2026, 3, 15, 9, 59, 1},
                 {2026, 3, 15},
                 "FREQ=YEARLY;BYMONTH=4",
                 {},
                 L{2026, 4, 15}},
        RuleCase{"YearlyLeapDayInLeapYears",
                 kBerlin,
                 {2025, 1, 1},
                 {2024, 2, 29},
                 "FREQ=YEARLY",
                 {},
                 L{2028, 2, 29}},
        RuleCase{"YearlySecondSundayOfMarch",
                 kNewYork,
                 {2026, 4, 1},
                 {2026, 3, 8, 12},
                 "FREQ=YEARLY;BYMONTH=3;BYDAY=2SU",
                 {},
                 L{2027, 3, 14, 12}},
        RuleCase{"YearlyExcludedYearSkipped",
                 kBerlin,
                 {2026, 5, 1},
                 {2024, 6, 10},
                 "FREQ=YEARLY",
                 {{2026, 6, 10}},
                 L{2027, 6, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecurrenceBoundsTest, StartsCenturiesBackGiveAnAnswerWithoutHanging) {
    caltest::ScopedTimeZone zone(kBerlin);
    caltest::ScopedVirtualClock clock(caltest::local(2026, 3, 11, 12));
    EXPECT_TRUE(SRiCalCommands::determineNextStartDate(caltest::local(1, 1, 1), "FREQ=DAILY", {})
                    .has_value());
    EXPECT_TRUE(SRiCalCommands::determineNextStartDate(caltest::local(1990, 1, 1), "FREQ=DAILY", {})
                    .has_value());
    // An interval the calendar cannot read makes no rule: it never fires either.
    EXPECT_FALSE(SRiCalCommands::determineNextStartDate(caltest::local(2026, 1, 1),
                                                        "FREQ=DAILY;INTERVAL=99999999999", {})
                     .has_value());
}

} // namespace
