// The next start of a session against libical's own expansion of the rule from the event's
// start: generated rules of every frequency, with intervals, weekdays, month days, ordinal
// weekdays, months, COUNT, UNTIL and excluded occurrences, in two time zones, judged at moments
// just past both daylight-saving changes and just after an occurrence began.
#include "Sessions/Calendar/SRiCalCommands.h"

#include "tests/platform/Calendar/CalendarTestSupport.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Foundation::Date;

struct Wall {
    int y, m, d, h, mi;
};

enum class Now { AfterSpringChange, AfterAutumnChange, HalfAMinuteIntoFifth, TwoMinutesIntoFifth };
enum class Excluded { None, SecondAndThird };

struct ExpansionCase {
    std::string zone;
    std::string rule;
    Wall start;
    Now now;
    Excluded excluded;
};

// A wall-clock time of the iterator as the platform's local time: an ambiguous autumn hour is
// resolved as everywhere else in the system.
Date dateOf(const icaltimetype& t) {
    return caltest::local(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// libical's occurrences of the rule from the start, in order, at most limit.
std::vector<Date> expand(const std::string& rule, const Wall& start, std::size_t limit) {
    icaltimetype dtstart = icaltime_null_time();
    dtstart.year = start.y;
    dtstart.month = start.m;
    dtstart.day = start.d;
    dtstart.hour = start.h;
    dtstart.minute = start.mi;
    dtstart.is_date = 0;
    icalrecur_iterator* it =
        icalrecur_iterator_new(icalrecurrencetype_from_string(rule.c_str()), dtstart);
    std::vector<Date> found;
    for (icaltimetype t = icalrecur_iterator_next(it);
         !icaltime_is_null_time(t) && found.size() < limit; t = icalrecur_iterator_next(it)) {
        found.push_back(dateOf(t));
    }
    icalrecur_iterator_free(it);
    return found;
}

std::string zoneAbbreviation(const std::string& zone) {
    return zone == "Europe/Berlin" ? "Berlin" : "NewYork";
}

std::vector<ExpansionCase> generatedCases() {
    const std::vector<std::string> bodies = {
        "FREQ=DAILY",
        "FREQ=DAILY;INTERVAL=2",
        "FREQ=DAILY;INTERVAL=3",
        "FREQ=DAILY;INTERVAL=1",
        "FREQ=WEEKLY",
        "FREQ=WEEKLY;BYDAY=MO",
        "FREQ=WEEKLY;BYDAY=MO,WE,FR",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE",
        "FREQ=WEEKLY;INTERVAL=3;BYDAY=TU,SA",
        // libical counts every second week from the Sunday that begins it whatever WKST says;
        // with weeks that begin on Sunday it agrees with the standard (the rule table of the
        // calendar's tests holds the Monday weeks).
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU;WKST=SU",
        "FREQ=MONTHLY",
        "FREQ=MONTHLY;BYMONTHDAY=1",
        "FREQ=MONTHLY;BYMONTHDAY=15,28",
        "FREQ=MONTHLY;BYMONTHDAY=31",
        "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=10",
        "FREQ=MONTHLY;BYDAY=2TU",
        "FREQ=MONTHLY;BYDAY=-1FR",
        "FREQ=MONTHLY;INTERVAL=3;BYDAY=1MO",
        "FREQ=MONTHLY;BYDAY=4SU",
        "FREQ=YEARLY",
        "FREQ=YEARLY;INTERVAL=2",
        "FREQ=YEARLY;BYMONTH=3;BYDAY=2SU",
        "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
        "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
        "FREQ=YEARLY;BYMONTH=11;BYDAY=1SU",
        "FREQ=YEARLY;BYMONTH=4,9;BYDAY=1WE",
    };
    const std::vector<std::string> endings = {"", ";COUNT=12", ";UNTIL=20261231T235959Z"};
    const std::vector<Wall> starts = {
        {2025, 9, 3, 2, 30}, {2026, 1, 14, 9, 0}, {2026, 2, 28, 23, 30}};
    std::vector<ExpansionCase> cases;
    std::size_t n = 0;
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        for (const std::string& body : bodies) {
            for (const std::string& ending : endings) {
                for (Excluded excluded : {Excluded::None, Excluded::SecondAndThird}) {
                    // Each rule is judged at two of the four moments, all four moments in turn.
                    for (int k = 0; k < 2; ++k) {
                        Now now = Now((n + std::size_t(k) * 2) % 4);
                        cases.push_back(
                            {zone, body + ending, starts[n % starts.size()], now, excluded});
                    }
                    ++n;
                }
            }
        }
    }
    return cases;
}

class ExpansionTest : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(ExpansionTest, NextStartIsLibicalsNextOccurrence) {
    const ExpansionCase& c = GetParam();
    caltest::ScopedTimeZone zone(c.zone.c_str());
    const Date start = caltest::local(c.start.y, c.start.m, c.start.d, c.start.h, c.start.mi);
    std::vector<Date> all = expand(c.rule, c.start, 4000);
    ASSERT_FALSE(all.empty()) << c.rule;
    // A rule that ends early is judged at its own last occurrence instead of the fifth.
    const Date fifth = all[std::min<std::size_t>(4, all.size() - 1)];

    SRiCalCommands::DateList excluded;
    if (c.excluded == Excluded::SecondAndThird && all.size() > 2) {
        excluded = {all[1], all[2]};
    }
    const bool newYork = c.zone == "America/New_York";
    Date now;
    switch (c.now) {
    case Now::AfterSpringChange:
        now = newYork ? caltest::local(2026, 3, 8, 4) : caltest::local(2026, 3, 29, 4);
        break;
    case Now::AfterAutumnChange:
        now = newYork ? caltest::local(2026, 11, 1, 3) : caltest::local(2026, 10, 25, 4);
        break;
    case Now::HalfAMinuteIntoFifth:
        now = fifth.addingTimeInterval(30);
        break;
    case Now::TwoMinutesIntoFifth:
        now = fifth.addingTimeInterval(120);
        break;
    }
    std::optional<Date> expected;
    for (Date occurrence : all) {
        bool skipped = std::find(excluded.begin(), excluded.end(), occurrence) != excluded.end();
        if (!skipped && now.timeIntervalSince(occurrence) <= 60.0) {
            expected = occurrence;
            break;
        }
    }
    caltest::ScopedVirtualClock clock(now);
    std::optional<Date> next = SRiCalCommands::determineNextStartDate(start, c.rule, excluded);
    ASSERT_EQ(next.has_value(), expected.has_value())
        << c.rule << " from " << caltest::localText(start) << " at " << caltest::localText(now)
        << (next ? " gave " + caltest::localText(*next) : std::string(" gave none"));
    if (expected) {
        EXPECT_EQ(caltest::localText(*next), caltest::localText(*expected))
            << c.rule << " from " << caltest::localText(start) << " at " << caltest::localText(now);
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, ExpansionTest, ::testing::ValuesIn(generatedCases()),
                         [](const ::testing::TestParamInfo<ExpansionCase>& info) {
                             return zoneAbbreviation(info.param.zone) + "_" +
                                    std::to_string(info.index);
                         });

} // namespace
