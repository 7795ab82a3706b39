#include "Calendar/CalendarFile.h"

#include "CalendarTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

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
        DamagedCase{"NulInside", std::string("BEGIN:VCALENDAR\r\n\0END:VCALENDAR\r\n", 34),
                    Foundation::Error::DamagedData},
        DamagedCase{"NotUtf8", wrap(event("DTSTART:20260101T100000\r\nLOCATION:\xff\xfe\r\n")),
                    Foundation::Error::DamagedData},
        DamagedCase{"NestedTooDeep", repeated("BEGIN:X-A\r\n", 9) + repeated("END:X-A\r\n", 9),
                    Foundation::Error::LimitExceeded},
        DamagedCase{"FoldedBeginCountsToo",
                    repeated("BEGIN:X-\r\n A\r\n", 9) + repeated("END:X-A\r\n", 9),
                    Foundation::Error::LimitExceeded},
        DamagedCase{"TooManyEvents",
                    wrap(repeated("BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20260101T100000\r\n"
                                  "END:VEVENT\r\n",
                                  kMaxEvents + 1)),
                    Foundation::Error::LimitExceeded},
        DamagedCase{"TooManyExcludedDates",
                    wrap(event("DTSTART:20260101T100000\r\n" +
                               repeated("EXDATE:20260102T100000\r\n", kMaxExcludedDates + 1))),
                    Foundation::Error::LimitExceeded},
        DamagedCase{"TooLarge", std::string(kMaxCalendarBytes + 1, 'x'),
                    Foundation::Error::LimitExceeded}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalendarFileTest, EventsWithoutUidOrStartAreLeftOutButKept) {
    std::optional<CalendarDocument> calendar = CalendarDocument::parse(wrap(
        "BEGIN:VEVENT\r\nSUMMARY:no uid\r\nDTSTART:20260101T100000\r\nEND:VEVENT\r\n" + event("")));
    ASSERT_TRUE(calendar.has_value());
    EXPECT_TRUE(calendar->events().empty());
    EXPECT_TRUE(contains(calendar->text(), "SUMMARY:no uid"));
}

} // namespace
