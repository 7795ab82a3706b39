// The agent's occurrences of repeating events against python3-dateutil's, row by row: starts in
// daylight-saving gaps, in repeated hours and beside them, and random rules of every part the
// calendar expands, in five zones, floating and with a TZID of their own (a system zone, or a
// name only the file's VTIMEZONE defines), with and without excluded dates, asked at moments
// around the changes.
#include "Calendar/CalendarAlarms.h"

#include "CalendarTestSupport.h"
#include "DateutilTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace {

using namespace Calendars;
using Foundation::Date;

std::string unixList(const std::vector<double>& times) {
    std::string out;
    for (double t : times) {
        out += (out.empty() ? "" : ",") + std::to_string(long(t));
    }
    return out.empty() ? "-" : out;
}

using caltest::TableCase;

class DateutilAgentTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(DateutilAgentTest, EveryRowAgrees) {
    const TableCase& param = GetParam();
    std::size_t rows = 0, disagreeing = 0;
    for (const caltest::DateutilRow& row : caltest::dateutilRows(param.table)) {
        if (!param.takes(row)) {
            continue;
        }
        ++rows;
        caltest::ScopedTimeZone zone(row.floating ? row.zone.c_str()
                                                  : caltest::kZonedRowsLocalZone);
        std::optional<CalendarDocument> calendar = CalendarDocument::parse(param.text(row));
        ASSERT_TRUE(calendar && calendar->events().size() == 1) << row.describe();
        const CalendarEvent event = calendar->events().front();
        const double upTo = param.horizon ? param.horizon : row.at + 6 * 366 * 86400.0;
        std::vector<double> wanted;
        std::copy_if(row.next.begin(), row.next.end(), std::back_inserter(wanted),
                     [&](double t) { return t <= upTo; });
        std::vector<double> found;
        for (Date d : occurrencesBetween(event, Date::fromUnixTime(row.at),
                                         Date::fromUnixTime(upTo), 4)) {
            found.push_back(d.unixTime());
        }
        std::optional<Date> first = firstOccurrenceFrom(event, Date::fromUnixTime(row.at));
        const bool firstAgrees = wanted.empty()
                                     ? !first || first->unixTime() > upTo
                                     : first && first->unixTime() == wanted.front();
        if (found != wanted || !firstAgrees) {
            if (++disagreeing <= 10) {
                ADD_FAILURE() << row.describe() << ": dateutil " << unixList(wanted)
                              << ", the agent " << unixList(found) << ", first "
                              << (first ? std::to_string(long(first->unixTime())) : "-");
            }
        }
    }
    EXPECT_GT(rows, 100u);
    EXPECT_EQ(disagreeing, 0u) << "of " << rows << " rows";
}

INSTANTIATE_TEST_SUITE_P(Tables, DateutilAgentTest,
                         ::testing::ValuesIn(caltest::tableCases(DATEUTIL_TABLE, RULE_TABLE)),
                         [](const auto& info) { return info.param.name(); });

// Rules that can never occur, and ones that occur rarely, are told apart within the walk's own
// bounds, and quickly; a rule whose last day is named by a negative month day occurs monthly.
struct RareRule {
    const char* rule;
    const char* start;
    std::optional<const char*> next; // local wall-clock time of the first occurrence after it
};

class RareRuleTest : public ::testing::TestWithParam<RareRule> {};

TEST_P(RareRuleTest, IsFoundOrRefusedQuickly) {
    caltest::ScopedTimeZone zone("Europe/Berlin");
    const RareRule& r = GetParam();
    const std::string text = std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n"
                                         "UID:R\r\nDTSTART:") +
                             r.start + "\r\nRRULE:" + r.rule + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    std::optional<CalendarDocument> calendar = CalendarDocument::parse(text);
    ASSERT_TRUE(calendar && calendar->events().size() == 1);
    const CalendarEvent event = calendar->events().front();
    const auto began = std::chrono::steady_clock::now();
    std::optional<Date> next = firstOccurrenceFrom(event, event.start.addingTimeInterval(1));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (r.next) {
        ASSERT_TRUE(next) << r.rule;
        std::optional<CalendarDocument> expected = CalendarDocument::parse(
            std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:X\r\nDTSTART:") +
            *r.next + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        ASSERT_TRUE(expected);
        EXPECT_EQ(next->unixTime(), expected->events().front().start.unixTime()) << r.rule;
    } else {
        EXPECT_FALSE(next) << r.rule;
    }
    // Generous for a loaded machine; a walk of libical's kind takes seconds here.
    EXPECT_LT(seconds, 0.25) << r.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RareRuleTest,
    ::testing::Values(
        RareRule{"FREQ=DAILY;BYMONTHDAY=-1", "20270115T090000", "20270131T090000"},
        RareRule{"FREQ=DAILY;BYMONTHDAY=30,-1", "20270130T090000", "20270131T090000"},
        RareRule{"FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", "20270115T090000", std::nullopt},
        RareRule{"FREQ=MONTHLY;BYMONTH=4,6;BYMONTHDAY=31", "20270115T090000", std::nullopt},
        RareRule{"FREQ=WEEKLY;BYMONTH=2;BYMONTHDAY=31", "20270115T090000", std::nullopt},
        RareRule{"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-30", "20270115T090000", std::nullopt},
        RareRule{"FREQ=DAILY;INTERVAL=7;BYDAY=MO", "20270105T090000", std::nullopt},
        // Within a day on days that never come: libical looks for them an hour at a time.
        RareRule{"FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30;COUNT=3", "20270115T090000", std::nullopt},
        RareRule{"FREQ=MINUTELY;BYMONTH=4;BYMONTHDAY=31", "20270115T090000", std::nullopt},
        RareRule{"FREQ=HOURLY;BYDAY=6TH;BYMONTH=6;COUNT=11", "20270617T023000", std::nullopt},
        RareRule{"FREQ=HOURLY;INTERVAL=5;BYDAY=MO", "20270115T090000", "20270118T020000"},
        // Feb 29 on a Monday: 2044 after 2027.
        RareRule{"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO", "20270115T090000",
                 "20440229T090000"}));

} // namespace
