// The session's gain reaching the input device: the level a recording or play-through sets on
// the device while it runs (the fake microphone's range is -40 dB to 0 dB, its normal volume
// its top), the level the user gets back afterwards, and the devices it leaves alone.
#include "ControllerFixture.h"
#include "Recording/AudioInput/SRInputVolumes.h"
#include <optional>

namespace ctltest {
namespace {

// The user's own level of the microphone before anything records.
constexpr Float32 kUserLevel = -10.0f;

AudioDeviceID deviceOf(const std::string& uid) {
    AudioDeviceID device = 0;
    EXPECT_EQ(AI_GetDeviceWithUID(uid, &device), noErr);
    return device;
}

// The input volume of one channel (0: the master), in decibels.
Float32 levelOf(const std::string& uid, UInt32 channel) {
    Float32 decibels = 1.0f;
    UInt32 size = sizeof decibels;
    EXPECT_EQ(AudioDeviceGetProperty(deviceOf(uid), channel, true,
                                     kAudioDevicePropertyVolumeDecibels, &size, &decibels),
              noErr);
    return decibels;
}

void setLevel(const std::string& uid, Float32 decibels) {
    for (UInt32 channel = 0; channel <= 2; ++channel)
        ASSERT_EQ(AudioDeviceSetProperty(deviceOf(uid), nullptr, channel, true,
                                         kAudioDevicePropertyVolumeDecibels, sizeof decibels,
                                         &decibels),
                  noErr);
}

class GainTest : public ControllerTest {
protected:
    // Stores a default session of the microphone with the gain, and levels the microphone.
    void prepare(float gain, bool recordsDevice = true) {
        auto s = session("mic");
        s->setGain(gain);
        s->setRecFromMicAudio(recordsDevice);
        s->setRecFromMacAudio(!recordsDevice);
        SRSession::storeDefaultSession(*s, defaults);
        setLevel("mic", kUserLevel);
        makeController();
    }
    void stopAndFinish() {
        post(kSR_Stop);
        finish();
    }
};

struct GainCase {
    float gain;       // on the session's scale, 0 to 100
    Float32 decibels; // what the microphone is left at
};

void PrintTo(const GainCase& c, std::ostream* os) {
    *os << "gain " << c.gain << " -> " << c.decibels << " dB";
}

class SessionGain : public GainTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(SessionGain, RecordingStartSetsTheDeviceToItsShareOfTheRange) {
    prepare(GetParam().gain);
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    for (UInt32 channel : {0u, 1u, 2u})
        EXPECT_NEAR(levelOf("mic", channel), GetParam().decibels, 1e-4) << "channel " << channel;
    stopAndFinish();
}

TEST_P(SessionGain, PlayThroughStartSetsTheDeviceToItsShareOfTheRange) {
    prepare(GetParam().gain);
    post(kSRRecorderStartPlayThru);
    EXPECT_NEAR(levelOf("mic", 1), GetParam().decibels, 1e-4);
    post(kSRRecorderStopPlayThru);
}

// Below half the scale the mixer shows twice the gain in percent of the normal volume, whose
// amplitude is the cube of it: 25 is 50 % (-18 dB), 40 is 80 % (-5.8 dB), 10 is 20 % (-41.9 dB,
// below the range). A stored gain outside the scale (250, -5) reads as the default, 50: the
// device's normal volume, not silence.
INSTANTIATE_TEST_SUITE_P(Scale, SessionGain,
                         ::testing::Values(GainCase{0.0f, -40.0f}, GainCase{10.0f, -40.0f},
                                           GainCase{25.0f, -18.0618f}, GainCase{40.0f, -5.8146f},
                                           GainCase{50.0f, 0.0f}, GainCase{100.0f, 0.0f},
                                           GainCase{250.0f, 0.0f}, GainCase{-5.0f, 0.0f}));

TEST_F(GainTest, StoppedRecordingGivesTheUserLevelBack) {
    prepare(50.0f);
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    ASSERT_NEAR(levelOf("mic", 1), 0.0f, 1e-4);
    stopAndFinish();
    for (UInt32 channel : {0u, 1u, 2u})
        EXPECT_FLOAT_EQ(levelOf("mic", channel), kUserLevel) << "channel " << channel;
}

TEST_F(GainTest, LevelTheUserSetWhileRecordingStays) {
    prepare(50.0f);
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    setLevel("mic", -25.0f);
    stopAndFinish();
    EXPECT_FLOAT_EQ(levelOf("mic", 1), -25.0f);
}

TEST_F(GainTest, StoppedPlayThroughGivesTheUserLevelBack) {
    prepare(25.0f);
    post(kSRRecorderStartPlayThru);
    ASSERT_NEAR(levelOf("mic", 1), -18.0618f, 1e-3);
    post(kSRRecorderStopPlayThru);
    EXPECT_FLOAT_EQ(levelOf("mic", 1), kUserLevel);
}

TEST_F(GainTest, QuitGivesTheUserLevelBackWhilePlayingThrough) {
    prepare(25.0f);
    post(kSRRecorderStartPlayThru);
    ASSERT_NEAR(levelOf("mic", 1), -18.0618f, 1e-3);
    controller->applicationWillTerminate();
    EXPECT_FLOAT_EQ(levelOf("mic", 1), kUserLevel);
}

// A device on the real clock captures from its start: the session's level is set before it,
// not some frames into the run, and what it captures is at that level from the first frame.
TEST_F(GainTest, SessionLevelIsSetBeforeTheFirstFrame) {
    CoreAudio::FakeHardware hardware;
    hardware.devices = {sineInput("mic"), output("speakers")};
    hardware.defaultInputUID = "mic";
    hardware.pacing = CoreAudio::FakeHardware::Pacing::Clock; // the system's steady clock
    CoreAudio::FakeHALInstall(hardware);
    prepare(50.0f);
    setLevel("mic", -40.0f);
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    EXPECT_NEAR(levelOf("mic", 1), 0.0f, 1e-4);
    EXPECT_EQ(CoreAudio::FakeHALFramesBeforeVolumeChange("mic"), std::optional<UInt64>(0));
    ASSERT_TRUE(serveUntil([&] { return recorderBytes() > 0; }));
    stopAndFinish();
}

// A run that ends without giving the level back (killed) leaves it to the next run, which gives
// it back at its start unless the user set another level since.
struct LeftLevelCase {
    const char* name;
    Float32 afterTheKill; // the microphone's level when the next run starts
    Float32 expected;     // and once it has started
};

void PrintTo(const LeftLevelCase& c, std::ostream* os) {
    *os << c.name;
}

class LeftLevel : public GainTest, public ::testing::WithParamInterface<LeftLevelCase> {};

TEST_P(LeftLevel, TheNextRunGivesBackWhatAKilledRunLeft) {
    auto s = session("mic");
    s->setGain(50.0f);
    SRSession::storeDefaultSession(*s, defaults);
    setLevel("mic", kUserLevel);
    makeControllerOnly(true);
    controller->finishedLoading();
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    ASSERT_NEAR(levelOf("mic", 1), 0.0f, 1e-4);
    // The kill: what the run kept for the next one stays as it was.
    SRInputVolumes::shared().setKeeper(nullptr);
    stopAndFinish();
    controller.reset();
    setLevel("mic", GetParam().afterTheKill);
    makeControllerOnly(true);
    for (UInt32 channel : {0u, 1u, 2u})
        EXPECT_FLOAT_EQ(levelOf("mic", channel), GetParam().expected) << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P(
    Kills, LeftLevel,
    ::testing::Values(LeftLevelCase{"LevelLeftAsTheRunSetIt", 0.0f, kUserLevel},
                      LeftLevelCase{"LevelTheUserSetSince", -25.0f, -25.0f}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ctltest
