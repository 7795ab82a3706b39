// The bridge against the real calendar program: the recorder's compiled script tells the
// program over its script socket, and the program keeps the calendar file.
#include "Sessions/Calendar/SRiCalCommands.h"

#include "AppleScript/CompiledScripts.h"
#include "Calendar/CalendarApp.h"
#include "Calendar/CalendarScripting.h"
#include "Foundation/Calendar.h"

#include "tests/platform/Calendar/CalendarTestSupport.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using D = NSAppleEventDescriptor;
using Calendars::CalendarDocument;
using Calendars::CalendarEvent;

class CalendarProgramTest : public ::testing::Test {
protected:
    CalendarProgramTest() {
        setenv("XDG_RUNTIME_DIR", home.file("run").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        mkdir(home.file("run").c_str(), 0700);
        Calendars::installCalendarScript();
        session.setSessionFilePath(home.file("Sessions/Sonarel_1.snrl"));
        session.setDesc("Evening News");
    }
    ~CalendarProgramTest() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        AppleScriptRegistry::unregisterScript("icalscripts");
        unsetenv("XDG_RUNTIME_DIR");
    }
    void startProgram() {
        char* argv[] = {const_cast<char*>(CALENDAR_PROGRAM_PATH), nullptr};
        ASSERT_EQ(posix_spawn(&pid, CALENDAR_PROGRAM_PATH, nullptr, nullptr, argv, environ), 0);
        for (int i = 0; i < 600 && !bridge.iCalIsReady(1); ++i) {
            // Poll until the program is ready (bounded).
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(bridge.iCalIsReady(1)) << "the calendar program did not answer in 30 s";
    }
    std::vector<CalendarEvent> events() {
        std::optional<CalendarDocument> c =
            CalendarDocument::read(Calendars::calendarFilePath(Calendars::kSessionsCalendarName));
        return c ? c->events() : std::vector<CalendarEvent>{};
    }
    std::optional<D> call(const std::string& handler, std::initializer_list<D> items) {
        D args = D::listDescriptor();
        for (const D& item : items) {
            args.insertDescriptor(item, 0);
        }
        auto script = NSAppleScript::compiledScriptNamed("icalscripts", nullptr);
        return script ? script->callHandler(handler, args, nullptr) : std::nullopt;
    }
    static D text(Foundation::Date date) {
        return D::descriptorWithString(
            Foundation::Calendar::format(date, Calendars::kDateTextFormat));
    }

    caltest::ScopedTimeZone zone{"Europe/Berlin"};
    TempHome home;
    pid_t pid = 0;
    SRiCalCommands bridge;
    SRSession session;
};

TEST_F(CalendarProgramTest, NotReadyAtOnceWhileTheProgramDoesNotRun) {
    Foundation::Date before = Foundation::Date::now();
    EXPECT_FALSE(bridge.iCalIsReady(6));
    EXPECT_LT(Foundation::Date::now().timeIntervalSince(before), 5.0);
}

TEST_F(CalendarProgramTest, ScheduledEventsLiveInTheProgramsCalendarAndComeBackEdited) {
    startProgram();
    bridge.createSonarelCalendar();
    bridge.scheduleSession(session);
    std::vector<CalendarEvent> e = events();
    ASSERT_EQ(e.size(), 1u);
    ASSERT_TRUE(session.eventID());
    EXPECT_EQ(*session.eventID(), e[0].uid);
    EXPECT_EQ(e[0].summary, "Evening News");
    EXPECT_EQ(e[0].alarms.at(0).path, *session.sessionFilePath());

    // The user moves the event to tomorrow 07:00-07:30, repeating daily.
    Foundation::Date now = Foundation::Date::now();
    Foundation::DateComponents c = Foundation::Calendar::localComponents(now);
    c.day += 1;
    c.hour = 7;
    c.minute = c.second = 0;
    c.fraction = 0;
    Foundation::Date start = *Foundation::Calendar::dateFromLocalComponents(c);
    ASSERT_TRUE(call("changeevent", {D::descriptorWithString(e[0].uid), text(start),
                                     text(start.addingTimeInterval(1800)),
                                     D::descriptorWithString("FREQ=DAILY")}));
    bridge.updateSessionFromiCal(&session);
    EXPECT_EQ(session.startDate(), start);
    EXPECT_EQ(session.endDate(), start.addingTimeInterval(1800));
    EXPECT_EQ(session.recurrence(), std::optional<std::string>("FREQ=DAILY"));

    bridge.removeEventsWithPath(*session.sessionFilePath());
    EXPECT_TRUE(events().empty());
}

} // namespace
