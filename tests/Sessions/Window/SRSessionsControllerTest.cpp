#include "Sessions/Window/SRSessionsController.h"

#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionDelegate.h"

#include "Calendar/CalendarApp.h"
#include "FakeSessionsEnvironment.h"
#include "Foundation/Clock.h"
#include "Foundation/FileManager.h"
#include "Foundation/RunLoop.h"
#include "tests/platform/Foundation/TempHome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Foundation::Date;

constexpr double kStartUnix = 1'700'000'000.0;
constexpr std::uint32_t kCreator = 0x734E6372; // 'sNcr'
constexpr std::uint32_t kSessionType = 0x734E7346;
constexpr std::uint32_t kPackageType = 0x734E7051;

Date at(double secondsFromStart) {
    return Date::fromUnixTime(kStartUnix + secondsFromStart);
}

class SessionsControllerTest : public ::testing::Test {
protected:
    void SetUp() override { previous = Foundation::setProcessClock(clock); }
    void TearDown() override { Foundation::setProcessClock(previous); }

    // A loaded session stored in its own file in the temporary home.
    std::shared_ptr<SRSession> addSession(const std::string& name,
                                          SRSession::OptionalDate start = std::nullopt,
                                          SRSession::OptionalDate end = std::nullopt) {
        auto session = std::make_shared<SRSession>(start, end);
        session->setDesc(name);
        const std::string path = writeFile(name + ".snrl", kSessionType);
        session->setSessionFilePath(path);
        env.list.push_back(session);
        return session;
    }
    std::string writeFile(const std::string& name, std::optional<std::uint32_t> type) {
        home.writeText(name, "contents");
        if (type) {
            EXPECT_TRUE(
                Foundation::FileManager::setTypeAndCreator(home.file(name), {*type, kCreator}));
        }
        return home.file(name);
    }

    static Foundation::Bytes bytes(const std::string& text) {
        return Foundation::Bytes(text.begin(), text.end());
    }

    TempHome home;
    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(at(0).timeIntervalSinceReferenceDate());
    std::shared_ptr<Foundation::Clock> previous;
    FakeEnvironment env;
    SRSessionsController controller{env};
};

// Opening a session file: what becomes of it for a recorder state and the session's dates.
enum class Outcome { RecordNow, Arm, Queue, Late };

struct OpenCase {
    const char* name;
    SRRecState state;
    std::optional<double> start, end; // seconds from the virtual now
    Outcome outcome;
};

class OpenSessionFileTest : public SessionsControllerTest,
                            public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenSessionFileTest, RecordsArmsQueuesOrRefuses) {
    const OpenCase& c = GetParam();
    env.state = c.state;
    addSession("Other");
    auto session = addSession("Morning", c.start ? std::optional(at(*c.start)) : std::nullopt,
                              c.end ? std::optional(at(*c.end)) : std::nullopt);

    EXPECT_TRUE(controller.openFile(*session->sessionFilePath()));

    EXPECT_EQ(env.stopPlayThru, 1);
    EXPECT_EQ(env.loads, 1);
    EXPECT_EQ(env.refreshed.size(), 2u); // the sessions were refreshed from the calendar first
    // The table is sorted again afterwards.
    EXPECT_EQ(env.list.front(), session);
    switch (c.outcome) {
    case Outcome::RecordNow:
    case Outcome::Arm:
        ASSERT_EQ(env.recorded.size(), 1u);
        EXPECT_EQ(env.recorded[0].first, session);
        EXPECT_EQ(env.recorded[0].second, c.outcome == Outcome::RecordNow);
        EXPECT_TRUE(env.queued.empty());
        EXPECT_TRUE(env.errors.empty());
        break;
    case Outcome::Queue:
        ASSERT_EQ(env.queued.size(), 1u);
        EXPECT_EQ(env.queued[0], session);
        EXPECT_TRUE(env.recorded.empty());
        ASSERT_EQ(env.warnings.size(), 1u);
        EXPECT_EQ(env.warnings[0].first, "Another Recording is in Progress");
        EXPECT_EQ(env.warnings[0].second, "Morning\nhas been queued for recording.");
        break;
    case Outcome::Late:
        EXPECT_TRUE(env.recorded.empty());
        EXPECT_TRUE(env.queued.empty());
        ASSERT_EQ(env.errors.size(), 1u);
        EXPECT_EQ(env.errors[0].first, "Unable to Record Session");
        EXPECT_EQ(env.errors[0].second, "This recording session is late.");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, OpenSessionFileTest,
    ::testing::Values(OpenCase{"UnscheduledRecordsAtOnce", kidl, {}, {}, Outcome::RecordNow},
                      OpenCase{"ScheduledArmsItsTimers", kidl, 60.0, 120.0, Outcome::Arm},
                      OpenCase{"EndingNowIsNotLate", kidl, -60.0, 0.0, Outcome::Arm},
                      OpenCase{"EndedASecondAgoIsLate", kidl, -60.0, -1.0, Outcome::Late},
                      OpenCase{"RecordingQueues", krec, {}, {}, Outcome::Queue},
                      OpenCase{"PausedQueues", kpas, {}, {}, Outcome::Queue},
                      OpenCase{"SavingQueues", kcon, {}, {}, Outcome::Queue},
                      OpenCase{"PendingQueuesEvenWhenLate", kpen, -60.0, -1.0, Outcome::Queue}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionsControllerTest, AnAlarmWithoutANextStartRecordsItsOccurrenceAndEnds) {
    // The calendar did not answer the refresh: the session has its event but no next start.
    auto session = addSession("Nightly");
    session->setEventID(std::string("EVENT"));
    session->setScheduledDate(at(-86400 * 3 + 30));
    session->setScheduledEndDate(at(-86400 * 3 + 30 + 600));
    session->setRecurrence(std::string("FREQ=DAILY"));
    EXPECT_TRUE(controller.openFile(*session->sessionFilePath()));
    ASSERT_EQ(env.recorded.size(), 1u);
    EXPECT_FALSE(env.recorded[0].second); // armed, not recording for ever
    EXPECT_EQ(session->startDate(), at(30));
    EXPECT_EQ(session->endDate(), at(630));
}

TEST_F(SessionsControllerTest, AnAlarmOfARuleItCannotEvaluateRecordsNothing) {
    // The refresh found the event repeating by the minute: no next start, the calendar's rule.
    auto session = addSession("Nightly");
    session->setEventID(std::string("EVENT"));
    session->setScheduledDate(at(30));
    session->setScheduledEndDate(at(40));
    session->setRecurrence(std::string("FREQ=MINUTELY;COUNT=3"));
    EXPECT_TRUE(controller.openFile(*session->sessionFilePath()));
    EXPECT_TRUE(env.recorded.empty());
    EXPECT_TRUE(env.queued.empty());
    EXPECT_FALSE(session->startDate().has_value());
}

// The session's delegate in the controller's tests: what it was told, when.
struct RunCalls : SRSessionDelegate {
    std::vector<std::pair<std::string, double>> seen;
    void startSession(SRSession&) override { seen.emplace_back("start", now()); }
    void stopSession(SRSession&) override { seen.emplace_back("stop", now()); }
    static double now() { return Date::now().timeIntervalSince(at(0)); }
};

// A run armed for 30 s to 40 s, then a refresh from the calendar: when it records.
struct RefreshCase {
    const char* name;
    std::function<void(SRSession&)> calendar;
    std::vector<std::pair<std::string, double>> seen;
};

class RefreshArmedRunTest : public SessionsControllerTest,
                            public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshArmedRunTest, TheRunFollowsWhatTheCalendarSays) {
    Foundation::RunLoop::main().setClock(clock);
    auto session = addSession("Morning", at(30), at(40));
    session->setEventID(std::string("EVENT"));
    session->setScheduledDate(at(30));
    session->setScheduledEndDate(at(40));
    RunCalls calls;
    session->runWithDelegate(&calls, false);
    env.calendar = GetParam().calendar;
    controller.updateSessions();
    Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default, at(100));
    Foundation::RunLoop::main().setClock(nullptr);
    EXPECT_EQ(calls.seen, GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(
    Refreshes, RefreshArmedRunTest,
    ::testing::Values(RefreshCase{"MovedLater",
                                  [](SRSession& s) {
                                      s.setStartDate(at(50));
                                      s.setEndDate(at(60));
                                  },
                                  {{"start", 50}, {"stop", 60}}},
                      // The fetch failed: the session's own schedule holds the armed dates.
                      RefreshCase{"NoAnswer",
                                  [](SRSession& s) { s.setStartDate(std::nullopt); },
                                  {{"start", 30}, {"stop", 40}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionsControllerTest, AnOverlapIsToldOnceAcrossRefreshes) {
    addSession("A", at(600), at(660));
    auto second = addSession("B", at(630), at(690));
    controller.updateSessions();
    controller.updateSessions();
    EXPECT_EQ(env.warnings.size(), 1u);
    second->setStartDate(at(700)); // no overlap any more, then a new one
    second->setEndDate(at(760));
    controller.updateSessions();
    second->setStartDate(at(640));
    controller.updateSessions();
    EXPECT_EQ(env.warnings.size(), 2u);
}

TEST_F(SessionsControllerTest, RefusesFilesItCannotRunWithoutResorting) {
    addSession("Zulu");
    addSession("Morning");
    const std::string noCodes = writeFile("plain.txt", std::nullopt);
    const std::string unknownSession = writeFile("stray.snrl", kSessionType);

    EXPECT_FALSE(controller.openFile(home.file("missing.snrl")));
    EXPECT_FALSE(controller.openFile(noCodes));
    EXPECT_FALSE(controller.openFile(unknownSession));

    EXPECT_TRUE(env.recorded.empty());
    EXPECT_TRUE(env.queued.empty());
    EXPECT_EQ(env.list.front()->sessionDesc(), "Zulu");
}

TEST_F(SessionsControllerTest, FindsASessionThroughALinkToItsFile) {
    auto session = addSession("Morning");
    const std::string link = home.file("link.snrl");
    ASSERT_EQ(symlink(session->sessionFilePath()->c_str(), link.c_str()), 0);
    EXPECT_EQ(controller.getSessionWithPath(link), session);
    controller.runSessionWithPath(link);
    ASSERT_EQ(env.recorded.size(), 1u);
    EXPECT_TRUE(env.recorded[0].second);
    controller.runSessionWithPath(home.file("none.snrl"));
    EXPECT_EQ(env.recorded.size(), 1u);
}

TEST_F(SessionsControllerTest, PackagesOpenAtOnceOrAfterTheTrustSheet) {
    addSession("Zulu");
    addSession("Alpha");
    const std::string package = writeFile("shared.snps", kPackageType);

    env.packageProcessors = std::nullopt;
    EXPECT_FALSE(controller.openFile(package));
    EXPECT_EQ(env.windowFront, 1);
    EXPECT_EQ(env.list.front()->sessionDesc(), "Zulu"); // an unreadable package sorts nothing

    env.packageProcessors = false;
    EXPECT_TRUE(controller.openFile(package));
    EXPECT_EQ(env.openedPackages, std::vector<Foundation::Bytes>{bytes("contents")});

    env.packageProcessors = true;
    EXPECT_TRUE(controller.openFile(package));
    ASSERT_TRUE(env.pendingTrust);
    EXPECT_EQ(env.openedPackages.size(), 1u); // nothing opens before the user answers
    env.pendingTrust(false);
    EXPECT_EQ(env.openedPackages.size(), 1u);

    EXPECT_TRUE(controller.openFile(package));
    env.pendingTrust(true);
    EXPECT_EQ(env.openedPackages.size(), 2u);
    EXPECT_EQ(env.list.front()->sessionDesc(), "Alpha");
}

TEST_F(SessionsControllerTest, TheTrustSheetImportsTheBytesTheUserSaw) {
    const std::string package = writeFile("shared.snps", kPackageType);
    env.packageProcessors = true;
    EXPECT_TRUE(controller.openFile(package));
    ASSERT_TRUE(env.pendingTrust);
    home.writeText("shared.snps", "swapped while the sheet was up");
    env.pendingTrust(true);
    EXPECT_EQ(env.openedPackages, std::vector<Foundation::Bytes>{bytes("contents")});
}

TEST_F(SessionsControllerTest, CopiesThatLostTheirCodesAreKnownByNameAndContent) {
    auto session = std::make_shared<SRSession>(std::nullopt, std::nullopt);
    session->setDesc("Copied");
    const std::string copy = home.file("Copied.snrl");
    ASSERT_TRUE(Foundation::FileManager::writeFileAtomically(copy, session->data()));
    session->setSessionFilePath(copy);
    env.list.push_back(session);
    EXPECT_TRUE(controller.openFile(copy));
    ASSERT_EQ(env.recorded.size(), 1u);
    EXPECT_EQ(env.recorded[0].first, session);

    // A session archive under another name, and a text under the session's name, are not.
    const std::string renamed = home.file("Copied.txt");
    ASSERT_TRUE(Foundation::FileManager::writeFileAtomically(renamed, session->data()));
    EXPECT_FALSE(controller.openFile(renamed));
    EXPECT_FALSE(controller.openFile(writeFile("text.snrl", std::nullopt)));

    env.packageProcessors = false;
    EXPECT_TRUE(controller.openFile(writeFile("mailed.snps", std::nullopt)));
    EXPECT_EQ(env.openedPackages.size(), 1u);
    EXPECT_EQ(env.recorded.size(), 1u);
}

// Quitting: only a running recording asks, and the answer is never "now" while it runs.
struct TerminateCase {
    const char* name;
    SRRecState state;
    bool userStops;
    int reply;
    int stopAndQuitCalls;
};

class TerminateTest : public SessionsControllerTest,
                      public ::testing::WithParamInterface<TerminateCase> {};

TEST_P(TerminateTest, AnswersByTheRecorderState) {
    env.state = GetParam().state;
    env.stopAndQuitAnswer = GetParam().userStops;
    EXPECT_EQ(controller.applicationShouldTerminate(), GetParam().reply);
    EXPECT_EQ(env.stopAndQuitCalls, GetParam().stopAndQuitCalls);
}

INSTANTIATE_TEST_SUITE_P(
    States, TerminateTest,
    ::testing::Values(TerminateCase{"Idle", kidl, true, SRSessionsController::kTerminateNow, 0},
                      TerminateCase{"Pending", kpen, true, SRSessionsController::kTerminateNow, 0},
                      TerminateCase{"Paused", kpas, true, SRSessionsController::kTerminateNow, 0},
                      TerminateCase{"Saving", kcon, true, SRSessionsController::kTerminateNow, 0},
                      TerminateCase{"RecordingCancelled", krec, false,
                                    SRSessionsController::kTerminateCancel, 0},
                      TerminateCase{"RecordingStopAndQuit", krec, true,
                                    SRSessionsController::kTerminateCancel, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionsControllerTest, RecordingNotificationsFollowTheRecorder) {
    controller.recordingStarted();
    EXPECT_TRUE(controller.recordingAudio());
    controller.recordingEnded();
    EXPECT_FALSE(controller.recordingAudio());
    EXPECT_EQ(env.toolbarRecording, false);
    EXPECT_EQ(env.reloads, 1);
}

// Sessions given as (start, end) in minutes from now; how many overlap warnings they give.
struct OverlapCase {
    const char* name;
    std::vector<std::pair<std::optional<double>, std::optional<double>>> sessions;
    std::size_t warnings;
};

class OverlapTest : public SessionsControllerTest,
                    public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlapTest, WarnsOncePerOverlappingNeighbours) {
    int n = 0;
    for (const auto& [start, end] : GetParam().sessions) {
        // Appended: GCC 12 at -O3 falsely warns (-Wrestrict) on "S" + a temporary string.
        addSession(std::string("S").append(std::to_string(n++)),
                   start ? std::optional(at(*start * 60)) : std::nullopt,
                   end ? std::optional(at(*end * 60)) : std::nullopt);
    }
    controller.checkForOverlappingSessions();
    ASSERT_EQ(env.warnings.size(), GetParam().warnings);
    for (const auto& [title, message] : env.warnings) {
        EXPECT_EQ(title, "Overlapping Sessions");
        EXPECT_EQ(message, "Two ore more sessions are set to record at the same time. \n The "
                           "second one will be ignored.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, OverlapTest,
    ::testing::Values(OverlapCase{"HalfHourOverlap", {{600, 660}, {630, 690}}, 1},
                      OverlapCase{"BackToBack", {{600, 660}, {660, 720}}, 0},
                      OverlapCase{"ListedOutOfOrder", {{630, 690}, {600, 660}}, 1},
                      OverlapCase{"OnlyLastTwoOverlap", {{480, 540}, {600, 660}, {630, 690}}, 1},
                      OverlapCase{"UnscheduledIgnored", {{600, 660}, {{}, {}}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionsControllerTest, RefreshWritesOnlySessionsNotScheduledInTheCalendar) {
    auto unscheduled = addSession("Unscheduled");
    auto scheduled = addSession("Scheduled", at(60), at(120));
    scheduled->setEventID(std::string("EVENT"));
    auto dateOnly = addSession("DateOnly", at(600), at(660));

    controller.updateSessions();

    EXPECT_EQ(env.refreshed.size(), 3u);
    EXPECT_EQ(env.saved, (std::vector<const SRSession*>{unscheduled.get(), dateOnly.get()}));
    EXPECT_EQ(env.reloads, 1);
}

TEST_F(SessionsControllerTest, SchedulesTheSelectedSessionAndStoresItsEvent) {
    addSession("First");
    auto second = addSession("Second");
    controller.scheduleSession({});
    controller.scheduleSession({7});
    EXPECT_TRUE(env.scheduled.empty());

    controller.scheduleSession({1});
    EXPECT_EQ(env.calendarsMade, 1);
    EXPECT_EQ(env.scheduled, std::vector<const SRSession*>{second.get()});
    EXPECT_EQ(env.saved, std::vector<const SRSession*>{second.get()});
}

TEST_F(SessionsControllerTest, UnschedulingClearsTheDatesAndWritesThroughTheRefresh) {
    auto first = addSession("First", at(60), at(120));
    auto second = addSession("Second", at(600), at(660));
    first->setEventID(std::string("E1"));
    second->setEventID(std::string("E2"));

    controller.unscheduleSession({0});

    EXPECT_EQ(env.removedEvents, std::vector<std::string>{*first->sessionFilePath()});
    EXPECT_FALSE(first->startDate());
    EXPECT_FALSE(first->endDate());
    EXPECT_FALSE(first->eventID());
    EXPECT_TRUE(second->startDate());
    EXPECT_EQ(env.saved, std::vector<const SRSession*>{first.get()});
}

TEST_F(SessionsControllerTest, TheCalendarAgentIsNeededWhileASessionIsScheduled) {
    auto session = addSession("Only");
    controller.scheduleSession({0});
    EXPECT_EQ(env.agentNeeded, std::vector<bool>{true});
    controller.unscheduleSession({0});
    EXPECT_EQ(env.agentNeeded, (std::vector<bool>{true, false}));
}

TEST_F(SessionsControllerTest, LaunchReadsRefreshesSortsAndShowsTheWindow) {
    addSession("Zulu");
    addSession("Alpha");
    env.visibleAtQuit = true;
    env.calendarRunning = true;
    controller.finishedLoading();
    EXPECT_EQ(env.loads, 1);
    EXPECT_EQ(env.refreshed.size(), 2u);
    EXPECT_EQ(env.list.front()->sessionDesc(), "Alpha");
    EXPECT_EQ(controller.table().sortDirection(), -1);
    EXPECT_EQ(env.windowFront, 1);
    EXPECT_EQ(env.oldEventRemovals, 1);
}

TEST_F(SessionsControllerTest, DeleteButtonFollowsActivationAfterASecond) {
    auto& loop = Foundation::RunLoop::main();
    auto runFor = [&](double s) {
        loop.runMode(Foundation::RunLoopMode::Default, Date::now().addingTimeInterval(s));
    };
    controller.applicationMadeFrontmost();
    runFor(0.5);
    EXPECT_FALSE(env.deleteButtonEnabled);
    runFor(0.6);
    EXPECT_TRUE(env.deleteButtonEnabled);

    controller.applicationResignActive();
    EXPECT_FALSE(env.deleteButtonEnabled);
    controller.applicationMadeFrontmost();
    controller.applicationResignActive(); // cancels the pending enable
    runFor(2.0);
    EXPECT_FALSE(env.deleteButtonEnabled);
    EXPECT_TRUE(env.refreshed.empty()); // the window is hidden: no calendar refresh
}

TEST_F(SessionsControllerTest, TimedRecordingRecordsOnceBetweenTheChosenDates) {
    auto session = std::make_shared<SRSession>(std::nullopt, std::nullopt);
    controller.requestTimedRecordingWithSession(session); // cancelled
    EXPECT_TRUE(env.recorded.empty());
    EXPECT_FALSE(session->startDate());

    env.defaultSession = session;
    env.dialogAnswer = std::pair(at(60), at(120));
    controller.requestTimedRecording();
    ASSERT_EQ(env.recorded.size(), 1u);
    EXPECT_EQ(env.recorded[0].first, session);
    EXPECT_FALSE(env.recorded[0].second);
    EXPECT_EQ(session->startDate(), at(60));
    EXPECT_EQ(session->endDate(), at(120));
    EXPECT_EQ(session->sessionID(), 1000000u);
    EXPECT_TRUE(env.list.empty()); // not added to the table
}

// The watch: the calendar file polled on the main run loop under the virtual clock.
class CalendarWatchTest : public SessionsControllerTest {
protected:
    void write(const std::string& text, double secondsFromStart) {
        home.writeText("cal.ics", text);
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(kStartUnix + secondsFromStart);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, home.file("cal.ics").c_str(), times, 0), 0);
    }
    void runFor(double seconds) {
        Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default,
                                            Date::now().addingTimeInterval(seconds));
    }
};

TEST_F(CalendarWatchTest, RefreshesOnlyWhenEventsChange) {
    addSession("Morning");
    write("UID:A\r\nSUMMARY:one\r\nSEQUENCE:1\r\n", -5);
    controller.startCalendarWatch(home.file("cal.ics"));

    write("UID:A\r\nSUMMARY:two\r\nSEQUENCE:1\r\n", 5);
    runFor(10.5);
    EXPECT_TRUE(env.refreshed.empty()); // rewritten, but the event kept its SEQUENCE

    write("UID:A\r\nSUMMARY:two\r\nSEQUENCE:2\r\n", 15);
    runFor(4.0);
    EXPECT_TRUE(env.refreshed.empty()); // not polled yet
    runFor(6.5);
    EXPECT_EQ(env.refreshed.size(), 1u);
    EXPECT_EQ(env.warnings.size(), 0u);
}

TEST_F(CalendarWatchTest, WatchesTheFileTheCalendarApplicationWrites) {
    addSession("Morning");
    controller.startCalendarWatch(SRSessionsController::calendarPath());
    Calendars::CalendarApp calendar(Calendars::kSessionsCalendarName,
                                    Calendars::CalendarApp::Script::Served);
    ASSERT_EQ(SRSessionsController::calendarPath(), calendar.calendarPath());

    Calendars::CalendarDocument document(Calendars::kSessionsCalendarName);
    Calendars::CalendarEvent event;
    event.summary = "Morning";
    event.start = at(3600);
    document.addEvent(event);
    ASSERT_TRUE(document.write(calendar.calendarPath()));
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(kStartUnix + 5);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, calendar.calendarPath().c_str(), times, 0), 0);
    runFor(10.5);
    EXPECT_EQ(env.refreshed.size(), 1u);
}

} // namespace
