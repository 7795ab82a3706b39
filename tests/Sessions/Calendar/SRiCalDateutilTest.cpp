// The recorder's next start of a session against python3-dateutil's occurrences, row by row
// (the floating rows of the table the agent's test reads too): the event goes the way it goes in
// use, from the calendar file through the calendar's event description list to the bridge's
// readers, and each next occurrence dateutil gives is asked for in turn, just after the one
// before it has passed.
#include "Sessions/Calendar/SRiCalCommands.h"

#include "Calendar/CalendarApp.h"
#include "tests/platform/Calendar/CalendarTestSupport.h"
#include "tests/platform/Calendar/DateutilTable.h"

#include <gtest/gtest.h>

namespace {

using Foundation::Date;

class DateutilRecorderTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DateutilRecorderTest, EveryRowAgrees) {
    std::size_t rows = 0, disagreeing = 0;
    for (const caltest::DateutilRow& row : caltest::dateutilRows(DATEUTIL_TABLE)) {
        if (row.zone != GetParam() || !row.floating) {
            continue;
        }
        ++rows;
        caltest::ScopedTimeZone zone(row.zone.c_str());
        std::optional<Calendars::CalendarDocument> calendar =
            Calendars::CalendarDocument::parse(row.calendarText());
        ASSERT_TRUE(calendar && calendar->events().size() == 1) << row.describe();
        const std::optional<NSAppleEventDescriptor> event =
            Calendars::eventDescriptor(calendar->events().front());
        const std::optional<Date> start = SRiCalCommands::getStartDate(event);
        ASSERT_TRUE(start) << row.describe();
        // Each occurrence is asked for just after the one before it (the recorder takes one
        // that began at most 60 s ago); past the last one a rule that ended gives none, while
        // a table row of four may have more to come.
        const bool ended = row.next.size() < 4;
        for (std::size_t i = 0; i < row.next.size() + (ended ? 1 : 0); ++i) {
            const double after = i == 0 ? row.at : row.next[i - 1];
            // -1: none.
            const double wanted = i < row.next.size() ? row.next[i] : -1;
            caltest::ScopedVirtualClock clock(Date::fromUnixTime(after + 61));
            const std::optional<Date> next = SRiCalCommands::determineNextStartDate(
                *start, SRiCalCommands::getRecurrence(event),
                SRiCalCommands::getExcludedDates(event), SRiCalCommands::getStartTime(event));
            const double got = next ? next->unixTime() : -1;
            if (got != wanted && ++disagreeing <= 10) {
                ADD_FAILURE() << row.describe() << ", after " << long(after) << ": dateutil "
                              << long(wanted) << ", the recorder " << long(got) << " (-1: none)";
            }
        }
    }
    EXPECT_GT(rows, 100u);
    EXPECT_EQ(disagreeing, 0u) << "of " << rows << " rows";
}

INSTANTIATE_TEST_SUITE_P(Zones, DateutilRecorderTest,
                         ::testing::ValuesIn(caltest::dateutilZones()), [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
