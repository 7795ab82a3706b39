// The rule reader of the own expansion: the rules it takes, and the ones it leaves to libical
// (other parts, values out of range, lists beyond their bound), never failing on outside text.
#include "Calendar/CalendarRecurrence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Calendars::readRecurrenceRule;

struct RuleText {
    const char* name;
    std::string text;
    bool read;
};

class RecurrenceRuleTextTest : public ::testing::TestWithParam<RuleText> {};

TEST_P(RecurrenceRuleTextTest, IsReadOnlyWhenEveryPartIsInRange) {
    EXPECT_EQ(readRecurrenceRule(GetParam().text).has_value(), GetParam().read)
        << GetParam().text;
}

std::string longList(std::size_t items) {
    std::string list = "FREQ=MONTHLY;BYMONTHDAY=1";
    for (std::size_t i = 1; i < items; ++i) {
        list += "," + std::to_string(i % 28 + 1);
    }
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RecurrenceRuleTextTest,
    ::testing::Values(
        RuleText{"Plain", "FREQ=DAILY", true},
        RuleText{"EveryPart",
                 "FREQ=YEARLY;INTERVAL=2;BYMONTH=2,3;BYMONTHDAY=-1,5;BYDAY=-1MO,+2TU,WE;"
                 "BYSETPOS=-2,1;WKST=SU;COUNT=10",
                 true},
        RuleText{"UntilForms", "FREQ=WEEKLY;UNTIL=20270105T090000Z", true},
        RuleText{"UntilDate", "FREQ=WEEKLY;UNTIL=20270105", true},
        RuleText{"PartsInAnyOrder", "BYDAY=MO;FREQ=WEEKLY", true},
        RuleText{"NoFrequency", "INTERVAL=2", false},
        RuleText{"Empty", "", false},
        RuleText{"Hourly", "FREQ=HOURLY", false},
        RuleText{"ByHour", "FREQ=DAILY;BYHOUR=9,17", false},
        RuleText{"ByWeekNumber", "FREQ=YEARLY;BYWEEKNO=20", false},
        RuleText{"ByYearDay", "FREQ=YEARLY;BYYEARDAY=100", false},
        RuleText{"OrdinalInAWeek", "FREQ=WEEKLY;BYDAY=2MO", false},
        RuleText{"MonthDayZero", "FREQ=MONTHLY;BYMONTHDAY=0", false},
        RuleText{"MonthDay32", "FREQ=MONTHLY;BYMONTHDAY=32", false},
        RuleText{"Month13", "FREQ=YEARLY;BYMONTH=13", false},
        RuleText{"SetPosition367", "FREQ=YEARLY;BYDAY=MO;BYSETPOS=367", false},
        RuleText{"IntervalZero", "FREQ=DAILY;INTERVAL=0", false},
        RuleText{"IntervalHuge", "FREQ=DAILY;INTERVAL=99999999999999999999", false},
        RuleText{"CountNegative", "FREQ=DAILY;COUNT=-3", false},
        RuleText{"CountAndUntil", "FREQ=DAILY;COUNT=3;UNTIL=20270105", false},
        RuleText{"PartTwice", "FREQ=DAILY;FREQ=WEEKLY", false},
        RuleText{"BadWeekday", "FREQ=WEEKLY;BYDAY=XX", false},
        RuleText{"BadUntil", "FREQ=DAILY;UNTIL=20270231", false},
        RuleText{"UntilWithoutT", "FREQ=DAILY;UNTIL=20270105X090000", false},
        RuleText{"PartWithoutValue", "FREQ=DAILY;BYDAY", false},
        RuleText{"ListAtItsBound", longList(400), true},
        RuleText{"ListBeyondItsBound", longList(401), false},
        RuleText{"Garbage", std::string("FREQ=DAILY;\xff\x00=1", 14), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
