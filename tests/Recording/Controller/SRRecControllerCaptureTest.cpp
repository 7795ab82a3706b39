// What the controller captures around the edges of a recording: play-through of an input whose
// readying failed, pauses, starts that fail, play-through ending under a paused recording, and
// the thread a finished recording's objects are let go on.
#include "ControllerFixture.h"

#include "Foundation/Value.h"
#include "Recording/AudioInput/SRMacAudioSingleton.h"
#include "Recording/SRConverter.h"
#include "tests/Recording/AudioInput/SteppedSystemAudio.h"

namespace ctltest {
namespace {

TEST_F(ControllerTest, PlayThroughOfAnInputWhoseReadyingFailedRunsNoFeeder) {
    auto none = session("mic");
    none->setRecFromMicAudio(false); // no source: readying fails and makes no graph
    SRSession::storeDefaultSession(*none, defaults);
    makeController();
    post(kSRRecorderStartPlayThru);
    ASSERT_NE(controller->audioInput(), nullptr);
    EXPECT_FALSE(controller->audioInput()->hasGraph());
    EXPECT_FALSE(controller->audioInput()->isFeeding()) << "a feeder without a graph spins";
    post(kSRRecorderStopPlayThru);
}

// An input whose devices run while nothing takes what they capture (left running for its meters,
// or by a play-through whose feeder ended) is no recording: the controller shows recording only
// when the recorder is fed, and what the devices capture reaches the file.
TEST_F(ControllerTest, AnInputRunningForNobodyIsNotTakenAsTheRecordingsFeed) {
    struct Case {
        const char* name;
        bool playThrough; // the input still plays through when the recording starts
    };
    for (const Case& c : {Case{"meters", false}, Case{"play-through", true}}) {
        SCOPED_TRACE(c.name);
        controller.reset();
        std::filesystem::remove_all(recordings());
        std::filesystem::create_directories(recordings());
        makeController();
        post(kSRRecorderStartPlayThru);
        const auto& input = controller->audioInput();
        ASSERT_TRUE(input->isRunning());
        if (!c.playThrough) {
            input->stopPlayThru();
        }
        input->stopOutput(); // the devices run on, nothing feeds a recorder
        ASSERT_TRUE(input->isRunning());
        ASSERT_FALSE(input->isFeeding());
        EXPECT_EQ(controller->currentState(), kidl);
        EXPECT_FALSE(controller->validateMenuItem(kSRStopMenuTag));

        post(kSR_Record);
        ASSERT_EQ(controller->currentState(), krec);
        EXPECT_TRUE(controller->audioInput()->isFeeding()) << "a recording nobody feeds";
        captureAudio(1.0);
        EXPECT_GT(recorderBytes(), 0u) << "the recorder got nothing of what the device captured";
        post(kSR_Stop);
        finish();
        EXPECT_EQ(recordingsOnDisk(recordings()), std::vector<std::string>{"take.aifc"});
        post(kSRRecorderStopPlayThru);
    }
}

// A start that reaches a controller which records already (a session's time comes while another
// recording runs) leaves the running recording as it was: its destination, its recorder, one file.
TEST_F(ControllerTest, AStartWhileRecordingLeavesTheRecordingAsItWas) {
    makeController();
    const std::string scripted = TestDesktop::root + "/scripted-once";
    std::filesystem::remove_all(scripted);
    std::filesystem::create_directories(scripted);
    post(Foundation::Notification(kSR_Record, nullptr,
                                  Foundation::Dictionary{{kSRRecordingStartedBy, "AppleScript"},
                                                         {kSRRecordFilePath, scripted}},
                                  {}));
    ASSERT_EQ(controller->currentState(), krec);
    auto recorder = controller->currentRecorder();
    captureAudio(1.0);
    EXPECT_NE(controller->beginRecording(), noErr);
    controller->startSession(*controller->currentSession());
    EXPECT_EQ(controller->currentState(), krec);
    EXPECT_EQ(controller->currentRecorder(), recorder);
    captureAudio(1.0);
    post(kSR_Stop);
    finish();
    EXPECT_EQ(recordingsOnDisk(scripted), std::vector<std::string>{"Sonarel Pro Recording.aifc"});
    EXPECT_TRUE(recordingsOnDisk(recordings()).empty());
}

TEST_F(ControllerTest, ResumingAfterPlayThroughEndedUnderThePauseCapturesAgain) {
    // What the encoder took and what the queue holds for it comes to more than 1.4 s, which
    // needs audio from after the resume: at most a second came before the pause.
    constexpr double kBytesPerSecond = 8.0 * 44100.0;
    makeController();
    post(kSRRecorderStartPlayThru);
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    auto recorder = controller->currentRecorder();
    captureAudio(1.0);
    post(kSR_Pause);
    ASSERT_EQ(controller->currentState(), kpas);
    post(kSRRecorderStopPlayThru);
    post(kSR_Pause);
    ASSERT_EQ(controller->currentState(), krec);
    halSeconds = halSeconds.load() + 1.0;
    CoreAudio::FakeHALClockAdvanced();
    const auto queued = [&] { return recorderBytes() + recorder->ringBuffer()->bytesAvailable(); };
    EXPECT_TRUE(serveUntil([&] { return queued() > 1.4 * kBytesPerSecond; }))
        << "the resumed recording takes no audio";
    post(kSR_Stop);
    finish();
    // At most a second before the pause and one after it; the pause itself was never captured.
    const double seconds = recorder->bytesProcessed() / kBytesPerSecond;
    EXPECT_GT(seconds, 1.4);
    EXPECT_LE(seconds, 2.0);
    EXPECT_EQ(recordingsOnDisk(recordings()).size(), 1u);
}

// Everything the computer played up to the stop is in the recording: also the block the
// system-audio capture still held (short of what it waits for) and what the input's ring held.
TEST_F(ControllerTest, AStopKeepsTheSystemAudioCapturedBeforeIt) {
    constexpr UInt32 kBlockBytes = 256 * 8; // a block of the stepped writer, as the graph renders it
    auto writer = RegisterSteppedSystemAudio();
    auto source = std::make_shared<SRMacAudioSingleton>();
    SRSetApplicationMacAudioSingleton(source);
    auto computer = session("mic");
    computer->setRecFromMicAudio(false);
    computer->setRecFromMacAudio(true);
    SRSession::storeDefaultSession(*computer, defaults);
    makeController();
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    auto recorder = controller->currentRecorder();
    ASSERT_TRUE(writer->writeBlocks(4));
    const auto handed = [&] { return recorderBytes() + recorder->ringBuffer()->bytesAvailable(); };
    EXPECT_TRUE(serveUntil([&] { return handed() >= 4 * kBlockBytes; }));
    ASSERT_TRUE(writer->writeBlocks(1));
    post(kSR_Stop);
    finish();
    // The encoder takes whole chunks, the last one filled up with silence.
    constexpr UInt32 kChunkBytes = SRConverter::kChunkFrames * 8;
    EXPECT_GE(recorder->bytesProcessed(), 5 * kBlockBytes) << "audio from before the stop lost";
    EXPECT_LT(recorder->bytesProcessed(), 5 * kBlockBytes + kChunkBytes);
    controller.reset();
    SRSetApplicationMacAudioSingleton(nullptr);
    AudioSupport_Unregister();
}

TEST_F(ControllerTest, AStartWhoseInputCannotStartEndsQuietly) {
    makeController();                // readied for "mic", graph and all
    CoreAudio::FakeHALUnplug("mic"); // gone before its capture unit is started
    CoreAudio::HALFlushNotifications();
    auto failing = controller->currentSession();
    const OSStatus status = controller->beginRecording();
    EXPECT_NE(status, noErr);
    EXPECT_EQ(controller->currentState(), kidl);
    EXPECT_FALSE(failing->busy());
    // A recording that starts right after is the failed one's newer neighbour: nothing of the
    // failed start may close it.
    controller->readyAudioInputWithSession(session("mic2"));
    ASSERT_EQ(controller->beginRecording(), noErr);
    captureAudio(1.0);
    serveUntil([] { return false; }, 300); // give a late close every chance to arrive
    EXPECT_EQ(controller->currentState(), krec);
    for (const Logged& warning : services.warnings) {
        EXPECT_NE(warning.title, "Recording is too short, no audio was recorded.");
    }
    post(kSR_Stop);
    finish();
    EXPECT_EQ(recordingsOnDisk(recordings()), std::vector<std::string>{"take.aifc"});
}

// Notes the thread that lets the object go.
struct Deletion {
    std::atomic<bool> done{false};
    std::thread::id thread;
};

template <typename T>
std::shared_ptr<T> Watched(T* object, const std::shared_ptr<Deletion>& deletion) {
    return std::shared_ptr<T>(object, [deletion](T* gone) {
        deletion->thread = std::this_thread::get_id();
        delete gone;
        deletion->done = true;
    });
}

TEST_F(ControllerTest, AFinishedRecordingIsLetGoOnTheMainThread) {
    makeController();
    // The recorded session, and a user info of the audio input, which goes with the input when
    // the last of it goes (the recorder, which has it as its source, holds it longest).
    auto sessionGone = std::make_shared<Deletion>();
    auto inputGone = std::make_shared<Deletion>();
    std::shared_ptr<SRSession> recorded = Watched(new SRSession, sessionGone);
    describe(*recorded, "mic", "take");
    controller->readyAudioInputWithSession(recorded);
    ASSERT_EQ(controller->beginRecording(), noErr);
    controller->audioInput()->setUserInfo(Watched(new int(0), inputGone));
    recorded.reset();
    captureAudio(1.0);
    post(kSR_Stop);
    finish();
    ASSERT_TRUE(serveUntil([&] { return sessionGone->done.load() && inputGone->done.load(); }))
        << "the recording was never let go";
    EXPECT_EQ(sessionGone->thread, std::this_thread::get_id()) << "session let go elsewhere";
    EXPECT_EQ(inputGone->thread, std::this_thread::get_id()) << "audio input let go elsewhere";
    EXPECT_EQ(recordingsOnDisk(recordings()), std::vector<std::string>{"take.aifc"});
}

} // namespace
} // namespace ctltest
