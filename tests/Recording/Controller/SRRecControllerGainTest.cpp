// The session's gain reaching the input device: the level a recording or play-through leaves on
// the device (the fake microphone's range is -40 dB to 0 dB), and the devices it leaves alone.
#include "ControllerFixture.h"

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

INSTANTIATE_TEST_SUITE_P(Scale, SessionGain,
                         ::testing::Values(GainCase{0.0f, -40.0f}, GainCase{10.0f, -36.0f},
                                           GainCase{25.0f, -30.0f}, GainCase{50.0f, -20.0f},
                                           GainCase{100.0f, 0.0f}, GainCase{250.0f, 0.0f},
                                           GainCase{-5.0f, -40.0f}));

TEST_F(GainTest, SessionWithoutTheDeviceLeavesItsLevel) {
    prepare(100.0f, false);
    post(kSRRecorderStartPlayThru);
    post(kSR_Record);
    EXPECT_FLOAT_EQ(levelOf("mic", 0), kUserLevel);
    EXPECT_FLOAT_EQ(levelOf("mic", 1), kUserLevel);
    if (controller->currentState() == krec)
        stopAndFinish();
}

} // namespace
} // namespace ctltest
