#include "Calendar/CalendarFile.h"

#include "CalendarTestSupport.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace Calendars;
using caltest::local;

std::string wrap(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Test\r\n" + body + "END:VCALENDAR\r\n";
}

std::string event(const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:E1\r\nSEQUENCE:3\r\nSUMMARY:Show\r\n" + lines + "END:VEVENT\r\n";
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CalendarFileTest : public ::testing::Test {
protected:
    caltest::ScopedTimeZone zone{"Europe/Berlin"};
};

TEST_F(CalendarFileTest, WrittenEventReadsBackAndTheTextShowsFloatingTimesAndTheAlarm) {
    TempHome home;
    CalendarDocument calendar("Sonarel Pro Recording Sessions");
    CalendarEvent e;
    e.summary = "Morning show";
    e.description = "IMA 4:1 44.100 kHz, stereo, 16 bit";
    e.start = local(2026, 3, 25, 10, 0);
    e.end = local(2026, 3, 25, 11, 30);
    e.recurrence = "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE";
    e.excludedDates = {local(2026, 4, 8, 10, 0)};
    e.alarms = {{-300, home.file("Sessions/Sonarel_1A.snrl")}};
    std::string uid = calendar.addEvent(e);
    ASSERT_EQ(uid.size(), 36u);
    ASSERT_TRUE(calendar.write(home.file("cal/x.ics")));

    std::string text = home.readText("cal/x.ics");
    EXPECT_TRUE(contains(text, "UID:" + uid + "\r\n"));
    EXPECT_TRUE(contains(text, "SEQUENCE:0\r\n"));
    EXPECT_TRUE(contains(text, "DTSTART:20260325T100000\r\n"));
    EXPECT_TRUE(contains(text, "DTEND:20260325T113000\r\n"));
    EXPECT_TRUE(contains(text, "EXDATE:20260408T100000\r\n"));
    EXPECT_TRUE(contains(text, "ACTION:PROCEDURE\r\n"));
    EXPECT_TRUE(contains(text, "X-WR-CALNAME:Sonarel Pro Recording Sessions\r\n"));

    std::optional<CalendarDocument> back = CalendarDocument::read(home.file("cal/x.ics"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name(), "Sonarel Pro Recording Sessions");
    std::optional<CalendarEvent> r = back->event(uid);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->summary, e.summary);
    EXPECT_EQ(r->description, e.description);
    EXPECT_EQ(r->start, e.start);
    EXPECT_EQ(r->end, e.end);
    EXPECT_EQ(r->recurrence, "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE");
    EXPECT_EQ(r->excludedDates, e.excludedDates);
    EXPECT_EQ(r->alarms, e.alarms);
}

TEST_F(CalendarFileTest, ReplacingAnEventBumpsItsSequenceAndKeepsWhatTheModelDoesNotKnow) {
    std::optional<CalendarDocument> calendar = CalendarDocument::parse(wrap(
        event("LOCATION:Studio B\r\nDTSTART:20260101T090000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
              "DESCRIPTION:Ring\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n")));
    ASSERT_TRUE(calendar.has_value());
    CalendarEvent e = *calendar->event("E1");
    EXPECT_TRUE(e.alarms.empty()); // a display alarm opens nothing
    e.summary = "Renamed";
    ASSERT_TRUE(calendar->replaceEvent(e));
    std::string text = calendar->text();
    EXPECT_TRUE(contains(text, "SEQUENCE:4\r\n"));
    EXPECT_TRUE(contains(text, "SUMMARY:Renamed\r\n"));
    EXPECT_TRUE(contains(text, "LOCATION:Studio B\r\n"));
    EXPECT_TRUE(contains(text, "ACTION:DISPLAY\r\n"));
    e.uid = "missing";
    EXPECT_FALSE(calendar->replaceEvent(e));
    EXPECT_EQ(calendar->removeEvents([](const CalendarEvent& x) { return x.uid == "E1"; }), 1u);
    EXPECT_FALSE(contains(calendar->text(), "BEGIN:VEVENT"));
}

struct TimeCase {
    const char* name;
    const char* zone;
    std::string lines;
    int startHour;        // local, on 2026-07-01
    double lengthMinutes; // -1: no end
    const char* rule;
};

class CalendarTimesTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(CalendarTimesTest, OutsideFormsReadAsLocalDates) {
    const TimeCase& c = GetParam();
    caltest::ScopedTimeZone zone(c.zone);
    std::optional<CalendarDocument> calendar = CalendarDocument::parse(wrap(event(c.lines)));
    ASSERT_TRUE(calendar.has_value());
    std::vector<CalendarEvent> events = calendar->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(caltest::localText(events[0].start),
              caltest::localText(local(2026, 7, 1, c.startHour)));
    if (c.lengthMinutes < 0) {
        EXPECT_FALSE(events[0].end.has_value());
    } else {
        ASSERT_TRUE(events[0].end.has_value());
        EXPECT_EQ(events[0].end->timeIntervalSince(events[0].start), c.lengthMinutes * 60);
    }
    EXPECT_EQ(events[0].recurrence, c.rule);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CalendarTimesTest,
    ::testing::Values(
        TimeCase{"UtcBerlin", "Europe/Berlin", "DTSTART:20260701T080000Z\r\n", 10, -1, ""},
        TimeCase{"UtcNewYork", "America/New_York", "DTSTART:20260701T140000Z\r\n", 10, -1, ""},
        TimeCase{"ZoneIdInAnotherZone", "Europe/Berlin",
                 "DTSTART;TZID=America/New_York:20260701T040000\r\n", 10, -1, ""},
        TimeCase{"FloatingWithDuration", "America/New_York",
                 "DTSTART:20260701T100000\r\nDURATION:PT45M\r\n", 10, 45, ""},
        TimeCase{"AllDay", "Europe/Berlin",
                 "DTSTART;VALUE=DATE:20260701\r\nDTEND;VALUE=DATE:20260702\r\n", 0, 1440, ""},
        TimeCase{"RuleOutOfOrder", "Europe/Berlin",
                 "DTSTART:20260701T100000\r\nRRULE:INTERVAL=2;FREQ=WEEKLY\r\n", 10, -1,
                 "FREQ=WEEKLY;INTERVAL=2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalendarFileTest, CommaSeparatedExcludedDatesAreEachRead) {
    std::optional<CalendarDocument> calendar =
        CalendarDocument::parse(wrap(event("DTSTART:20260701T100000\r\nRRULE:FREQ=DAILY\r\n"
                                           "EXDATE:20260702T100000,20260704T100000\r\n")));
    ASSERT_TRUE(calendar.has_value());
    EXPECT_EQ(calendar->events().at(0).excludedDates,
              (std::vector<Foundation::Date>{local(2026, 7, 2, 10), local(2026, 7, 4, 10)}));
}

struct DamagedCase {
    const char* name;
    std::string text;
    Foundation::Error::Code code;
};

std::string repeated(const std::string& text, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += text;
    }
    return out;
}

class DamagedCalendarTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedCalendarTest, IsRefusedWhole) {
    Foundation::Error error;
    EXPECT_FALSE(CalendarDocument::parse(GetParam().text, &error).has_value());
    EXPECT_EQ(error.code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DamagedCalendarTest,
    ::testing::Values(
        DamagedCase{"NotACalendar", "hello", Foundation::Error::DamagedData},
        DamagedCase{"Empty", "", Foundation::Error::DamagedData},
        DamagedCase{"NestedTooDeep", repeated("BEGIN:X-A\r\n", 9) + repeated("END:X-A\r\n", 9),
                    Foundation::Error::LimitExceeded},
        DamagedCase{"FoldedBeginCountsToo",
                    repeated("BEGIN:X-\r\n A\r\n", 9) + repeated("END:X-A\r\n", 9),
                    Foundation::Error::LimitExceeded},
        DamagedCase{"TooLarge", std::string(kMaxCalendarBytes + 1, 'x'),
                    Foundation::Error::LimitExceeded}),
    [](const auto& info) { return std::string(info.param.name); });

std::string numberedEvent(int n, const std::string& lines = "") {
    return "BEGIN:VEVENT\r\nUID:E" + std::to_string(n) +
           "\r\nDTSTART:20260101T100000\r\n" + lines + "END:VEVENT\r\n";
}

std::vector<std::string> uidsOf(const CalendarDocument& calendar) {
    std::vector<std::string> uids;
    for (const CalendarEvent& e : calendar.events()) {
        uids.push_back(e.uid);
    }
    return uids;
}

struct BadEventCase {
    const char* name;
    std::string lines; // of the bad event, between its start and its end
    const char* cause; // in the message
};

class BadEventTest : public ::testing::TestWithParam<BadEventCase> {};

// The events before and after it are read, the bad one is told by its UID and cause, and it
// is written back as it stood, so a rewrite by the calendar loses nothing.
TEST_P(BadEventTest, IsLeftOutAloneToldAndWrittenBack) {
    const std::string bad = numberedEvent(2, GetParam().lines);
    std::optional<CalendarDocument> calendar =
        CalendarDocument::parse(wrap(numberedEvent(1) + bad + numberedEvent(3)));
    ASSERT_TRUE(calendar.has_value());
    EXPECT_EQ(uidsOf(*calendar), (std::vector<std::string>{"E1", "E3"}));
    ASSERT_EQ(calendar->problems().size(), 1u);
    EXPECT_TRUE(contains(calendar->problems()[0], "The event E2 was skipped"));
    EXPECT_TRUE(contains(calendar->problems()[0], GetParam().cause)) << calendar->problems()[0];
    EXPECT_FALSE(calendar->cutShort());
    const std::string text = calendar->text();
    EXPECT_TRUE(contains(text, bad));
    EXPECT_LT(text.find(bad), text.rfind("END:VCALENDAR"));
}

INSTANTIATE_TEST_SUITE_P(
    Events, BadEventTest,
    ::testing::Values(
        BadEventCase{"TooManyExcludedDates",
                     repeated("EXDATE:20260102T100000\r\n", kMaxExcludedDates / 2) +
                         repeated("EXDATE:20260103T100000,20260104T100000\r\n",
                                  kMaxExcludedDates / 4 + 1),
                     "excluded dates"},
        BadEventCase{"TooManyAlarms",
                     repeated("BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n",
                              kMaxAlarmsPerEvent + 1),
                     "alarms"},
        BadEventCase{"OverlongFoldedLine",
                     "DESCRIPTION:" + repeated("abcdefghij\r\n ", kMaxCalendarLineBytes / 10) +
                         "\r\n",
                     "longer"}),
    [](const auto& info) { return std::string(info.param.name); });

// A calendar far beyond the bound (here ten times, more lines and bytes than the rest of a file
// may hold) gives its first events, says once that the rest were not read, and writes them
// all back unchanged.
// A byte that is not UTF-8 text costs its event that character only: the event keeps its
// start, end and rule (a session scheduled by it still records), the byte reads as U+FFFD,
// and the reader is told which event it was.
TEST_F(CalendarFileTest, AnEventWithBytesThatAreNotUtf8KeepsItsScheduleAndIsTold) {
    struct Case {
        const char* name;
        std::string line, reads;
    };
    const std::string mark = "\xEF\xBF\xBD";
    for (const Case& c : {Case{"Latin-1 byte", "SUMMARY:Caf\xe9 show\r\n", "Caf" + mark + " show"},
                          Case{"NUL byte", std::string("SUMMARY:a\0b\r\n", 13), "a" + mark + "b"},
                          Case{"cut sequence", "SUMMARY:x\xE2\x82\r\n", "x" + mark + mark}}) {
        SCOPED_TRACE(c.name);
        std::optional<CalendarDocument> calendar = CalendarDocument::parse(
            wrap(numberedEvent(1) +
                 numberedEvent(2, c.line + "DTEND:20260101T110000\r\nRRULE:FREQ=DAILY\r\n")));
        ASSERT_TRUE(calendar.has_value());
        std::optional<CalendarEvent> e = calendar->event("E2");
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->summary, c.reads);
        EXPECT_EQ(e->start, local(2026, 1, 1, 10));
        EXPECT_EQ(e->end, local(2026, 1, 1, 11));
        EXPECT_EQ(e->recurrence, "FREQ=DAILY");
        ASSERT_EQ(calendar->problems().size(), 1u);
        EXPECT_TRUE(contains(calendar->problems()[0], "The event E2 holds bytes that are not UTF-8"))
            << calendar->problems()[0];
        EXPECT_TRUE(contains(calendar->text(), "SUMMARY:" + c.reads + "\r\n")); // written mended
    }
}

TEST_F(CalendarFileTest, ACalendarOfTooManyEventsGivesItsFirstOnesAndKeepsTheRest) {
    std::string events;
    for (std::size_t n = 0; n < 10 * kMaxEvents; ++n) {
        events += numberedEvent(int(n), "SUMMARY:" + std::string(60, 'x') + "\r\n");
    }
    const std::string whole = wrap(events);
    ASSERT_GT(whole.size(), kMaxCalendarBytes);
    TempHome home;
    const std::string path = home.file("many.ics");
    home.writeText("many.ics", whole);
    Foundation::Error error;
    std::optional<CalendarDocument> calendar = CalendarDocument::read(path, &error);
    ASSERT_TRUE(calendar.has_value()) << error.message;
    EXPECT_FALSE(calendar->cutShort());
    const std::vector<std::string> uids = uidsOf(*calendar);
    ASSERT_EQ(uids.size(), kMaxEvents);
    EXPECT_EQ(uids.front(), "E0");
    EXPECT_EQ(uids.back(), "E" + std::to_string(kMaxEvents - 1));
    ASSERT_EQ(calendar->problems().size(), 1u);
    EXPECT_TRUE(contains(calendar->problems()[0], "more than 10000 events"))
        << calendar->problems()[0];
    const std::string text = calendar->text();
    const std::string rest = whole.substr(whole.find("BEGIN:VEVENT\r\nUID:E10000\r\n"));
    EXPECT_TRUE(contains(text, rest.substr(0, rest.rfind("END:VCALENDAR"))));
    EXPECT_EQ(text.substr(text.size() - 15), "END:VCALENDAR\r\n");
}

TEST_F(CalendarFileTest, ACalendarCutShortKeepsItsCompleteEventsAndSaysSo) {
    const std::string whole = wrap(numberedEvent(1) + numberedEvent(2));
    std::optional<CalendarDocument> calendar =
        CalendarDocument::parse(whole.substr(0, whole.find("UID:E2") + 6));
    ASSERT_TRUE(calendar.has_value());
    EXPECT_TRUE(calendar->cutShort());
    EXPECT_EQ(uidsOf(*calendar), (std::vector<std::string>{"E1"}));
    ASSERT_EQ(calendar->problems().size(), 2u);
    EXPECT_TRUE(contains(calendar->problems()[0], "E2"));
    EXPECT_TRUE(contains(calendar->problems()[1], "cut short"));
}

TEST_F(CalendarFileTest, ABadLineOutsideTheEventsIsLeftOutAndTold) {
    std::optional<CalendarDocument> calendar = CalendarDocument::parse(
        wrap(std::string("X-WR-CALDESC:Caf\xe9\r\nX-NOTE:a\0b\r\n", 31) + numberedEvent(1)));
    ASSERT_TRUE(calendar.has_value());
    EXPECT_EQ(calendar->name(), "Test");
    EXPECT_EQ(uidsOf(*calendar), (std::vector<std::string>{"E1"}));
    EXPECT_EQ(calendar->problems().size(), 2u);
}

// A FIFO, a folder or a device named like a calendar is refused at once, naming it, instead of
// holding the reader until someone writes to it.
TEST_F(CalendarFileTest, OnlyARegularFileIsRead) {
    TempHome home;
    const std::string fifo = home.file("fifo.ics");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, home.path(), std::string("/dev/zero")}) {
        Foundation::Error error;
        EXPECT_FALSE(CalendarDocument::read(path, &error).has_value()) << path;
        EXPECT_TRUE(contains(error.message, path)) << error.message;
    }
    Foundation::Error error;
    EXPECT_FALSE(CalendarDocument::read(home.file("missing.ics"), &error).has_value());
    EXPECT_TRUE(contains(error.message, "missing.ics"));
}

TEST_F(CalendarFileTest, EventsWithoutUidOrStartAreLeftOutButKept) {
    std::optional<CalendarDocument> calendar = CalendarDocument::parse(wrap(
        "BEGIN:VEVENT\r\nSUMMARY:no uid\r\nDTSTART:20260101T100000\r\nEND:VEVENT\r\n" + event("")));
    ASSERT_TRUE(calendar.has_value());
    EXPECT_TRUE(calendar->events().empty());
    EXPECT_TRUE(contains(calendar->text(), "SUMMARY:no uid"));
}

} // namespace
