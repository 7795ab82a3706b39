#include "Sessions/Window/SRSessionsController.h"

#include "Sessions/Files/SRSavePackageAccessory.h"
#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionDelegate.h"

#include "Calendar/CalendarApp.h"
#include "FakeSessionsRoles.h"
#include "Foundation/Clock.h"
#include "Foundation/FileManager.h"
#include "Foundation/RunLoop.h"
#include "tests/platform/Foundation/TempHome.h"
#include "Utils/SRFileWatcher.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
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

    // A loaded session stored in its own session file, after the launch read the folder.
    std::shared_ptr<SRSession> addSession(const std::string& name,
                                          SRSession::OptionalDate start = std::nullopt,
                                          SRSession::OptionalDate end = std::nullopt) {
        auto session = std::make_shared<SRSession>(start, end);
        session->setDesc(name);
        return env.add(session);
    }
    // A session file an earlier run wrote, not loaded yet; its path.
    std::string storeSession(const std::string& name, SRSession::OptionalDate start = std::nullopt,
                             SRSession::OptionalDate end = std::nullopt) {
        SRSessionFiles earlier(env.defaults, env.view, nullptr);
        SRSession session(start, end);
        session.setDesc(name);
        earlier.saveSession(session);
        return session.sessionFilePath().value_or("");
    }
    // A packaged session file as the share panel writes it, with a pre-processor when asked.
    std::string writePackage(const std::string& name, const std::string& desc, bool processor) {
        SRSession session(std::nullopt, std::nullopt);
        session.setDesc(desc);
        SRSavePackageAccessory accessory;
        accessory.awakeFromNib();
        if (processor) {
            home.writeText("prepare.txt", "the pre-processor");
            session.setPreProcessor(home.file("prepare.txt"));
        }
        env.files.prepareShare(session, accessory);
        accessory.setPreprocessorOn(processor);
        env.files.sharePanelDidEnd(SRSessionFiles::kOKReturnCode, &session, accessory,
                                   home.file(name));
        EXPECT_TRUE(Foundation::FileManager::fileExists(home.file(name), false));
        return home.file(name);
    }
    // How many loaded sessions have the description and a session file that holds it.
    std::size_t imported(const std::string& desc) {
        return std::size_t(std::count_if(env.list().begin(), env.list().end(), [&](const auto& s) {
            return s->sessionDesc() == desc &&
                   FakeSessionsParts::storedDesc(s->sessionFilePath()) == desc;
        }));
    }
    std::string writeFile(const std::string& name, std::optional<std::uint32_t> type) {
        home.writeText(name, "contents");
        if (type) {
            EXPECT_TRUE(
                Foundation::FileManager::setTypeAndCreator(home.file(name), {*type, kCreator}));
        }
        return home.file(name);
    }

    TempHome home;
    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(at(0).timeIntervalSinceReferenceDate());
    std::shared_ptr<Foundation::Clock> previous;
    FakeSessionsParts env;
    SRSessionsController controller{env.roles()};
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
    env.recording.state = c.state;
    storeSession("Other");
    const std::string path = storeSession("Morning");
    // The dates are the calendar's answer to the refresh.
    env.calendar.calendar = [&c](SRSession& s) {
        if (s.sessionDesc() != "Morning")
            return;
        s.setStartDate(c.start ? std::optional(at(*c.start)) : std::nullopt);
        s.setEndDate(c.end ? std::optional(at(*c.end)) : std::nullopt);
    };

    EXPECT_TRUE(controller.openFile(path));

    EXPECT_EQ(env.recording.stopPlayThru, 1);
    // The session files were read first, and the sessions refreshed from the calendar.
    ASSERT_EQ(env.list().size(), 2u);
    EXPECT_EQ(env.calendar.refreshed.size(), 2u);
    const auto session = controller.getSessionWithPath(path);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->sessionDesc(), "Morning");
    // The table is sorted again afterwards.
    EXPECT_EQ(env.list().front(), session);
    switch (c.outcome) {
    case Outcome::RecordNow:
    case Outcome::Arm:
        ASSERT_EQ(env.recording.recorded.size(), 1u);
        EXPECT_EQ(env.recording.recorded[0].first, session);
        EXPECT_EQ(env.recording.recorded[0].second, c.outcome == Outcome::RecordNow);
        EXPECT_TRUE(env.recording.queued.empty());
        EXPECT_TRUE(env.chrome.errors.empty());
        break;
    case Outcome::Queue:
        ASSERT_EQ(env.recording.queued.size(), 1u);
        EXPECT_EQ(env.recording.queued[0], session);
        EXPECT_TRUE(env.recording.recorded.empty());
        ASSERT_EQ(env.chrome.warnings.size(), 1u);
        EXPECT_EQ(env.chrome.warnings[0].first, "Another Recording is in Progress");
        EXPECT_EQ(env.chrome.warnings[0].second, "Morning\nhas been queued for recording.");
        break;
    case Outcome::Late:
        EXPECT_TRUE(env.recording.recorded.empty());
        EXPECT_TRUE(env.recording.queued.empty());
        ASSERT_EQ(env.chrome.errors.size(), 1u);
        EXPECT_EQ(env.chrome.errors[0].first, "Unable to Record Session");
        EXPECT_EQ(env.chrome.errors[0].second, "This recording session is late.");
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
    ASSERT_EQ(env.recording.recorded.size(), 1u);
    EXPECT_FALSE(env.recording.recorded[0].second); // armed, not recording for ever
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
    EXPECT_TRUE(env.recording.recorded.empty());
    EXPECT_TRUE(env.recording.queued.empty());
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
    env.calendar.calendar = GetParam().calendar;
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
    EXPECT_EQ(env.chrome.warnings.size(), 1u);
    second->setStartDate(at(700)); // no overlap any more, then a new one
    second->setEndDate(at(760));
    controller.updateSessions();
    second->setStartDate(at(640));
    controller.updateSessions();
    EXPECT_EQ(env.chrome.warnings.size(), 2u);
}

TEST_F(SessionsControllerTest, RefusesFilesItCannotRunWithoutResorting) {
    addSession("Zulu");
    addSession("Morning");
    const std::string noCodes = writeFile("plain.txt", std::nullopt);
    const std::string unknownSession = writeFile("stray.snrl", kSessionType);

    EXPECT_FALSE(controller.openFile(home.file("missing.snrl")));
    EXPECT_FALSE(controller.openFile(noCodes));
    EXPECT_FALSE(controller.openFile(unknownSession));

    EXPECT_TRUE(env.recording.recorded.empty());
    EXPECT_TRUE(env.recording.queued.empty());
    EXPECT_EQ(env.list().front()->sessionDesc(), "Zulu");
}

TEST_F(SessionsControllerTest, FindsASessionThroughALinkToItsFile) {
    auto session = addSession("Morning");
    const std::string link = home.file("link.snrl");
    ASSERT_EQ(symlink(session->sessionFilePath()->c_str(), link.c_str()), 0);
    EXPECT_EQ(controller.getSessionWithPath(link), session);
    controller.runSessionWithPath(link);
    ASSERT_EQ(env.recording.recorded.size(), 1u);
    EXPECT_TRUE(env.recording.recorded[0].second);
    controller.runSessionWithPath(home.file("none.snrl"));
    EXPECT_EQ(env.recording.recorded.size(), 1u);
}

TEST_F(SessionsControllerTest, PackagesOpenAtOnceOrAfterTheTrustSheet) {
    addSession("Zulu");
    addSession("Alpha");
    const std::string unreadable = writeFile("broken.snps", kPackageType);
    const std::string plain = writePackage("plain.snps", "Plain", false);
    const std::string processed = writePackage("processed.snps", "Processed", true);

    EXPECT_FALSE(controller.openFile(unreadable));
    EXPECT_EQ(env.view.windowFront, 1);
    EXPECT_EQ(env.list().size(), 2u);
    EXPECT_EQ(env.list().front()->sessionDesc(), "Zulu"); // an unreadable package sorts nothing

    // Each import is a new session with a session file of its own.
    EXPECT_TRUE(controller.openFile(plain));
    EXPECT_EQ(imported("Plain"), 1u);

    EXPECT_TRUE(controller.openFile(processed));
    ASSERT_TRUE(env.view.pendingTrust);
    EXPECT_EQ(imported("Processed"), 0u); // nothing opens before the user answers
    env.view.pendingTrust(false);
    EXPECT_EQ(imported("Processed"), 0u);

    EXPECT_TRUE(controller.openFile(processed));
    env.view.pendingTrust(true);
    EXPECT_EQ(imported("Processed"), 1u);
    EXPECT_EQ(env.list().size(), 4u);
    EXPECT_EQ(env.list().front()->sessionDesc(), "Alpha");
}

TEST_F(SessionsControllerTest, TheTrustSheetImportsTheBytesTheUserSaw) {
    const std::string package = writePackage("shared.snps", "Seen", true);
    EXPECT_TRUE(controller.openFile(package));
    ASSERT_TRUE(env.view.pendingTrust);
    // Swapped while the sheet was up, for another package and then for a text.
    writePackage("shared.snps", "Swapped", true);
    env.view.pendingTrust(true);
    EXPECT_EQ(imported("Seen"), 1u);
    EXPECT_EQ(imported("Swapped"), 0u);

    EXPECT_TRUE(controller.openFile(package));
    ASSERT_TRUE(env.view.pendingTrust);
    home.writeText("shared.snps", "swapped while the sheet was up");
    env.view.pendingTrust(true);
    EXPECT_EQ(imported("Swapped"), 1u);
}

TEST_F(SessionsControllerTest, CopiesThatLostTheirCodesAreKnownByNameAndContent) {
    auto session = std::make_shared<SRSession>(std::nullopt, std::nullopt);
    session->setDesc("Copied");
    const std::string copy = home.file("Copied.snrl");
    ASSERT_TRUE(Foundation::FileManager::writeFileAtomically(copy, session->data()));
    session->setSessionFilePath(copy);
    env.list().push_back(session);
    EXPECT_TRUE(controller.openFile(copy));
    ASSERT_EQ(env.recording.recorded.size(), 1u);
    EXPECT_EQ(env.recording.recorded[0].first, session);

    // A session archive under another name, and a text under the session's name, are not.
    const std::string renamed = home.file("Copied.txt");
    ASSERT_TRUE(Foundation::FileManager::writeFileAtomically(renamed, session->data()));
    EXPECT_FALSE(controller.openFile(renamed));
    EXPECT_FALSE(controller.openFile(writeFile("text.snrl", std::nullopt)));

    const std::string mailed = writePackage("mailed.snps", "Mailed", false);
    ASSERT_TRUE(Foundation::FileManager::setTypeAndCreator(mailed, {0, 0}));
    EXPECT_TRUE(controller.openFile(mailed));
    EXPECT_EQ(imported("Mailed"), 1u);
    EXPECT_EQ(env.recording.recorded.size(), 1u);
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
    env.recording.state = GetParam().state;
    env.view.stopAndQuitAnswer = GetParam().userStops;
    EXPECT_EQ(controller.applicationShouldTerminate(), GetParam().reply);
    EXPECT_EQ(env.recording.stopAndQuitCalls, GetParam().stopAndQuitCalls);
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
    EXPECT_EQ(env.chrome.toolbarRecording, false);
    EXPECT_EQ(env.view.reloads, 1);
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
    ASSERT_EQ(env.chrome.warnings.size(), GetParam().warnings);
    for (const auto& [title, message] : env.chrome.warnings) {
        EXPECT_EQ(title, "Overlapping Sessions");
        EXPECT_EQ(message, "Two or more sessions are set to record at the same time. \n The "
                           "second one records only the part that remains once the first has "
                           "ended.");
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
    for (const auto& session : env.list())
        session->setDesc(*session->sessionDesc() + " edited");

    controller.updateSessions();

    EXPECT_EQ(env.calendar.refreshed.size(), 3u);
    // The files hold the edits of the sessions written, and the scheduled one as it was.
    EXPECT_EQ(FakeSessionsParts::storedDesc(unscheduled->sessionFilePath()), "Unscheduled edited");
    EXPECT_EQ(FakeSessionsParts::storedDesc(dateOnly->sessionFilePath()), "DateOnly edited");
    EXPECT_EQ(FakeSessionsParts::storedDesc(scheduled->sessionFilePath()), "Scheduled");
    EXPECT_EQ(env.view.reloads, 1);
}

TEST_F(SessionsControllerTest, SchedulesTheSelectedSessionAndStoresItsEvent) {
    addSession("First");
    auto second = addSession("Second");
    controller.scheduleSession({});
    controller.scheduleSession({7});
    EXPECT_TRUE(env.calendar.scheduled.empty());

    controller.scheduleSession({1});
    EXPECT_EQ(env.calendar.calendarsMade, 1);
    EXPECT_EQ(env.calendar.scheduled, std::vector<const SRSession*>{second.get()});
    // The event is stored in the scheduled session's file only.
    EXPECT_EQ(FakeSessionsParts::readBack(second->sessionFilePath())->eventID(), "EVENT");
    EXPECT_FALSE(FakeSessionsParts::readBack(env.list()[0]->sessionFilePath())->eventID());
}

TEST_F(SessionsControllerTest, UnschedulingClearsTheDatesAndWritesThroughTheRefresh) {
    auto first = addSession("First", at(60), at(120));
    auto second = addSession("Second", at(600), at(660));
    first->setEventID(std::string("E1"));
    second->setEventID(std::string("E2"));
    second->setDesc(std::string("Second edited"));

    controller.unscheduleSession({0});

    EXPECT_EQ(env.calendar.removedEvents, std::vector<std::string>{*first->sessionFilePath()});
    EXPECT_FALSE(first->startDate());
    EXPECT_FALSE(first->endDate());
    EXPECT_FALSE(first->eventID());
    EXPECT_TRUE(second->startDate());
    // The unscheduled session's file loses its dates; the scheduled one's is not written.
    const auto stored = FakeSessionsParts::readBack(first->sessionFilePath());
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->startDate());
    EXPECT_FALSE(stored->endDate());
    EXPECT_EQ(FakeSessionsParts::storedDesc(second->sessionFilePath()), "Second");
}

TEST_F(SessionsControllerTest, TheCalendarAgentIsNeededWhileASessionIsScheduled) {
    auto session = addSession("Only");
    controller.scheduleSession({0});
    EXPECT_EQ(env.calendar.agentNeeded, std::vector<bool>{true});
    controller.unscheduleSession({0});
    EXPECT_EQ(env.calendar.agentNeeded, (std::vector<bool>{true, false}));
}

TEST_F(SessionsControllerTest, LaunchReadsRefreshesSortsAndShowsTheWindow) {
    storeSession("Zulu");
    storeSession("Alpha");
    env.chrome.visibleAtQuit = true;
    env.calendar.calendarRunning = true;
    controller.finishedLoading();
    // The session files were read.
    EXPECT_EQ(env.list().size(), 2u);
    EXPECT_EQ(env.calendar.refreshed.size(), 2u);
    EXPECT_EQ(env.list().front()->sessionDesc(), "Alpha");
    EXPECT_EQ(controller.table().sortDirection(), -1);
    EXPECT_EQ(env.view.windowFront, 1);
    EXPECT_EQ(env.calendar.oldEventRemovals, 1);
}

TEST_F(SessionsControllerTest, DeleteButtonFollowsActivationAfterASecond) {
    auto& loop = Foundation::RunLoop::main();
    auto runFor = [&](double s) {
        loop.runMode(Foundation::RunLoopMode::Default, Date::now().addingTimeInterval(s));
    };
    controller.applicationMadeFrontmost();
    runFor(0.5);
    EXPECT_FALSE(env.view.deleteButtonEnabled);
    runFor(0.6);
    EXPECT_TRUE(env.view.deleteButtonEnabled);

    controller.applicationResignActive();
    EXPECT_FALSE(env.view.deleteButtonEnabled);
    controller.applicationMadeFrontmost();
    controller.applicationResignActive(); // cancels the pending enable
    runFor(2.0);
    EXPECT_FALSE(env.view.deleteButtonEnabled);
    EXPECT_TRUE(env.calendar.refreshed.empty()); // the window is hidden: no calendar refresh
}

TEST_F(SessionsControllerTest, TimedRecordingRecordsOnceBetweenTheChosenDates) {
    auto session = std::make_shared<SRSession>(std::nullopt, std::nullopt);
    controller.requestTimedRecordingWithSession(session); // cancelled
    EXPECT_TRUE(env.recording.recorded.empty());
    EXPECT_FALSE(session->startDate());

    env.chrome.defaultSession = session;
    env.chrome.dialogAnswer = std::pair(at(60), at(120));
    controller.requestTimedRecording();
    ASSERT_EQ(env.recording.recorded.size(), 1u);
    EXPECT_EQ(env.recording.recorded[0].first, session);
    EXPECT_FALSE(env.recording.recorded[0].second);
    EXPECT_EQ(session->startDate(), at(60));
    EXPECT_EQ(session->endDate(), at(120));
    EXPECT_EQ(session->sessionID(), 1000000u);
    EXPECT_TRUE(env.list().empty());          // not added to the table
    EXPECT_FALSE(session->sessionFilePath()); // nor written
}

// The watch: the calendar file watched by file notification, served on the main run loop.
class CalendarWatchTest : public SessionsControllerTest {
protected:
    void write(const std::string& text, double secondsFromStart) {
        home.writeText("cal.ics", text);
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(kStartUnix + secondsFromStart);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, home.file("cal.ics").c_str(), times, 0), 0);
    }
    // Serves the main loop, the virtual clock standing still, until the watcher has seen the
    // file's modification date of secondsFromStart (5 s of real time at most).
    bool served(double secondsFromStart) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const Date wanted = at(secondsFromStart);
        while (controller.fileWatcher()->lastChanged() != wanted &&
               std::chrono::steady_clock::now() < deadline) {
            Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default, Date::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return controller.fileWatcher()->lastChanged() == wanted;
    }
    static std::string event(const std::string& lines) {
        return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    }
};

TEST_F(CalendarWatchTest, RefreshesOnlyWhenEventsChange) {
    addSession("Morning");
    write(event("UID:A\r\nSUMMARY:one\r\nSEQUENCE:1\r\nDTSTART:20231115T090000\r\n"), -5);
    controller.startCalendarWatch(home.file("cal.ics"));
    ASSERT_TRUE(controller.fileWatcher()->isNotified());

    write(event("UID:A\r\nSUMMARY:two\r\nSEQUENCE:1\r\nDTSTART:20231115T090000\r\n"), 5);
    ASSERT_TRUE(served(5));
    EXPECT_TRUE(env.calendar.refreshed.empty()); // rewritten, but only its name changed

    write(event("UID:A\r\nSUMMARY:two\r\nSEQUENCE:2\r\nDTSTART:20231115T090000\r\n"), 15);
    ASSERT_TRUE(served(15)); // at once: no poll waited for
    EXPECT_EQ(env.calendar.refreshed.size(), 1u);

    // Moved earlier by an editor that keeps SEQUENCE.
    write(event("UID:A\r\nSUMMARY:two\r\nSEQUENCE:2\r\nDTSTART:20231115T085950\r\n"), 25);
    ASSERT_TRUE(served(25));
    EXPECT_EQ(env.calendar.refreshed.size(), 2u);
    EXPECT_EQ(env.chrome.warnings.size(), 0u);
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
    // The watcher's thread hears of the file in real time, however fast the virtual clock runs.
    ASSERT_TRUE(served(5));
    EXPECT_EQ(env.calendar.refreshed.size(), 1u);
}

} // namespace
