// The recording states: requests in each state, the notifications they post, the queue, and the
// stops that come from timers, the hardware and a full disk.
#include "ControllerFixture.h"

#include "Foundation/Value.h"
#include "Utils/SRUtils.h"

#include <cstdlib>
#include <fstream>

namespace ctltest {
namespace {

using Foundation::Dictionary;

enum class Do {
    Record,       // SR_Record from the record button
    Stop,         // SR_Stop
    Pause,        // SR_Pause
    Audio,        // the input captures one second
    Finish,       // wait until the stopped recording is delivered
    ArmLater,     // recordWithSession:now:NO, start in 10 s, end in 20 s
    QueueSession, // recordWithSession:now:NO with a session of its own dates
    SessionNow,   // recordWithSession:now:YES
    Quit,         // stopAndQuit:
    Clock15,      // the run loop's clock moves 15 s
    ClockPastEnd, // as Clock15, past the recording's end, then as Finish (the encoder may finish
                  // while the clock moves, so the saving state in between is not a fixed step)
    Unplug,       // the recorded device goes away
};

struct Step {
    Do action;
    SRRecState state; // the state afterwards
};

struct Outcome {
    int delivered;    // files in the recordings folder at the end
    int stateChanges; // SR_State_Changed posts, -1: not checked
    int stopsPosted;  // SR_Recording_Stopped posts
    int queued;       // sessions left in the queue
    int terminations; // the application asked to end
};

struct Script {
    const char* name;
    std::vector<Step> steps;
    Outcome outcome;
};

class ControllerStates : public ControllerTest, public ::testing::WithParamInterface<Script> {
protected:
    void perform(Do action) {
        const double now = Foundation::RunLoop::main().now().timeIntervalSinceReferenceDate();
        switch (action) {
        case Do::Record:
            post(kSR_Record);
            break;
        case Do::Stop:
            post(kSR_Stop);
            break;
        case Do::Pause:
            post(kSR_Pause);
            break;
        case Do::Audio:
            captureAudio(1.0);
            break;
        case Do::Finish:
            finish();
            break;
        case Do::ArmLater:
        case Do::QueueSession: {
            auto s = session("mic", action == Do::ArmLater ? "armed" : "queued");
            s->setSessionID(action == Do::ArmLater ? 7 : 8);
            s->setStartDate(Foundation::Date(now + 10));
            s->setEndDate(Foundation::Date(now + 20));
            controller->recordWithSession(s, false);
            break;
        }
        case Do::SessionNow:
            controller->recordWithSession(session("mic", "now"), true);
            break;
        case Do::Quit:
            controller->stopAndQuit();
            break;
        case Do::Clock15:
            runFor(15);
            break;
        case Do::ClockPastEnd:
            runFor(15);
            finish();
            break;
        case Do::Unplug:
            CoreAudio::FakeHALUnplug("mic");
            serveUntil([&] { return controller->currentState() != krec; });
            break;
        }
    }
};

TEST_P(ControllerStates, RequestsMoveTheStateMachine) {
    makeController();
    posted.clear();
    ASSERT_EQ(controller->currentState(), kidl);
    int i = 0;
    for (const Step& step : GetParam().steps) {
        perform(step.action);
        ASSERT_EQ(controller->currentState(), step.state) << "after step " << i;
        ++i;
    }
    EXPECT_EQ(int(recordingsOnDisk(recordings()).size()), GetParam().outcome.delivered);
    if (GetParam().outcome.stateChanges >= 0) {
        EXPECT_EQ(posted.count(kSR_State_Changed), GetParam().outcome.stateChanges);
    }
    EXPECT_EQ(posted.count(kSR_Recording_Stopped), GetParam().outcome.stopsPosted);
    EXPECT_EQ(int(controller->queuedSessions().size()), GetParam().outcome.queued);
    EXPECT_EQ(services.terminations, GetParam().outcome.terminations);
    EXPECT_EQ(int(services.history.size()), GetParam().outcome.delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ControllerStates,
    ::testing::Values(
        Script{"RecordPauseResumeStop",
               {{Do::Record, krec},
                {Do::Audio, krec},
                {Do::Pause, kpas},
                {Do::Pause, krec},
                {Do::Audio, krec},
                {Do::Stop, kcon},
                {Do::Finish, kidl}},
               {1, -1, 1, 0, 0}},
        Script{"PauseWhileIdlePostsNothing", {{Do::Pause, kidl}}, {0, 0, 0, 0, 0}},
        Script{"StopWhileIdleReReadies", {{Do::Stop, kidl}}, {0, 2, 1, 0, 0}},
        Script{"RecordWhileRecordingStartsNothingMore",
               {{Do::Record, krec},
                {Do::Record, krec},
                {Do::Audio, krec},
                {Do::Stop, kcon},
                {Do::Finish, kidl}},
               {1, -1, 1, 0, 0}},
        Script{"ArmedSessionStartsAndEndsOnItsTimers",
               {{Do::ArmLater, kpen},
                {Do::Clock15, krec},
                {Do::Audio, krec},
                {Do::ClockPastEnd, kidl}},
               {1, -1, 1, 0, 0}},
        Script{"StopWhileArmedCancelsTheSession",
               {{Do::ArmLater, kpen}, {Do::Stop, kidl}, {Do::Clock15, kidl}, {Do::Clock15, kidl}},
               {0, -1, 1, 0, 0}},
        Script{"SessionQueuedWhileRecordingIsArmedAfter",
               {{Do::Record, krec},
                {Do::QueueSession, krec},
                {Do::SessionNow, krec},
                {Do::Audio, krec},
                {Do::Stop, kcon},
                {Do::Finish, kpen},
                {Do::Clock15, krec},
                {Do::Audio, krec},
                {Do::ClockPastEnd, kidl}},
               {2, -1, 2, 0, 0}},
        Script{"DeviceRemovalEndsInADeliveredFile",
               {{Do::Record, krec}, {Do::Audio, krec}, {Do::Unplug, kcon}, {Do::Finish, kidl}},
               {1, -1, 1, 0, 0}},
        Script{"QuitWhileRecordingDeliversThenEnds",
               {{Do::Record, krec}, {Do::Audio, krec}, {Do::Quit, kcon}, {Do::Finish, kidl}},
               {1, -1, 1, 0, 1}},
        Script{"QuitWhilePausedDeliversThenEnds",
               {{Do::Record, krec},
                {Do::Audio, krec},
                {Do::Pause, kpas},
                {Do::Quit, kcon},
                {Do::Finish, kidl}},
               {1, -1, 1, 0, 1}},
        Script{"QuitWhileIdleOnlyKeepsTheFlag", {{Do::Quit, kidl}}, {0, 0, 0, 0, 0}},
        Script{"PauseWhileSavingLeavesTheNextRecordingUnpaused",
               {{Do::Record, krec},
                {Do::Audio, krec},
                {Do::Stop, kcon},
                {Do::Pause, kcon},
                {Do::Finish, kidl},
                {Do::Record, krec},
                {Do::Audio, krec},
                {Do::Stop, kcon},
                {Do::Finish, kidl}},
               {2, -1, 2, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, QueuedSessionIsLoggedOnceAndNowRequestsAreNot) {
    makeController();
    post(kSR_Record);
    controller->recordWithSession(session("mic", "later"), false);
    controller->recordWithSession(session("mic", "now"), true);
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_EQ(services.errors[0],
              (Logged{"Another Recording is in Progress", "later session has been queued for "
                                                          "recording."}));
    EXPECT_EQ(controller->queuedSessions().size(), 1u);
}

TEST_F(ControllerTest, QueuedSessionWithoutDatesRecordsWithItsInput) {
    makeController();
    post(kSR_Record);
    controller->recordWithSession(session("mic", "next"), false);
    captureAudio(1.0);
    post(kSR_Stop);
    finish();
    ASSERT_EQ(controller->currentState(), krec) << "the queued session started at once";
    captureAudio(1.0);
    EXPECT_GT(recorderBytes(), 0u) << "its recorder is fed";
    post(kSR_Stop);
    finish();
    EXPECT_EQ(recordingsOnDisk(recordings()), (std::vector<std::string>{"next.aifc", "take.aifc"}));
}

TEST_F(ControllerTest, TerminationDeliversTheRecordingFirst) {
    makeController();
    post(kSR_Record);
    captureAudio(1.0);
    post(kSR_Pause);
    controller->applicationWillTerminate();
    EXPECT_EQ(controller->currentState(), kidl);
    EXPECT_EQ(recordingsOnDisk(recordings()), std::vector<std::string>{"take.aifc"});
    EXPECT_EQ(services.terminations, 0) << "the application is already ending";
}

TEST_F(ControllerTest, EmptyRecordingIsLoggedAndReleasesItsSession) {
    makeController();
    post(kSR_Record);
    auto recorded = controller->currentSession();
    post(kSR_Stop);
    finish();
    EXPECT_EQ(controller->currentState(), kidl);
    ASSERT_FALSE(services.warnings.empty());
    EXPECT_EQ(services.warnings.back().title, "Recording is too short, no audio was recorded.");
    EXPECT_FALSE(recorded->busy());
    EXPECT_TRUE(services.history.empty());
}

TEST_F(ControllerTest, FailedStartReleasesTheSession) {
    auto none = session("mic");
    none->setRecFromMicAudio(false); // no source: the input has no inputs
    SRSession::storeDefaultSession(*none, defaults);
    makeController();
    EXPECT_EQ(controller->beginRecording(), 1);
    EXPECT_EQ(controller->currentState(), kidl);
    auto s = session("mic");
    controller->readyAudioInputWithSession(s);
    // A folder where the temporary file goes: the recorder refuses to start.
    std::filesystem::create_directories(controller->getRecordingFilePathForSession(*s));
    EXPECT_NE(controller->beginRecording(), noErr);
    EXPECT_FALSE(s->busy()) << "a busy session would refuse every later run";
    EXPECT_EQ(controller->currentState(), kidl);
}

// A start that fails says why in the error log, and a start request keeps the reason for the
// one who asked; the next request starts afresh.
TEST_F(ControllerTest, AFailedStartIsLoggedWithItsReason) {
    makeController();
    auto s = session("mic");
    SRSession::storeDefaultSession(*s, defaults);
    const std::string temporary = controller->getRecordingFilePathForSession(*s);
    std::filesystem::create_directories(temporary); // the recorder cannot make its file
    post(kSR_Record);
    EXPECT_EQ(controller->currentState(), kidl);
    ASSERT_FALSE(services.errors.empty());
    EXPECT_EQ(services.errors.back().title, "Unable to Start Recording");
    // The scratch folder the user chose, which holds this run's own folder.
    const std::string runFolder = temporary.substr(0, temporary.rfind('/'));
    const std::string folder = runFolder.substr(0, runFolder.rfind('/'));
    EXPECT_EQ(services.errors.back().message.rfind(
                  "The recording file could not be created in " + folder + " (error ", 0),
              0u)
        << services.errors.back().message;
    ASSERT_TRUE(controller->startFailure());
    EXPECT_EQ(*controller->startFailure(), services.errors.back().message);

    std::filesystem::remove(temporary);
    post(kSR_Record);
    EXPECT_EQ(controller->currentState(), krec);
    EXPECT_FALSE(controller->startFailure());
    controller->stopRecording(nullptr);
    finish();
}

TEST_F(ControllerTest, UnrelatedDeviceRemovalKeepsRecording) {
    makeController();
    controller->readyAudioInputWithSession(session("mic2")); // an old listener on mic2 ...
    controller->readyAudioInputWithSession(session("mic"));  // ... replaced with this input
    post(kSR_Record);
    captureAudio(1.0);
    CoreAudio::FakeHALUnplug("mic2");
    serveUntil([] { return false; }, 200); // give a wrong stop every chance to arrive
    EXPECT_EQ(controller->currentState(), krec);
    post(kSR_Stop);
    finish();
    EXPECT_EQ(recordingsOnDisk(recordings()).size(), 1u);
}

TEST_F(ControllerTest, SettingsChangeWaitsForTheRecordingToEnd) {
    makeController();
    post(kSR_Record);
    auto input = controller->audioInput();
    post(kSRDefaultAudioSettingsChangedName);
    EXPECT_EQ(controller->audioInput(), input) << "the running recording keeps its input";
    captureAudio(1.0);
    post(kSR_Stop);
    finish();
    EXPECT_NE(controller->audioInput(), input);
    EXPECT_EQ(recordingsOnDisk(recordings()).size(), 1u);
}

TEST_F(ControllerTest, KeepAwakeReportsActivityEveryThirtySeconds) {
    makeController();
    post(kSR_Record);
    runFor(95);
    EXPECT_EQ(PowerManagerActivityCount(), 3u);
    EXPECT_TRUE(PowerManagerInhibiting());
    post(kSR_Stop);
    runFor(95);
    EXPECT_EQ(PowerManagerActivityCount(), 3u) << "the timer ends with the recording";
    EXPECT_FALSE(PowerManagerInhibiting());
    finish();
}

TEST_F(ControllerTest, ScriptDestinationServesOnlyTheScriptedRecording) {
    makeController();
    const std::string scripted = TestDesktop::root + "/scripted";
    std::filesystem::create_directories(scripted);
    post(Foundation::Notification(
        kSR_Record, nullptr,
        Dictionary{{kSRRecordingStartedBy, "AppleScript"}, {kSRRecordFilePath, scripted}}, {}));
    captureAudio(1.0);
    post(kSR_Stop);
    finish();
    EXPECT_EQ(recordingsOnDisk(scripted), std::vector<std::string>{"Sonarel Pro Recording.aifc"});
    post(kSR_Record);
    captureAudio(1.0);
    post(kSR_Stop);
    finish();
    EXPECT_EQ(recordingsOnDisk(scripted).size(), 1u);
    EXPECT_EQ(recordingsOnDisk(recordings()), std::vector<std::string>{"take.aifc"});
}

TEST_F(ControllerTest, MenuItemsFollowTheRecording) {
    makeController();
    auto menu = [&] {
        return std::vector<bool>{controller->validateMenuItem(kSRRecordMenuTag),
                                 controller->validateMenuItem(kSRStopMenuTag),
                                 controller->validateMenuItem(kSRPauseMenuTag),
                                 controller->validateMenuItem(999)};
    };
    EXPECT_EQ(menu(), (std::vector<bool>{true, false, false, true}));
    post(kSR_Record);
    EXPECT_EQ(menu(), (std::vector<bool>{false, true, true, true}));
    captureAudio(1.0);
    post(kSR_Stop);
    EXPECT_EQ(menu(), (std::vector<bool>{false, false, false, true}));
    finish();
    EXPECT_EQ(menu(), (std::vector<bool>{true, false, false, true}));
}

TEST(ControllerRounding, TimeRecordedRoundsAtHalfASecondLess) {
    struct Case {
        double seconds;
        std::uint32_t shown;
    } cases[] = {{10.5, 11}, {10.49, 10}, {0.0, 0}, {0.6, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(SRRecController::roundedSeconds(c.seconds), c.shown) << c.seconds;
    }
}

// A scratch disk that fills up: the keep-awake check stops the recording with a valid file.
TEST_F(ControllerTest, NearlyFullScratchDiskStopsWithAValidFile) {
    const std::string mount = TestDesktop::root + "/smalldisk";
    std::filesystem::create_directories(mount);
    if (std::system(
            ("mount -t tmpfs -o size=26m sonarel_test '" + mount + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { std::system(("umount -l '" + path + "' 2>/dev/null").c_str()); }
    } unmount{mount};
    // Leave 150 KiB above the threshold: a few seconds of recording go below it.
    const std::uint64_t fill =
        SRUtils::freeSpaceOnVolumeWithPath(mount) - SRRecController::kFreeSpaceThreshold - 153600;
    std::ofstream(mount + "/filler", std::ios::binary) << std::string(fill, 'x');
    defaults.setObject("SRScratchPath", mount);
    makeController();
    post(kSR_Record);
    // Quarter seconds of sound, each taken in (to within an eighth of a second still on its
    // way) before the next, so the input's ring never overflows however slowly the engine runs.
    auto freeSpace = [&] { return SRUtils::freeSpaceOnVolumeWithPath(mount); };
    auto recorder = controller->currentRecorder();
    const auto queued = [&] {
        return std::uint64_t(recorderBytes()) + recorder->ringBuffer()->bytesAvailable();
    };
    constexpr std::uint64_t kQuarter = 44100 * 8 / 4;
    const std::uint64_t start = queued();
    for (int i = 0; i < 400 && freeSpace() >= SRRecController::kFreeSpaceThreshold; ++i) {
        halSeconds = halSeconds.load() + 0.25;
        CoreAudio::FakeHALClockAdvanced();
        const std::uint64_t due = start + (i + 1) * kQuarter - kQuarter / 2;
        ASSERT_TRUE(serveUntil([&] { return queued() >= due; })) << "quarter " << i << " not taken";
    }
    ASSERT_LT(freeSpace(), SRRecController::kFreeSpaceThreshold);
    // The loop's clock runs on until the check has come round: within one period and its
    // tolerance, whatever the timer's phase.
    const double bound = SRRecController::kPreventSleepInterval * 1.1 + 1.0;
    for (double waited = 0; waited < bound && controller->currentState() == krec; waited += 1.0) {
        runFor(1.0);
    }
    EXPECT_EQ(controller->currentState(), kcon);
    ASSERT_FALSE(services.errors.empty());
    EXPECT_EQ(services.errors.back().title, "Running Out of Scratch Disk Space");
    finish();
    controller.reset();
    auto files = recordingsOnDisk(recordings());
    ASSERT_EQ(files.size(), 1u);
    const std::string file = recordings() + "/" + files[0];
    EXPECT_EQ(std::system(
                  ("ffprobe -v error -show_entries format=duration '" + file + "' > /dev/null 2>&1")
                      .c_str()),
              0)
        << "the stopped recording is a readable file";
}

} // namespace
} // namespace ctltest

namespace ctltest {
namespace {

TEST(PowerManager, RealBackendReportsSuccessWithOrWithoutASystemBus) {
    PowerManagerUseFake(false);
    EXPECT_EQ(UpdateSystemActivity(OverallAct), noErr);
    EXPECT_EQ(PowerManagerActivityCount(), 1u);
    PowerManagerUseFake(true);
    EXPECT_FALSE(PowerManagerInhibiting()) << "switching backends lets go of the inhibitor";
}

// A script stores another source in the default session without telling anyone (as setting the
// source does); the controller readied its input for the source before. The next recording of
// the default session records the source stored last.
struct StoredSourceCase {
    const char* name;
    bool macAudio;   // the stored session records the system audio alone
    const char* uid; // else this device
};

class StoredSource : public ControllerTest,
                     public ::testing::WithParamInterface<StoredSourceCase> {};

TEST_P(StoredSource, StartRecordsTheSourceStoredLast) {
    const StoredSourceCase& c = GetParam();
    makeController();
    ASSERT_EQ(controller->currentSession()->inputDeviceUID(), std::optional<std::string>("mic"));
    auto stored = session("mic");
    stored->setRecFromMacAudio(c.macAudio);
    stored->setRecFromMicAudio(!c.macAudio);
    if (!c.macAudio) {
        stored->setInputDeviceUID(std::string(c.uid));
    }
    SRSession::storeDefaultSession(*stored, defaults);
    post(kSR_Record);
    const auto current = controller->currentSession();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->recFromMacAudio(), c.macAudio);
    EXPECT_EQ(current->recFromMicAudio(), !c.macAudio);
    if (!c.macAudio) {
        EXPECT_EQ(current->inputDeviceUID(), std::optional<std::string>(c.uid));
    }
    if (controller->currentState() == krec) {
        post(kSR_Stop);
        finish();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, StoredSource,
                         ::testing::Values(StoredSourceCase{"SystemAudio", true, ""},
                                           StoredSourceCase{"OtherDevice", false, "mic2"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ctltest
