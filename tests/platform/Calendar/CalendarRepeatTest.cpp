#include "Calendar/CalendarRepeat.h"

#include "CalendarTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Calendars::RepeatChoice;
using F = RepeatChoice::Frequency;

struct RepeatCase {
    const char* name;
    RepeatChoice choice;
    const char* rule; // for an event starting on Tuesday 2026-03-10 09:00 (Berlin)
};

RepeatChoice make(F f, int interval = 1, std::vector<int> days = {},
                  RepeatChoice::MonthlyBy by = RepeatChoice::MonthlyBy::DayOfMonth,
                  RepeatChoice::Ending ending = RepeatChoice::Ending::Never, int count = 1) {
    RepeatChoice c;
    c.frequency = f;
    c.interval = interval;
    c.weekdays = std::move(days);
    c.monthlyBy = by;
    c.ending = ending;
    c.count = count;
    return c;
}

class RepeatTest : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatTest, ChoicesAndRuleTextsStandForEachOther) {
    caltest::ScopedTimeZone zone("Europe/Berlin");
    const Foundation::Date start = caltest::local(2026, 3, 10, 9);
    RepeatChoice choice = GetParam().choice;
    EXPECT_EQ(Calendars::ruleText(choice, start), GetParam().rule);
    RepeatChoice back = Calendars::repeatChoice(GetParam().rule);
    EXPECT_EQ(Calendars::ruleText(back, start), GetParam().rule);
    EXPECT_EQ(back.frequency, choice.frequency);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, RepeatTest,
    ::testing::Values(RepeatCase{"Never", make(F::Never), ""},
                      RepeatCase{"Daily", make(F::Daily), "FREQ=DAILY"},
                      RepeatCase{"EveryThirdDay", make(F::Daily, 3), "FREQ=DAILY;INTERVAL=3"},
                      RepeatCase{"WeeklyOnTheStartsDay", make(F::Weekly), "FREQ=WEEKLY;BYDAY=TU"},
                      RepeatCase{"FortnightlyMondayAndWednesday", make(F::Weekly, 2, {3, 1}),
                                 "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"},
                      RepeatCase{"MonthlyOnTheTenth", make(F::Monthly),
                                 "FREQ=MONTHLY;BYMONTHDAY=10"},
                      RepeatCase{"MonthlyOnTheSecondTuesday",
                                 make(F::Monthly, 1, {}, RepeatChoice::MonthlyBy::Weekday),
                                 "FREQ=MONTHLY;BYDAY=2TU"},
                      RepeatCase{"YearlyFiveTimes",
                                 make(F::Yearly, 1, {}, RepeatChoice::MonthlyBy::DayOfMonth,
                                      RepeatChoice::Ending::Count, 5),
                                 "FREQ=YEARLY;COUNT=5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RepeatChoiceTest, TheLastWeekdayOfAMonthAndUntilADay) {
    caltest::ScopedTimeZone zone("Europe/Berlin");
    RepeatChoice c =
        make(F::Monthly, 1, {}, RepeatChoice::MonthlyBy::Weekday, RepeatChoice::Ending::Until);
    c.until = caltest::local(2026, 12, 31);
    // 2026-03-27 is the last Friday of March.
    EXPECT_EQ(Calendars::ruleText(c, caltest::local(2026, 3, 27, 18)),
              "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20261231T235959");
    RepeatChoice back = Calendars::repeatChoice("FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20261231T235959");
    EXPECT_EQ(back.ending, RepeatChoice::Ending::Until);
    EXPECT_EQ(back.until, caltest::local(2026, 12, 31));
}

TEST(RepeatChoiceTest, RulesTheChoicesCannotShowAreKeptAsTheyAre) {
    for (const char* rule : {"FREQ=HOURLY", "FREQ=MONTHLY;BYSETPOS=-1;BYDAY=MO,TU",
                             "FREQ=YEARLY;BYMONTH=3;BYDAY=2SU", "nonsense"}) {
        RepeatChoice c = Calendars::repeatChoice(rule);
        EXPECT_EQ(c.frequency, F::Other) << rule;
        EXPECT_EQ(Calendars::ruleText(c, Foundation::Date()), rule);
    }
}

} // namespace
