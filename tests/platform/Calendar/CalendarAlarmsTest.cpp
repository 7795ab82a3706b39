#include "Calendar/CalendarAlarms.h"
#include "Calendar/CalendarApp.h"

#include "CalendarTestSupport.h"
#include "tests/platform/Foundation/TempHome.h"

#include <cstdio>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {

using namespace Calendars;
using caltest::local;
using Foundation::Date;

CalendarEvent weeklyShow(const std::string& path) {
    CalendarEvent e;
    e.uid = "W1";
    e.summary = "Show";
    e.start = local(2026, 3, 18, 10, 0); // a Wednesday, before the change to summer time
    e.end = local(2026, 3, 18, 11, 0);
    e.recurrence = "FREQ=WEEKLY;BYDAY=WE";
    e.excludedDates = {local(2026, 4, 8, 10, 0)};
    e.alarms = {{-300, path}};
    return e;
}

struct ZoneCase {
    const char* name;
    const char* zone;
};

class AlarmTimesTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(AlarmTimesTest, RepeatingAlarmsKeepTheirWallClockTimeAndSkipExcludedDates) {
    caltest::ScopedTimeZone zone(GetParam().zone);
    std::vector<DueAlarm> due =
        dueAlarms(weeklyShow("/s.snrl"), local(2026, 3, 17), local(2026, 4, 16));
    std::vector<std::string> times;
    for (const DueAlarm& alarm : due) {
        times.push_back(Foundation::Calendar::format(alarm.alarmDate, "%m-%d %H:%M"));
        EXPECT_EQ(alarm.path, "/s.snrl");
    }
    EXPECT_EQ(times, (std::vector<std::string>{"03-18 09:55", "03-25 09:55", "04-01 09:55",
                                               "04-15 09:55"}));
}

INSTANTIATE_TEST_SUITE_P(Zones, AlarmTimesTest,
                         ::testing::Values(ZoneCase{"Berlin", "Europe/Berlin"},
                                           ZoneCase{"NewYork", "America/New_York"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rule repeating within a day opens its file at its first start only: the recorder records
// no such rule and says so then, instead of being started again every few minutes.
TEST(AlarmTimesTest, ARuleRepeatingWithinADayOpensItsFileOnce) {
    caltest::ScopedTimeZone zone("Europe/Berlin");
    for (const char* rule : {"FREQ=MINUTELY", "FREQ=HOURLY;INTERVAL=2", "FREQ=SECONDLY;COUNT=9"}) {
        CalendarEvent e = weeklyShow("/s.snrl");
        e.recurrence = rule;
        std::vector<DueAlarm> due =
            dueAlarms(e, local(2026, 3, 17), local(2026, 3, 19));
        ASSERT_EQ(due.size(), 1u) << rule;
        EXPECT_EQ(due[0].occurrence, e.start) << rule;
        EXPECT_TRUE(dueAlarms(e, local(2026, 3, 18, 10, 0), local(2026, 3, 19)).empty()) << rule;
    }
}

// A start with a zone of its own repeats on that zone's wall clock whatever the local zone, and
// its UTC UNTIL ends it at that instant.
TEST(OccurrenceTest, AZonedStartRepeatsInItsZoneUntilItsUtcEnd) {
    caltest::ScopedTimeZone zone("Asia/Kolkata");
    std::optional<CalendarDocument> calendar = CalendarDocument::parse(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:Z\r\n"
        "DTSTART;TZID=America/New_York:20270313T090000\r\n"
        "RRULE:FREQ=DAILY;UNTIL=20270315T125959Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_TRUE(calendar);
    std::vector<double> found;
    for (Date d : occurrencesBetween(calendar->events().at(0), local(2027, 3, 1),
                                     local(2027, 4, 1), 10)) {
        found.push_back(d.unixTime());
    }
    // 09:00 EST on the 13th, 09:00 EDT on the 14th (13:00 UTC); 13:00 UTC on the 15th is past
    // the end.
    EXPECT_EQ(found, (std::vector<double>{1804946400, 1805029200}));
}

TEST(OccurrenceTest, OldRepeatingEventsKeepTheirPhaseInRecentWindows) {
    caltest::ScopedTimeZone zone("Europe/Berlin");
    CalendarEvent e;
    e.uid = "B";
    e.start = local(1986, 1, 8, 7, 30); // a Wednesday, forty years back
    e.recurrence = "FREQ=WEEKLY;INTERVAL=2";
    std::vector<Date> found = occurrencesBetween(e, local(2026, 3, 1), local(2026, 4, 1), 10);
    // Every second Wednesday from the start, walked on the wall clock.
    std::vector<Date> expected;
    for (Date d = e.start; d <= local(2026, 4, 1);
         d = Foundation::Calendar::addingLocal(d, 0, 0, 14)) {
        if (d > local(2026, 3, 1)) {
            expected.push_back(d);
        }
    }
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(found, expected);
    e.recurrence = "FREQ=DAILY";
    EXPECT_EQ(occurrencesBetween(e, local(2026, 3, 29, 7), local(2026, 3, 29, 8), 10),
              std::vector<Date>{local(2026, 3, 29, 7, 30)});
}

class AlarmAgentTest : public ::testing::Test {
protected:
    AlarmAgentTest() {
        CalendarDocument calendar(kSessionsCalendarName);
        calendar.addEvent(weeklyShow(home.file("Sonarel_1.snrl")));
        EXPECT_TRUE(calendar.write(calendarFilePath(kSessionsCalendarName)));
    }
    AlarmAgent agent() {
        return AlarmAgent({"", "", [this](const std::string& path) {
                               opened.push_back(path);
                               return true;
                           }});
    }
    caltest::ScopedTimeZone zone{"Europe/Berlin"};
    TempHome home;
    std::vector<std::string> opened;
};

TEST_F(AlarmAgentTest, EachAlarmOpensItsFileOnceAcrossPassesAndRestarts) {
    Date alarm = local(2026, 3, 25, 9, 55);
    EXPECT_EQ(agent().runOnce(alarm.addingTimeInterval(-30)), 0u); // the first pass only records
    EXPECT_EQ(agent().runOnce(alarm.addingTimeInterval(-1)), 0u);
    EXPECT_EQ(agent().runOnce(alarm), 1u);
    EXPECT_EQ(agent().runOnce(alarm.addingTimeInterval(10)), 0u);
    EXPECT_EQ(opened, std::vector<std::string>{home.file("Sonarel_1.snrl")});
}

TEST_F(AlarmAgentTest, ADamagedCalendarIsSkippedAndAlarmsMissedTooLongAreNotFired) {
    home.writeText("data/Calendars/Broken.ics", "BEGIN:VCALENDAR\r\n\xff");
    Date alarm = local(2026, 3, 25, 9, 55);
    EXPECT_EQ(agent().runOnce(alarm.addingTimeInterval(5), alarm.addingTimeInterval(-5)), 1u);
    // Off for more than a day: the alarm of 25 March is not fired on the 27th.
    EXPECT_EQ(agent().runOnce(local(2026, 3, 27, 12), alarm.addingTimeInterval(-5)), 0u);
    EXPECT_EQ(opened.size(), 1u);
}

// What the agent cannot read does not stop it: a FIFO named like a calendar is refused at once,
// an event with a byte that is not UTF-8 text is read with it replaced, and each is told once in
// the calendar log, which a program started at login has instead of a console.
TEST_F(AlarmAgentTest, AFifoAndABadEventAreToldOnceAndTheOtherAlarmsFire) {
    const std::string fifo = home.file("data/Calendars/Pipe.ics");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CalendarEvent other = weeklyShow(home.file("Sonarel_2.snrl"));
    other.uid = "W2";
    CalendarDocument mixed("Mixed");
    mixed.addEvent(other);
    std::string text = mixed.text();
    text.insert(text.rfind("END:VCALENDAR"),
                "BEGIN:VEVENT\r\nUID:LATIN1\r\nSUMMARY:Caf\xe9\r\n"
                "DTSTART:20260325T100000\r\nEND:VEVENT\r\n");
    home.writeText("data/Calendars/Mixed.ics", text);

    Date alarm = local(2026, 3, 25, 9, 55);
    AlarmAgent a = agent();
    EXPECT_EQ(a.runOnce(alarm.addingTimeInterval(5), alarm.addingTimeInterval(-5)), 2u);
    EXPECT_EQ(a.runOnce(alarm.addingTimeInterval(15), alarm.addingTimeInterval(5)), 0u);
    EXPECT_EQ(opened, (std::vector<std::string>{home.file("Sonarel_2.snrl"),
                                                home.file("Sonarel_1.snrl")})); // by calendar name
    const std::string log = home.readText("state/sonarel/calendar.log");
    auto count = [&](const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(fifo + " was skipped: \"" + fifo + "\" is not a regular file."), 1u) << log;
    EXPECT_EQ(count("Mixed.ics: The event LATIN1 holds bytes that are not UTF-8"), 1u) << log;
}

TEST_F(AlarmAgentTest, BoundedLoopRunsItsPassesOnTheClock) {
    Foundation::VirtualClock clock(local(2026, 3, 25, 9, 54, 40).timeIntervalSinceReferenceDate());
    std::atomic<bool> stop{false};
    AlarmAgent a = agent();
    a.run(clock, 10, 5, stop);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(a.fired().at(0).occurrence, local(2026, 3, 25, 10));
}

#ifdef CALENDAR_AGENT_PATH
TEST_F(AlarmAgentTest, TheAgentProgramPrintsTheFileInOnceMode) {
    Date alarm = local(2026, 3, 25, 9, 55);
    std::string command = std::string(CALENDAR_AGENT_PATH) + " --once --print --now " +
                          std::to_string(alarm.unixTime() + 1) + " --since " +
                          std::to_string(alarm.unixTime() - 1);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[4096] = {};
    std::string out;
    while (std::fgets(line, sizeof line, pipe)) {
        out += line;
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out, "open " + home.file("Sonarel_1.snrl") + "\n");
    EXPECT_NE(std::system((std::string(CALENDAR_AGENT_PATH) + " --bogus 2>/dev/null").c_str()), 0);
}
#endif

} // namespace
