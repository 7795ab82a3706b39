// Running a session: immediate starts, the lead-in of a pre-processor, scheduled runs and
// cancelling, on the main run loop driven by a virtual clock.
#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionDelegate.h"

#include "Foundation/RunLoop.h"
#include "Utils/SRAppServices.h"

#include "tests/platform/Carbon/TestDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const auto* const gDesktop = ::testing::AddGlobalTestEnvironment(new TestDesktop);

using Foundation::Date;
using Foundation::RunLoop;
using Foundation::RunLoopMode;

struct Calls : SRSessionDelegate {
    std::vector<std::pair<std::string, double>> seen; // call and the clock's time
    void startSession(SRSession&) override { seen.emplace_back("start", now()); }
    void stopSession(SRSession& s) override {
        seen.emplace_back(s.busy() ? "stop busy" : "stop", now());
    }
    static double now() { return RunLoop::main().now().timeIntervalSinceReferenceDate(); }
};

class SessionRun : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().setClock(clock);
        session.setPreProcessTime(60);
        std::string script = TestDesktop::root + "/pre.aiff";
        std::ofstream(script) << "FORM";
        preProcessor = script;
    }
    void TearDown() override {
        session.cancelSession();
        RunLoop::main().setClock(nullptr);
    }
    void runFor(double seconds, RunLoopMode mode = RunLoopMode::Default) {
        RunLoop::main().runMode(mode, RunLoop::main().now().addingTimeInterval(seconds));
    }
    Date at(double seconds) const { return Date(kStart + seconds); }

    static constexpr double kStart = 1000.0;
    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(kStart);
    SRSession session;
    Calls calls;
    std::string preProcessor;
};

TEST_F(SessionRun, NowWithoutPreProcessorStartsBeforeReturning) {
    session.runWithDelegate(&calls, true);
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_EQ(calls.seen[0], (std::pair<std::string, double>{"start", kStart}));
    EXPECT_TRUE(session.busy());
}

TEST_F(SessionRun, NotNowWithoutStartDateBehavesLikeNow) {
    session.runWithDelegate(&calls, false);
    EXPECT_EQ(calls.seen.size(), 1u);
}

TEST_F(SessionRun, NowWithPreProcessorOpensItThenStartsAfterTheLead) {
    session.setPreProcessor(preProcessor);
    session.setPreProcessorApp(std::string("sonarel-player"));
    session.runWithDelegate(&calls, true);
    EXPECT_TRUE(calls.seen.empty());
    runFor(1);
    EXPECT_EQ(session.preProcAppLaunched(),
              std::optional<std::string>("com.apple.QuickTime Player"));
    EXPECT_TRUE(calls.seen.empty());
    runFor(120);
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_EQ(calls.seen[0], (std::pair<std::string, double>{"start", kStart + 60}));
}

TEST_F(SessionRun, FailedPreProcessorLeavesNoLaunchedApplication) {
    session.setPreProcessor(std::string("no such script"));
    session.runWithDelegate(&calls, true);
    runFor(1);
    EXPECT_EQ(session.preProcAppLaunched(), std::nullopt);
}

TEST_F(SessionRun, ScheduledRunFiresPreProcessStartAndEndInOrder) {
    session.setPreProcessor(preProcessor);
    session.setStartDate(at(30));
    session.setEndDate(at(90));
    session.runWithDelegate(&calls, false);
    EXPECT_EQ(session.preProcessDate(), at(-30)) << "start minus the lead";
    runFor(1, RunLoopMode::ModalPanel); // the scheduled timers serve modal panels too
    EXPECT_TRUE(session.preProcAppLaunched().has_value()) << "a lead longer than the wait";
    runFor(200, RunLoopMode::EventTracking);
    ASSERT_EQ(calls.seen.size(), 2u);
    EXPECT_EQ(calls.seen[0], (std::pair<std::string, double>{"start", kStart + 30}));
    EXPECT_EQ(calls.seen[1], (std::pair<std::string, double>{"stop", kStart + 90}))
        << "busy is cleared before the delegate hears of the end";
}

TEST_F(SessionRun, ImmediatePreProcessTimerServesTheDefaultModeOnly) {
    session.setPreProcessor(preProcessor);
    session.runWithDelegate(&calls, true);
    runFor(1, RunLoopMode::ModalPanel);
    EXPECT_FALSE(session.preProcAppLaunched().has_value());
    runFor(1);
    EXPECT_TRUE(session.preProcAppLaunched().has_value());
}

TEST_F(SessionRun, CancelDropsPendingTimers) {
    session.setStartDate(at(10));
    session.setEndDate(at(20));
    session.runWithDelegate(&calls, false);
    runFor(15);
    ASSERT_EQ(calls.seen.size(), 1u);
    session.cancelSession();
    runFor(100);
    EXPECT_EQ(calls.seen.size(), 1u) << "the end timer was dropped";
    EXPECT_TRUE(session.busy()) << "busy is the controller's to clear";
}

TEST_F(SessionRun, RunningAgainCancelsTheEarlierRunsEndTimer) {
    session.setStartDate(at(10));
    session.setEndDate(at(20));
    session.runWithDelegate(&calls, false);
    runFor(15);
    session.setStartDate(std::nullopt);
    session.runWithDelegate(&calls, true);
    runFor(100);
    ASSERT_EQ(calls.seen.size(), 2u);
    EXPECT_EQ(calls.seen[1].first, "start") << "no stop from the old run's end date";
}

// What the run tells the user.
class ToldServices : public SRAppServices {
public:
    ToldServices() { SRAppServices::setShared(this); }
    ~ToldServices() override { SRAppServices::setShared(nullptr); }
    void logError(const std::string& title, const std::string& message) override {
        told.push_back("error " + title + ": " + message);
    }
    void logWarning(const std::string& title, const std::string& message) override {
        told.push_back("warning " + title + ": " + message);
    }
    void showLog() override {}
    std::vector<std::string> told;
};

// A scheduled run armed for 30 s to 40 s whose event the calendar moves at a time of the wait
// (seconds from arming; negative: while it records); what the delegate then hears, and when.
struct MoveCase {
    const char* name;
    double movedAt;
    std::optional<double> start, end; // the new dates, seconds from arming
    std::vector<std::pair<std::string, double>> seen;
    std::vector<std::string> told;
};

class SessionMove : public SessionRun, public ::testing::WithParamInterface<MoveCase> {};

constexpr double kDay = 86400.0;

TEST_P(SessionMove, TheArmedRunFollowsTheNewDates) {
    const MoveCase& c = GetParam();
    ToldServices services;
    session.setDesc("Morning");
    session.setStartDate(at(30));
    session.setEndDate(at(40));
    session.runWithDelegate(&calls, false);
    runFor(c.movedAt);
    session.setStartDate(c.start ? std::optional(at(*c.start)) : std::nullopt);
    session.setEndDate(c.end ? std::optional(at(*c.end)) : std::nullopt);
    session.followSchedule();
    session.followSchedule(); // a second refresh with the same dates changes nothing
    runFor(2 * kDay);
    std::vector<std::pair<std::string, double>> expected;
    for (const auto& [call, offset] : c.seen) {
        expected.emplace_back(call, kStart + offset);
    }
    EXPECT_EQ(calls.seen, expected);
    EXPECT_EQ(services.told, c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, SessionMove,
    ::testing::Values(
        MoveCase{"Unchanged", 5, 30.0, 40.0, {{"start", 30}, {"stop", 40}}, {}},
        MoveCase{"Later", 5, 50.0, 60.0, {{"start", 50}, {"stop", 60}}, {}},
        MoveCase{"Earlier", 5, 15.0, 25.0, {{"start", 15}, {"stop", 25}}, {}},
        MoveCase{"OnlyTheEndLater", 5, 30.0, 70.0, {{"start", 30}, {"stop", 70}}, {}},
        MoveCase{"ToTomorrow",
                 5,
                 30.0 + kDay,
                 40.0 + kDay,
                 {{"start", 30 + kDay}, {"stop", 40 + kDay}},
                 {}},
        MoveCase{"StartIntoThePast",
                 20,
                 -40.0,
                 35.0,
                 {{"start", 20}, {"stop", 35}},
                 {"warning Recording Started Late: Morning\nThe first 60 s of the scheduled "
                  "recording were not recorded."}},
        MoveCase{"EndIntoThePast",
                 20,
                 -40.0,
                 -10.0,
                 {{"stop", 20}},
                 {"error Unable to Record Session: This recording session is late."}},
        MoveCase{"NoLongerScheduled", 20, {}, {}, {{"stop", 20}}, {}},
        MoveCase{"RecordingRunsLonger", 35, 30.0, 90.0, {{"start", 30}, {"stop", 90}}, {}},
        MoveCase{"RecordingEndsNow", 35, 30.0, 33.0, {{"start", 30}, {"stop", 35}}, {}},
        MoveCase{"RecordingKeepsItsEndWhenTheRuleMovesOn",
                 35,
                 30.0 + kDay,
                 40.0 + kDay,
                 {{"start", 30}, {"stop", 40}},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionRun, ALateStartTellsWhatWasNotRecorded) {
    ToldServices services;
    session.setDesc("Morning");
    session.setStartDate(at(-60));
    session.setEndDate(at(600));
    session.runWithDelegate(&calls, false);
    runFor(1);
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_EQ(calls.seen[0], (std::pair<std::string, double>{"start", kStart}));
    EXPECT_EQ(services.told,
              std::vector<std::string>{"warning Recording Started Late: Morning\nThe first 60 s of "
                                       "the scheduled recording were not recorded."});
}

TEST_F(SessionRun, ARunWhoseTimeHasPassedIsToldLateAndNeverStarts) {
    // It waited behind another recording of the same time.
    ToldServices services;
    session.setStartDate(at(-20));
    session.setEndDate(at(-10));
    session.runWithDelegate(&calls, false);
    EXPECT_TRUE(calls.seen.empty());
    runFor(100);
    EXPECT_EQ(calls.seen, (std::vector<std::pair<std::string, double>>{{"stop", kStart}}));
    EXPECT_EQ(services.told, std::vector<std::string>{"error Unable to Record Session: This "
                                                      "recording session is late."});
}

TEST_F(SessionRun, ARunStartedNowIgnoresItsCalendarDates) {
    session.setStartDate(at(30));
    session.setEndDate(at(40));
    session.runWithDelegate(&calls, true);
    session.setStartDate(at(50));
    session.followSchedule();
    runFor(100);
    EXPECT_EQ(calls.seen, (std::vector<std::pair<std::string, double>>{{"start", kStart}}));
}

TEST_F(SessionRun, AMovedRunDoesNotOpenItsPreProcessorTwice) {
    session.setPreProcessor(preProcessor);
    session.setStartDate(at(30));
    session.setEndDate(at(40));
    session.runWithDelegate(&calls, false);
    runFor(1); // opened: the lead is longer than the wait
    ASSERT_TRUE(session.preProcAppLaunched().has_value());
    session.setPreProcessor(std::string("no such script")); // a second opening would clear it
    session.setStartDate(at(50));
    session.setEndDate(at(60));
    session.followSchedule();
    runFor(100);
    EXPECT_TRUE(session.preProcAppLaunched().has_value());
    EXPECT_EQ(calls.seen.size(), 2u);
}

TEST_F(SessionRun, DatesAndDuration) {
    session.setStartDate(at(0));
    EXPECT_EQ(session.duration(), 0.0);
    session.setEndDate(at(3600));
    EXPECT_EQ(session.duration(), 3600.0);
    SRSession none;
    EXPECT_EQ(none.preProcessDate(), std::nullopt);
}

TEST_F(SessionRun, ProcessorOpensAsFileThenAsURL) {
    EXPECT_EQ(SRSession::runProcessor(std::string(""), std::nullopt), std::nullopt);
    EXPECT_EQ(SRSession::runProcessor(preProcessor, std::string("sonarel-player")),
              std::optional<std::string>("com.apple.QuickTime Player"));
    EXPECT_TRUE(SRSession::runProcessor(std::string("http://example.org/"), std::nullopt));
}

} // namespace
