#include "Calendar/CalendarApp.h"

#include "AppleScript/CompiledScripts.h"
#include "AppleScript/ScriptErrors.h"
#include "Calendar/CalendarAlarms.h"
#include "Carbon/LaunchServices.h"
#include "Foundation/FileManager.h"

#include "CalendarTestSupport.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

using namespace Calendars;
using caltest::local;
using D = NSAppleEventDescriptor;

D args(std::initializer_list<D> items) {
    D list = D::listDescriptor();
    for (const D& item : items) {
        list.insertDescriptor(item, 0);
    }
    return list;
}

D text(const std::string& s) {
    return D::descriptorWithString(s);
}

D dateText(Foundation::Date date) {
    return text(Foundation::Calendar::format(date, kDateTextFormat));
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CalendarAppTest : public ::testing::Test {
protected:
    std::optional<D> call(const std::string& handler, const D& arguments,
                          Foundation::Dictionary* errors = nullptr) {
        ScriptErrorInfo ignored;
        std::unique_ptr<NSAppleScript> script =
            NSAppleScript::compiledScriptNamed(kScriptName, nullptr);
        EXPECT_TRUE(script);
        return script ? script->callHandler(handler, arguments, errors ? errors : ignored.get())
                      : std::nullopt;
    }
    std::string calendarText() {
        return home.readText("data/Calendars/" + std::string(kSessionsCalendarName) + ".ics");
    }
    std::optional<CalendarEvent> onlyEvent() {
        std::optional<CalendarDocument> calendar = CalendarDocument::read(app.calendarPath());
        if (!calendar || calendar->events().size() != 1) {
            ADD_FAILURE() << "expected one event";
            return std::nullopt;
        }
        return calendar->events().front();
    }
    std::string session = "/home/u/Sonarel Pro/Sessions/Sonarel_1A.snrl";

    caltest::ScopedTimeZone zone{"Europe/Berlin"};
    caltest::ScopedVirtualClock clock{local(2026, 3, 28, 14, 20, 5)};
    TempHome home;
    CalendarApp app;
};

TEST_F(CalendarAppTest, TheCalendarLivesInTheDataFolderAndIsMadeEmptyOnce) {
    EXPECT_EQ(app.calendarPath(), home.file("data/Calendars/Sonarel Pro Recording Sessions.ics"));
    ASSERT_TRUE(call("createsonarelcalendar", args({})));
    std::string first = calendarText();
    EXPECT_TRUE(contains(first, "X-WR-CALNAME:Sonarel Pro Recording Sessions"));
    EXPECT_FALSE(contains(first, "BEGIN:VEVENT"));
    call("makenewevent", args({text("t"), text("s"), text(session)}));
    ASSERT_TRUE(call("createsonarelcalendar", args({})));
    EXPECT_TRUE(contains(calendarText(), "BEGIN:VEVENT")); // not emptied again
}

TEST_F(CalendarAppTest, TheUserMovesRepeatsAndThinsOutAnEvent) {
    ASSERT_TRUE(call("makenewevent", args({text("t"), text("Show"), text(session)})));
    const std::string uid = onlyEvent()->uid;
    const Foundation::Date start = local(2026, 4, 1, 7, 30);
    std::optional<D> reply =
        call("changeevent", args({text(uid), dateText(start), dateText(local(2026, 4, 1, 8)),
                                  text("FREQ=WEEKLY;BYDAY=MO,WE")}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->descriptorAtIndex(1)->stringValue(), uid);
    ASSERT_TRUE(call("removeoccurrence", args({text(uid), dateText(local(2026, 4, 6, 7, 30))})));
    std::optional<CalendarEvent> e = onlyEvent();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->start, start);
    EXPECT_EQ(e->end, local(2026, 4, 1, 8));
    EXPECT_EQ(e->recurrence, "FREQ=WEEKLY;BYDAY=MO,WE");
    EXPECT_EQ(e->excludedDates, std::vector<Foundation::Date>{local(2026, 4, 6, 7, 30)});
    EXPECT_EQ(e->alarms.at(0).path, session); // the alarm still opens the session

    ScriptErrorInfo errors;
    EXPECT_FALSE(call("changeevent",
                      args({text(uid), dateText(start), dateText(local(2026, 3, 1)), text("")}),
                      errors.get())); // ends before it starts
    EXPECT_FALSE(call("changeevent",
                      args({text(uid), dateText(start), dateText(start), text("NOT A RULE")})));
    EXPECT_FALSE(call("removeoccurrence", args({text("nobody"), dateText(start)}), errors.get()));
    EXPECT_EQ(errors.status(), -1728);
    EXPECT_EQ(onlyEvent()->start, start);
}

TEST_F(CalendarAppTest, NewEventStartsAtTheNextHourWithAnAlarmThatOpensTheFile) {
    std::optional<D> reply =
        call("makenewevent", args({text("IMA 4:1"), text("Show"), text(session)}));
    ASSERT_TRUE(reply);
    // The seven items of an event, then its start's zone, the zone's definition when only
    // the file has one, and the start on that zone's clock: none of them for a floating start.
    ASSERT_EQ(reply->numberOfItems(), 10u);
    EXPECT_EQ(reply->descriptorAtIndex(8)->stringValue(), "");
    EXPECT_EQ(reply->descriptorAtIndex(9)->stringValue(), "");
    EXPECT_EQ(reply->descriptorAtIndex(10)->numberOfItems(), 0u);
    std::optional<CalendarEvent> e = onlyEvent();
    ASSERT_TRUE(e);
    EXPECT_EQ(reply->descriptorAtIndex(1)->stringValue(), e->uid);
    EXPECT_EQ(e->start, local(2026, 3, 28, 15, 0));
    EXPECT_EQ(e->end, local(2026, 3, 28, 16, 0));
    EXPECT_EQ(e->summary, "Show");
    EXPECT_EQ(e->description, "IMA 4:1");
    ASSERT_EQ(e->alarms.size(), 1u);
    EXPECT_EQ(e->alarms[0], (OpenFileAlarm{-kAlarmLead, session}));
    // Item 2 is the start as {year, month, day, seconds since local midnight}.
    D start = *reply->descriptorAtIndex(2);
    EXPECT_EQ(start, args({D::descriptorWithInt32(2026), D::descriptorWithInt32(3),
                           D::descriptorWithInt32(28), D::descriptorWithInt32(15 * 3600)}));
    EXPECT_EQ(reply->descriptorAtIndex(5)->stringValue(), session);
    EXPECT_EQ(reply->descriptorAtIndex(6)->stringValue(), "Show");
    std::string textOnDisk = calendarText();
    EXPECT_TRUE(
        contains(textOnDisk, "ATTACH:file:///home/u/Sonarel%20Pro/Sessions/Sonarel_1A.snrl"));
    EXPECT_TRUE(contains(textOnDisk, "TRIGGER:-PT30S"));
}

TEST_F(CalendarAppTest, EventWithItsOwnScheduleKeepsDatesRuleAndExcludedDates) {
    std::optional<D> reply = call(
        "makeneweventextra",
        args({text("44.100 kHz"), text("Show"), text(session), dateText(local(2026, 3, 25, 10)),
              dateText(local(2026, 3, 25, 11)), args({dateText(local(2026, 4, 1, 10))}),
              text("FREQ=WEEKLY;INTERVAL=1;BYDAY=WE")}));
    ASSERT_TRUE(reply);
    std::optional<CalendarEvent> e = onlyEvent();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->start, local(2026, 3, 25, 10));
    EXPECT_EQ(e->end, local(2026, 3, 25, 11));
    EXPECT_EQ(e->excludedDates, std::vector<Foundation::Date>{local(2026, 4, 1, 10)});
    EXPECT_EQ(e->recurrence, "FREQ=WEEKLY;BYDAY=WE");
    EXPECT_EQ(reply->descriptorAtIndex(4)->stringValue(), "FREQ=WEEKLY;BYDAY=WE");
    EXPECT_EQ(reply->descriptorAtIndex(7)->numberOfItems(), 1u);
}

// A start typed inside the spring change (02:00 to 03:00 on 2026-03-29 in Berlin) records at
// the instant after the gap, yet the file keeps the time typed, so the next days repeat 02:25.
TEST_F(CalendarAppTest, AStartTypedInADaylightSavingGapKeepsItsWallClockTime) {
    const std::string typed = "Sunday, March 29, 2026 02:25:40 AM";
    const std::string end = "Sunday, March 29, 2026 04:00:00 AM";
    const Foundation::Date instant = Foundation::Date::fromUnixTime(1774747540); // 01:25:40Z
    for (const char* handler : {"makeneweventextra", "changeevent"}) {
        SCOPED_TRACE(handler);
        std::remove(app.calendarPath().c_str());
        if (std::string(handler) == "changeevent") {
            ASSERT_TRUE(call("makenewevent", args({text("t"), text("Show"), text(session)})));
            ASSERT_TRUE(call(handler, args({text(onlyEvent()->uid), text(typed), text(end),
                                            text("FREQ=DAILY")})));
        } else {
            ASSERT_TRUE(call(handler, args({text("t"), text("Show"), text(session), text(typed),
                                            text(end), args({}), text("FREQ=DAILY")})));
        }
        EXPECT_TRUE(contains(calendarText(), "DTSTART:20260329T022540")) << calendarText();
        std::optional<CalendarEvent> e = onlyEvent();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->start, instant);
        EXPECT_EQ(occurrencesBetween(*e, instant, local(2026, 3, 31), 10),
                  (std::vector<Foundation::Date>{local(2026, 3, 30, 2, 25, 40)}));
    }
}

struct RefusedExtra {
    const char* name;
    std::string start, end, excluded, rule;
};

class RefusedExtraTest : public CalendarAppTest,
                         public ::testing::WithParamInterface<RefusedExtra> {};

TEST_P(RefusedExtraTest, FailsWithAnErrorAndWritesNothing) {
    const RefusedExtra& c = GetParam();
    ScriptErrorInfo errors;
    EXPECT_FALSE(call("makeneweventextra",
                      args({text("t"), text("s"), text(session), text(c.start), text(c.end),
                            args({text(c.excluded)}), text(c.rule)}),
                      errors.get()));
    EXPECT_EQ(errors.status(), -50);
    EXPECT_FALSE(Foundation::FileManager::fileExists(app.calendarPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedExtraTest,
    ::testing::Values(RefusedExtra{"UnreadableStart", "tomorrow",
                                   "Wednesday, March 25, 2026 11:00:00 AM",
                                   "Wednesday, April 01, 2026 10:00:00 AM", ""},
                      RefusedExtra{"EndBeforeStart", "Wednesday, March 25, 2026 11:00:00 AM",
                                   "Wednesday, March 25, 2026 10:00:00 AM",
                                   "Wednesday, April 01, 2026 10:00:00 AM", ""},
                      RefusedExtra{"UnreadableExcludedDate",
                                   "Wednesday, March 25, 2026 10:00:00 AM",
                                   "Wednesday, March 25, 2026 11:00:00 AM", "soon", ""},
                      RefusedExtra{"RuleWithoutFrequency", "Wednesday, March 25, 2026 10:00:00 AM",
                                   "Wednesday, March 25, 2026 11:00:00 AM",
                                   "Wednesday, April 01, 2026 10:00:00 AM", "INTERVAL=2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalendarAppTest, EventsAreFoundUpdatedAndRemovedByTheFileTheirAlarmOpens) {
    std::string url = LaunchServices::fileURLFromPath(session);
    call("makenewevent", args({text("t"), text("one"), text(session)}));
    call("makenewevent", args({text("t"), text("other"), text("/elsewhere.snrl")}));
    std::optional<D> found = call("geteventdescriptionswithpath", args({text(url)}));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->numberOfItems(), 1u);
    std::string uid = *found->descriptorAtIndex(1)->descriptorAtIndex(1)->stringValue();
    EXPECT_EQ(call("getuidwithpath", args({text(session)}))->descriptorAtIndex(1)->stringValue(),
              uid);

    std::optional<D> updated =
        call("updateeventswithpath", args({text(url), text("Renamed"), text("MP3")}));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->int32Value(), 1);
    std::optional<CalendarEvent> e = CalendarDocument::read(app.calendarPath())->event(uid);
    EXPECT_EQ(e->summary, "Renamed");
    EXPECT_EQ(e->description, "MP3");
    EXPECT_EQ(e->sequence, 1);
    ASSERT_TRUE(call("updateeventwithuid", args({text(uid), text("Again"), text("MP3")})));
    EXPECT_EQ(CalendarDocument::read(app.calendarPath())->event(uid)->sequence, 2);

    ASSERT_TRUE(call("removeeventswithpath", args({text(url)})));
    std::optional<D> none = call("geteventdescriptionswithpath", args({text(url)}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->numberOfItems(), 0u);
    EXPECT_EQ(CalendarDocument::read(app.calendarPath())->events().size(), 1u);
}

TEST_F(CalendarAppTest, AMissingUidIsAnError) {
    for (const char* handler : {"geteventdescriptionwithuid", "removeeventwithuid"}) {
        ScriptErrorInfo errors;
        EXPECT_FALSE(call(handler, args({text("nope")}), errors.get())) << handler;
        EXPECT_EQ(errors.status(), -1728) << handler;
    }
    ScriptErrorInfo errors;
    EXPECT_FALSE(
        call("updateeventwithuid", args({text("nope"), text("a"), text("b")}), errors.get()));
    EXPECT_EQ(errors.status(), -1728);
}

struct OldCase {
    const char* name;
    double hoursFromNow; // of the first start
    double length;
    const char* rule;
    bool removed;
};

class RemoveOldTest : public CalendarAppTest, public ::testing::WithParamInterface<OldCase> {};

TEST_P(RemoveOldTest, RemovesOnlyEventsWhoseLastOccurrenceEndedLongEnoughAgo) {
    const OldCase& c = GetParam();
    CalendarDocument calendar(kSessionsCalendarName);
    CalendarEvent e;
    e.summary = "x";
    e.start = Foundation::Date::now().addingTimeInterval(c.hoursFromNow * 3600);
    e.end = e.start.addingTimeInterval(c.length);
    e.recurrence = c.rule;
    e.alarms = {{-300, session}};
    calendar.addEvent(e);
    ASSERT_TRUE(calendar.write(app.calendarPath()));
    ASSERT_TRUE(call("removeoldevents", args({D::descriptorWithInt32(1)})));
    EXPECT_EQ(CalendarDocument::read(app.calendarPath())->events().empty(), c.removed);
}

// The clock stands at 2026-03-28 14:20:05; the argument is one day.
INSTANTIATE_TEST_SUITE_P(
    Events, RemoveOldTest,
    ::testing::Values(OldCase{"EndedTwoDaysAgo", -49, 3600, "", true},
                      OldCase{"EndedHoursAgo", -20, 3600, "", false},
                      OldCase{"RepeatsForEver", -24 * 400, 3600, "FREQ=DAILY", false},
                      OldCase{"CountUsedUp", -24 * 27, 3600, "FREQ=DAILY;COUNT=5", true},
                      OldCase{"UntilStillAhead", -24 * 27, 3600, "FREQ=WEEKLY;UNTIL=20260430",
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalendarAppTest, ADamagedCalendarFileFailsEveryHandlerAndIsLeftAlone) {
    home.writeText("data/Calendars/Sonarel Pro Recording Sessions.ics", "BEGIN:VCALENDAR\r\n\xff");
    for (const char* handler : {"createsonarelcalendar", "makenewevent"}) {
        ScriptErrorInfo errors;
        EXPECT_FALSE(call(handler, args({text("t"), text("s"), text(session)}), errors.get()));
        EXPECT_EQ(errors.status(), -36);
    }
    EXPECT_EQ(calendarText(), "BEGIN:VCALENDAR\r\n\xff");
}

// The own calendar cut short, or replaced by a FIFO: every handler fails at once with a
// message naming the file and the cause, and the file is left as it is.
TEST_F(CalendarAppTest, AnOwnCalendarCutShortOrNotAFileIsToldAndLeftAlone) {
    const std::string path = calendarFilePath(kSessionsCalendarName);
    CalendarDocument calendar(kSessionsCalendarName);
    CalendarEvent e;
    e.uid = "E1";
    e.start = Foundation::Date::now();
    calendar.addEvent(e);
    const std::string whole = calendar.text();
    const std::string cut = whole.substr(0, whole.find("UID:E1"));
    home.writeText("data/Calendars/" + std::string(kSessionsCalendarName) + ".ics", cut);
    ScriptErrorInfo errors;
    EXPECT_FALSE(call("geteventdescriptionswithpath", args({text(session)}), errors.get()));
    EXPECT_EQ(errors.status(), -36);
    EXPECT_NE(errors.message()->find(path + " is cut short"), std::string::npos);
    EXPECT_FALSE(call("makenewevent", args({text("t"), text("s"), text(session)})));
    EXPECT_EQ(calendarText(), cut);

    std::remove(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    for (const char* handler : {"createsonarelcalendar", "geteventdescriptionswithpath"}) {
        ScriptErrorInfo fifoErrors;
        EXPECT_FALSE(call(handler, args({text(session)}), fifoErrors.get()));
        EXPECT_EQ(fifoErrors.status(), -36);
        EXPECT_NE(fifoErrors.message()->find("not a regular file"), std::string::npos);
    }
}

TEST_F(CalendarAppTest, RunningStateReadinessAndABrokenApplication) {
    auto listed = [] {
        for (const auto& a : LaunchServices::runningApplications()) {
            if (a.name == kApplicationName) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(app.isRunning());
    app.setNotReadyForChecks(2);
    EXPECT_EQ(call("checkready", args({D::descriptorWithInt32(6)}))->booleanValue(), false);
    EXPECT_TRUE(app.isRunning()); // telling the application started it
    EXPECT_TRUE(listed());
    EXPECT_EQ(call("checkready", args({D::descriptorWithInt32(1)}))->booleanValue(), false);
    EXPECT_EQ(call("checkready", args({D::descriptorWithInt32(1)}))->booleanValue(), true);
    app.quit();
    EXPECT_FALSE(listed());
    app.setBroken(true);
    ScriptErrorInfo errors;
    EXPECT_FALSE(call("launchical", args({}), errors.get()));
    EXPECT_EQ(errors.status(), procNotFound);
    EXPECT_FALSE(app.isRunning());
}

} // namespace
