#include "Sessions/Calendar/SRiCalCommands.h"

#include "Calendar/CalendarApp.h"
#include "Utils/SRAppServices.h"
#include "Foundation/FileManager.h"
#include "Foundation/RunLoop.h"
#include "Utils/SRAppServices.h"

#include "tests/platform/Calendar/CalendarTestSupport.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

namespace {

using D = NSAppleEventDescriptor;
using Calendars::CalendarDocument;
using Calendars::CalendarEvent;
using caltest::local;

D list(std::initializer_list<D> items) {
    D l = D::listDescriptor();
    for (const D& item : items) {
        l.insertDescriptor(item, 0);
    }
    return l;
}

D ints(std::initializer_list<int> values) {
    D l = D::listDescriptor();
    for (int v : values) {
        l.insertDescriptor(D::descriptorWithInt32(v), 0);
    }
    return l;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct DateListCase {
    const char* name;
    std::optional<D> list;
    std::optional<std::string> expected; // local "%Y-%m-%d %H:%M:%S"
};

class DateListTest : public ::testing::TestWithParam<DateListCase> {};

TEST_P(DateListTest, ReadsAsLocalDateOrNone) {
    caltest::ScopedTimeZone zone("Europe/Berlin");
    std::optional<Foundation::Date> date = SRiCalCommands::dateFromOurASDateList(GetParam().list);
    if (!GetParam().expected) {
        EXPECT_FALSE(date.has_value());
    } else {
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(Foundation::Calendar::format(*date, "%Y-%m-%d %H:%M:%S"), *GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DateListTest,
    ::testing::Values(DateListCase{"SecondsWithinTheMinuteKept", ints({2026, 3, 15, 125}),
                                   "2026-03-15 00:02:05"},
                      DateListCase{"Afternoon", ints({2026, 7, 1, 14 * 3600 + 30 * 60 + 59}),
                                   "2026-07-01 14:30:59"},
                      DateListCase{"ThreeItems", ints({2026, 3, 15}), std::nullopt},
                      DateListCase{"FiveItems", ints({2026, 3, 15, 0, 0}), std::nullopt},
                      DateListCase{"Missing", std::nullopt, std::nullopt},
                      DateListCase{"MonthOutOfRange", ints({2026, 13, 1, 0}), std::nullopt},
                      DateListCase{"SecondsBeyondTheDay", ints({2026, 3, 1, 86400}), std::nullopt},
                      DateListCase{
                          "TextItems",
                          list({D::descriptorWithString("2026"), D::descriptorWithString("3"),
                                D::descriptorWithString("1"), D::descriptorWithString("0")}),
                          std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventListReaderTest, MissingItemsReadAsNoneAndBadExcludedDatesAreSkipped) {
    caltest::ScopedTimeZone zone("Europe/Berlin");
    D event =
        list({D::descriptorWithString("U1"), ints({2026, 3, 1, 36000}), ints({2026}),
              D::descriptorWithString(""), D::descriptorWithString("/a.snrl"),
              D::descriptorWithString("Show"),
              list({ints({2026, 3, 8, 36000}), ints({1, 2, 3}), ints({2026, 3, 15, 36000})})});
    EXPECT_EQ(SRiCalCommands::getUID(event), "U1");
    EXPECT_EQ(SRiCalCommands::getStartDate(event), local(2026, 3, 1, 10));
    EXPECT_FALSE(SRiCalCommands::getEndDate(event).has_value());
    EXPECT_EQ(SRiCalCommands::getAlarmFile(event), "/a.snrl");
    EXPECT_EQ(SRiCalCommands::getExcludedDates(event),
              (SRiCalCommands::DateList{local(2026, 3, 8, 10), local(2026, 3, 15, 10)}));
    D shortEvent = list({D::descriptorWithString("U1")});
    EXPECT_FALSE(SRiCalCommands::getDescription(shortEvent).has_value());
    EXPECT_TRUE(SRiCalCommands::getExcludedDates(shortEvent).empty());
    EXPECT_FALSE(SRiCalCommands::getUID(std::nullopt).has_value());
}

// A panel that counts how often it was shown and otherwise acts as the windowless one.
class CountingPanel : public SRiCalWaitingPanel {
public:
    void runModal(const std::string&, const std::string& message, const std::string& image,
                  Foundation::Date deadline) override {
        ++shown;
        lastMessage = message + " / " + image;
        Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::ModalPanel, deadline);
    }
    void close() override {
        ++closed;
        Foundation::RunLoop::main().stop();
    }
    int shown = 0, closed = 0;
    std::string lastMessage;
};

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() {
        bridge.setWaitingPanel(panel);
        session.setSessionFilePath(home.file("Sessions/Sonarel_1A.snrl"));
        session.setDesc("Morning Show");
    }
    std::string calendarText() {
        return home.readText("data/Calendars/Sonarel Pro Recording Sessions.ics");
    }
    std::vector<CalendarEvent> events() {
        std::optional<CalendarDocument> c = CalendarDocument::read(app.calendarPath());
        return c ? c->events() : std::vector<CalendarEvent>{};
    }
    // The user changes the session's event in the calendar application.
    void editEvent(const std::function<void(CalendarEvent&)>& edit) {
        std::optional<CalendarDocument> c = CalendarDocument::read(app.calendarPath());
        ASSERT_TRUE(c);
        CalendarEvent e = c->events().at(0);
        edit(e);
        ASSERT_TRUE(c->replaceEvent(e));
        ASSERT_TRUE(c->write(app.calendarPath()));
    }

    caltest::ScopedTimeZone zone{"Europe/Berlin"};
    caltest::ScopedVirtualClock clock{local(2026, 3, 28, 14, 20)};
    TempHome home;
    Calendars::CalendarApp app;
    std::shared_ptr<CountingPanel> panel = std::make_shared<CountingPanel>();
    SRiCalCommands bridge;
    SRSession session;
};

TEST_F(BridgeTest, SchedulingWritesAnEventThatOpensTheSessionFile) {
    bridge.createSonarelCalendar();
    bridge.scheduleSession(session);
    std::vector<CalendarEvent> e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(session.enabled());
    EXPECT_EQ(session.eventID(), e[0].uid);
    EXPECT_EQ(session.startDate(), local(2026, 3, 28, 15));
    EXPECT_EQ(session.endDate(), local(2026, 3, 28, 16));
    EXPECT_FALSE(session.recurrence().has_value());
    EXPECT_EQ(e[0].summary, "Morning Show");
    EXPECT_EQ(e[0].description, SRiCalCommands::formatTitle(session));
    EXPECT_TRUE(contains(e[0].description, " 44.100 kHz, stereo, 16 bit"));
    EXPECT_EQ(e[0].alarms.at(0).path, *session.sessionFilePath());
    EXPECT_EQ(app.frontCount(), 1u);
    EXPECT_EQ(panel->shown, 0);
}

TEST_F(BridgeTest, ASessionWithItsOwnScheduleIsSentWithItsDatesAndRule) {
    session.setScheduledDate(local(2026, 3, 25, 10));
    session.setScheduledEndDate(local(2026, 3, 25, 11));
    session.setRecurrence(":FREQ=WEEKLY;INTERVAL=1;BYDAY=WE");
    session.setExcludedDates(
        std::make_shared<SRSession::DateList>(SRSession::DateList{local(2026, 4, 1, 10)}));
    bridge.scheduleSession(session);
    std::vector<CalendarEvent> e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].start, local(2026, 3, 25, 10));
    EXPECT_EQ(e[0].recurrence, "FREQ=WEEKLY;BYDAY=WE");
    EXPECT_EQ(e[0].excludedDates, SRSession::DateList{local(2026, 4, 1, 10)});
    EXPECT_EQ(e[0].description, session.getSettingsString());
    EXPECT_EQ(session.eventID(), e[0].uid);
    EXPECT_EQ(session.startDate(), local(2026, 3, 25, 10));
    EXPECT_EQ(app.frontCount(), 0u);
}

TEST_F(BridgeTest, EditingTheSessionRetitlesItsEventsAndUnschedulingRemovesThem) {
    bridge.scheduleSession(session);
    session.setDesc("Evening Show");
    bridge.updateiCalWithSession(session);
    std::vector<CalendarEvent> e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].summary, "Evening Show");
    EXPECT_EQ(e[0].sequence, 1);
    EXPECT_TRUE(contains(calendarText(), "SEQUENCE:1\r\n"));
    EXPECT_EQ(bridge.getUIDWithPath(*session.sessionFilePath()), e[0].uid);
    bridge.unscheduleSession(session);
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(session.enabled());
}

TEST_F(BridgeTest, UnschedulingATildePathRemovesItsEvents) {
    std::string file = home.file("Sonarel_2.snrl");
    bridge.makeNewEventWithTitle("t", "s", file);
    bridge.removeEventsWithPath("~/Sonarel_2.snrl");
    EXPECT_TRUE(events().empty());
}

TEST_F(BridgeTest, NoPathFetchesNothingAndCallsNoHandler) {
    EXPECT_FALSE(bridge.getEventsWithPath(std::nullopt).has_value());
    EXPECT_FALSE(bridge.getEventWithUID(std::nullopt).has_value());
    EXPECT_EQ(app.checkCount(), 0u);
    EXPECT_FALSE(app.isRunning());
}

TEST_F(BridgeTest, RefreshTakesTheNextOccurrenceOfTheEventAsTheUserLeftIt) {
    bridge.scheduleSession(session);
    editEvent([](CalendarEvent& e) {
        e.summary = "Renamed in the calendar";
        e.start = local(2026, 3, 4, 9, 30); // a Wednesday
        e.end = local(2026, 3, 4, 10, 15);
        e.recurrence = "FREQ=WEEKLY;BYDAY=WE";
        e.excludedDates = {local(2026, 4, 1, 9, 30)};
    });
    bridge.updateSessionFromiCal(&session);
    EXPECT_EQ(session.scheduledDate(), local(2026, 3, 4, 9, 30));
    EXPECT_EQ(session.scheduledEndDate(), local(2026, 3, 4, 10, 15));
    EXPECT_EQ(session.startDate(), local(2026, 4, 8, 9, 30)); // 1 April is excluded
    EXPECT_EQ(session.endDate(), local(2026, 4, 8, 10, 15));
    EXPECT_EQ(session.recurrence(), "FREQ=WEEKLY;BYDAY=WE");
    EXPECT_EQ(session.sessionDesc(), "Renamed in the calendar");
    ASSERT_TRUE(session.excludedDates());
    EXPECT_EQ(*session.excludedDates(), SRSession::DateList{local(2026, 4, 1, 9, 30)});
}

TEST_F(BridgeTest, TheEarliestNextOccurrenceOfSeveralEventsWins) {
    std::string file = *session.sessionFilePath();
    bridge.makeNewEventWithTitle("t", "later", file, local(2026, 4, 10, 8), local(2026, 4, 10, 9),
                                 nullptr, std::nullopt);
    std::optional<D> early = bridge.makeNewEventWithTitle(
        "t", "sooner", file, local(2026, 4, 2, 8), local(2026, 4, 2, 8, 30), nullptr, std::nullopt);
    session.setEventID("old");
    bridge.updateSessionFromiCal(&session);
    EXPECT_EQ(session.startDate(), local(2026, 4, 2, 8));
    EXPECT_EQ(session.endDate(), local(2026, 4, 2, 8, 30));
    EXPECT_EQ(session.eventID(), SRiCalCommands::getUID(early));
    EXPECT_EQ(session.sessionDesc(), "sooner");
    EXPECT_EQ(session.scheduledDate(), local(2026, 4, 2, 8)); // the last event with a start
}

TEST_F(BridgeTest, ScheduleIsClearedWhenTheEventsAreGoneOrLongPast) {
    bridge.scheduleSession(session);
    editEvent([](CalendarEvent& e) {
        e.start = local(2026, 3, 27, 14, 19);
        e.end = local(2026, 3, 27, 15);
    });
    bridge.updateSessionFromiCal(&session); // a day and a minute ago, no rule
    EXPECT_FALSE(session.startDate().has_value());
    EXPECT_FALSE(session.scheduledDate().has_value());
    EXPECT_TRUE(session.eventID().has_value());

    editEvent([](CalendarEvent& e) { e.start = local(2026, 3, 28, 2); });
    bridge.updateSessionFromiCal(&session); // hours ago: kept
    EXPECT_EQ(session.startDate(), local(2026, 3, 28, 2));

    bridge.removeEventsWithPath(*session.sessionFilePath());
    bridge.updateSessionFromiCal(&session);
    EXPECT_FALSE(session.startDate().has_value());
    EXPECT_FALSE(session.endDate().has_value());
    EXPECT_FALSE(session.eventID().has_value());
    bridge.updateSessionFromiCal(nullptr); // nothing to do
}

// Keeps the warnings logged to the error log.
class WarningServices : public SRConsoleAppServices {
public:
    WarningServices() { SRAppServices::setShared(this); }
    ~WarningServices() override { SRAppServices::setShared(nullptr); }
    void logWarning(const std::string& title, const std::string& message) override {
        warnings.push_back(title + ": " + message);
    }
    std::vector<std::string> warnings;
};

// The own calendar cut short: the sessions are not shown unscheduled without a word; the error
// log says, once over every refresh, which file and why.
TEST_F(BridgeTest, AnOwnCalendarCutShortIsToldOnceInTheErrorLog) {
    bridge.scheduleSession(session);
    const std::string whole = calendarText();
    home.writeText("data/Calendars/Sonarel Pro Recording Sessions.ics",
                   whole.substr(0, whole.find("BEGIN:VALARM")));
    WarningServices services;
    ::testing::internal::CaptureStderr();
    bridge.updateSessionFromiCal(&session);
    bridge.updateSessionFromiCal(&session);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_TRUE(contains(services.warnings[0], "Calendar Not Readable: "));
    EXPECT_TRUE(contains(services.warnings[0], app.calendarPath() + " is cut short"))
        << services.warnings[0];
}

TEST_F(BridgeTest, AFailingFetchClearsTheStartOnlyAndDumpsTheErrors) {
    bridge.scheduleSession(session);
    std::optional<std::string> uid = session.eventID();
    Foundation::Date end = *session.endDate();
    AppleScriptHost::setMode(AppleScriptHost::Mode::Failing);
    ::testing::internal::CaptureStderr();
    bridge.updateSessionFromiCal(&session);
    std::string console = ::testing::internal::GetCapturedStderr();
    AppleScriptHost::setMode(AppleScriptHost::Mode::Ready);
    EXPECT_TRUE(contains(console, "Dump Errors:"));
    EXPECT_FALSE(session.startDate().has_value());
    EXPECT_EQ(session.endDate(), end);
    EXPECT_EQ(session.eventID(), uid);
}

TEST_F(BridgeTest, AnEventMovedToTomorrowTakesItsNewStart) {
    bridge.scheduleSession(session);
    editEvent([](CalendarEvent& e) {
        e.start = local(2026, 3, 28, 14, 21);
        e.end = local(2026, 3, 28, 14, 31);
    });
    bridge.updateSessionFromiCal(&session);
    ASSERT_EQ(session.startDate(), local(2026, 3, 28, 14, 21));
    editEvent([](CalendarEvent& e) {
        e.start = local(2026, 3, 29, 14, 21);
        e.end = local(2026, 3, 29, 14, 31);
    });
    bridge.updateSessionFromiCal(&session);
    EXPECT_EQ(session.startDate(), local(2026, 3, 29, 14, 21));
    EXPECT_EQ(session.endDate(), local(2026, 3, 29, 14, 31));
}

// What the bridge tells the error log.
class ToldErrors : public SRAppServices {
public:
    ToldErrors() { SRAppServices::setShared(this); }
    ~ToldErrors() override { SRAppServices::setShared(nullptr); }
    void logError(const std::string& title, const std::string& message) override {
        told.push_back(title + ": " + message);
    }
    void showLog() override {}
    std::vector<std::string> told;
};

struct UnsupportedCase {
    const char* name;
    const char* rule;
};

class UnsupportedRuleTest : public BridgeTest,
                            public ::testing::WithParamInterface<UnsupportedCase> {};

TEST_P(UnsupportedRuleTest, IsToldOnceAndLeavesTheSessionUnscheduled) {
    ToldErrors errors;
    bridge.scheduleSession(session);
    editEvent([](CalendarEvent& e) {
        e.start = local(2026, 3, 28, 14, 30);
        e.end = local(2026, 3, 28, 14, 40);
        e.recurrence = "FREQ=DAILY";
    });
    bridge.updateSessionFromiCal(&session);
    ASSERT_EQ(session.recurrence(), "FREQ=DAILY");
    const std::string rule = GetParam().rule;
    editEvent([&](CalendarEvent& e) { e.recurrence = rule; });
    EXPECT_FALSE(SRiCalCommands::canEvaluateRule(rule));
    bridge.updateSessionFromiCal(&session);
    bridge.updateSessionFromiCal(&session);
    EXPECT_FALSE(session.startDate().has_value());
    EXPECT_EQ(session.recurrence(), rule) << "the older rule is not kept to be applied later";
    EXPECT_TRUE(session.eventID().has_value());
    ASSERT_EQ(errors.told.size(), 1u);
    EXPECT_EQ(errors.told[0], "Unsupported Repeat Rule: Morning Show (event " + *session.eventID() +
                                  "): unsupported repeat rule " + rule +
                                  ". The session is not scheduled.");
    editEvent([](CalendarEvent& e) { e.recurrence = "FREQ=WEEKLY"; });
    bridge.updateSessionFromiCal(&session);
    EXPECT_EQ(session.startDate(), local(2026, 3, 28, 14, 30)) << "a rule it reads schedules again";
    EXPECT_EQ(errors.told.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rules, UnsupportedRuleTest,
                         ::testing::Values(UnsupportedCase{"Minutely", "FREQ=MINUTELY;COUNT=3"},
                                           UnsupportedCase{"Hourly", "FREQ=HOURLY"},
                                           UnsupportedCase{"Secondly",
                                                           "FREQ=SECONDLY;INTERVAL=10"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RuleSupportTest, TheFourFrequenciesAndNoRuleAreEvaluated) {
    for (const char* rule : {"FREQ=DAILY", "FREQ=WEEKLY;BYDAY=MO,WE", "FREQ=MONTHLY;BYMONTHDAY=3",
                             "FREQ=YEARLY;COUNT=2", ""}) {
        EXPECT_TRUE(SRiCalCommands::canEvaluateRule(std::string(rule))) << rule;
    }
    EXPECT_TRUE(SRiCalCommands::canEvaluateRule(std::nullopt));
    EXPECT_FALSE(SRiCalCommands::canEvaluateRule(std::string("FREQ=DAILY;INTERVAL=99999999999")));
}

TEST_F(BridgeTest, AnEndedRuleLeavesTheCalendarsRuleNotTheOlderOne) {
    bridge.scheduleSession(session);
    editEvent([](CalendarEvent& e) {
        e.start = local(2026, 3, 20, 10);
        e.end = local(2026, 3, 20, 11);
        e.recurrence = "FREQ=DAILY";
    });
    bridge.updateSessionFromiCal(&session);
    ASSERT_EQ(session.startDate(), local(2026, 3, 29, 10));
    editEvent([](CalendarEvent& e) { e.recurrence = "FREQ=DAILY;COUNT=3"; });
    bridge.updateSessionFromiCal(&session);
    EXPECT_FALSE(session.startDate().has_value());
    EXPECT_EQ(session.recurrence(), "FREQ=DAILY;COUNT=3");
}

TEST_F(BridgeTest, ASlowCalendarIsWaitedForBehindThePanel) {
    app.setNotReadyForChecks(4);
    std::optional<D> events = bridge.getEventsWithPath(session.sessionFilePath());
    ASSERT_TRUE(events.has_value());
    EXPECT_EQ(panel->shown, 1);
    EXPECT_EQ(panel->closed, 1);
    EXPECT_EQ(panel->lastMessage, "This should take just a moment / ical_64x64");
    EXPECT_EQ(Foundation::RunLoop::main().nextFireDate(), Foundation::Date::distantFuture());
}

TEST_F(BridgeTest, ACalendarThatNeverAnswersEndsTheWaitAndTheCallFails) {
    app.setBroken(true);
    Foundation::Date before = Foundation::Date::now();
    ::testing::internal::CaptureStderr();
    bridge.scheduleSession(session);
    std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(Foundation::Date::now().timeIntervalSince(before), SRiCalCommands::kReadyWaitLimit);
    EXPECT_TRUE(contains(console, "Application isn't running"));
    EXPECT_TRUE(session.enabled());
    EXPECT_FALSE(session.eventID().has_value());
    EXPECT_FALSE(session.startDate().has_value());
    EXPECT_EQ(Foundation::RunLoop::main().nextFireDate(), Foundation::Date::distantFuture());
}

TEST(DateTextTest, DatesAreSentInTheScriptsForm) {
    caltest::ScopedTimeZone zone("America/New_York");
    EXPECT_EQ(SRiCalCommands::dateText(local(2026, 3, 8, 14, 5, 9)),
              "Sunday, March 08, 2026 02:05:09 PM");
    EXPECT_EQ(SRiCalCommands::fileURLText("/a b/Sonarel_1.snrl"), "file:///a%20b/Sonarel_1.snrl");
}

} // namespace
