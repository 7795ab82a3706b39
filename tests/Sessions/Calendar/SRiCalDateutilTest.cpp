// The recorder's next start of a session against python3-dateutil's occurrences, row by row
// (the tables the agent's test reads too: floating rows, rows with a system zone of their own
// while the machine is in another one, and rows whose zone only the file's VTIMEZONE defines):
// the event goes the way it goes in use, from the calendar file through the calendar's event
// description list to the bridge's readers, and each next occurrence dateutil gives is asked
// for in turn, just after the one before it has passed.
#include "Sessions/Calendar/SRiCalCommands.h"

#include "Calendar/CalendarApp.h"
#include "tests/platform/Calendar/CalendarTestSupport.h"
#include "tests/platform/Calendar/DateutilTable.h"

#include <gtest/gtest.h>

namespace {

using Foundation::Date;

using caltest::TableCase;

class DateutilRecorderTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(DateutilRecorderTest, EveryRowAgrees) {
    const TableCase& param = GetParam();
    std::size_t rows = 0, disagreeing = 0;
    for (const caltest::DateutilRow& row : caltest::dateutilRows(param.table)) {
        if (!param.takes(row)) {
            continue;
        }
        ++rows;
        caltest::ScopedTimeZone zone(row.floating ? row.zone.c_str()
                                                  : caltest::kZonedRowsLocalZone);
        std::optional<Calendars::CalendarDocument> calendar =
            Calendars::CalendarDocument::parse(param.text(row));
        ASSERT_TRUE(calendar && calendar->events().size() == 1) << row.describe();
        const std::optional<NSAppleEventDescriptor> event =
            Calendars::eventDescriptor(calendar->events().front());
        const std::optional<Date> start = SRiCalCommands::getStartDate(event);
        ASSERT_TRUE(start) << row.describe();
        // Each occurrence is asked for just after the one before it (the recorder takes one
        // that began at most 60 s ago); past the last one a rule that ended gives none, while
        // a table row of four may have more to come.
        std::vector<double> wanted;
        for (double t : row.next) {
            if (!param.horizon || t <= param.horizon) {
                wanted.push_back(t);
            }
        }
        const bool ended = row.next.size() < 4 && wanted.size() == row.next.size();
        for (std::size_t i = 0; i < wanted.size() + (ended ? 1 : 0); ++i) {
            const double after = i == 0 ? row.at : wanted[i - 1];
            // -1: none (dateutil's none up to the table's horizon).
            const double want = i < wanted.size() ? wanted[i] : -1;
            caltest::ScopedVirtualClock clock(Date::fromUnixTime(after + 61));
            const std::optional<Date> next = SRiCalCommands::determineNextStartDate(
                *start, SRiCalCommands::getRecurrence(event),
                SRiCalCommands::getExcludedDates(event), SRiCalCommands::getStartTime(event),
                SRiCalCommands::getStartZone(event));
            const double got = next && (!param.horizon || next->unixTime() <= param.horizon)
                                   ? next->unixTime()
                                   : -1;
            if (got != want && ++disagreeing <= 10) {
                ADD_FAILURE() << row.describe() << ", after " << long(after) << ": dateutil "
                              << long(want) << ", the recorder " << long(got) << " (-1: none)";
            }
        }
    }
    EXPECT_GT(rows, 100u);
    EXPECT_EQ(disagreeing, 0u) << "of " << rows << " rows";
}

INSTANTIATE_TEST_SUITE_P(Tables, DateutilRecorderTest,
                         ::testing::ValuesIn(caltest::tableCases(DATEUTIL_TABLE, RULE_TABLE)),
                         [](const auto& info) { return info.param.name(); });

} // namespace
