// The agent's occurrences of repeating events against python3-dateutil's, row by row: starts in
// daylight-saving gaps, in repeated hours and beside them, in five zones, floating and with a
// TZID of their own, with and without excluded dates, asked at moments around the changes.
#include "Calendar/CalendarAlarms.h"

#include "CalendarTestSupport.h"
#include "DateutilTable.h"

#include <gtest/gtest.h>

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

class DateutilAgentTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DateutilAgentTest, EveryRowAgrees) {
    std::size_t rows = 0, disagreeing = 0;
    for (const caltest::DateutilRow& row : caltest::dateutilRows(DATEUTIL_TABLE)) {
        if (row.zone != GetParam()) {
            continue;
        }
        ++rows;
        caltest::ScopedTimeZone zone(row.floating ? row.zone.c_str()
                                                  : caltest::kZonedRowsLocalZone);
        std::optional<CalendarDocument> calendar = CalendarDocument::parse(row.calendarText());
        ASSERT_TRUE(calendar && calendar->events().size() == 1) << row.describe();
        const CalendarEvent event = calendar->events().front();
        std::vector<double> found;
        for (Date d : occurrencesBetween(event, Date::fromUnixTime(row.at),
                                         Date::fromUnixTime(row.at + 6 * 366 * 86400.0), 4)) {
            found.push_back(d.unixTime());
        }
        std::optional<Date> first = firstOccurrenceFrom(event, Date::fromUnixTime(row.at));
        const bool firstAgrees =
            row.next.empty() ? !first : first && first->unixTime() == row.next.front();
        if (found != row.next || !firstAgrees) {
            if (++disagreeing <= 10) {
                ADD_FAILURE() << row.describe() << ": dateutil " << unixList(row.next)
                              << ", the agent " << unixList(found);
            }
        }
    }
    EXPECT_GT(rows, 100u);
    EXPECT_EQ(disagreeing, 0u) << "of " << rows << " rows";
}

INSTANTIATE_TEST_SUITE_P(Zones, DateutilAgentTest, ::testing::ValuesIn(caltest::dateutilZones()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
