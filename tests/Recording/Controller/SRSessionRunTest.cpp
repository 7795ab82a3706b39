// Running a session: immediate starts, the lead-in of a pre-processor, scheduled runs and
// cancelling, on the main run loop driven by a virtual clock.
#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionDelegate.h"

#include "Foundation/RunLoop.h"

#include "TestDesktop.h"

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
