// The audio input engine on a real sound server: the private server's 1 kHz sine source through
// the whole graph, with its level metered and play-through to a null sink.

#include "EngineFixture.h"

#include "CoreAudio/HALControl.h"

#include <cmath>
#include <cstdlib>

namespace {

using namespace engine_test;

TEST(EnginePulse, RendersTheSineSourceAtItsFrequencyAndLevel) {
    if (!std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
    // The level is the source's own: earlier recordings may have left its volume lower.
    ASSERT_EQ(std::system("pactl set-source-volume sonarel_sine 100%"), 0);
    ASSERT_TRUE(CoreAudio::HALUseBackend("pulse"));
    AudioDeviceID sine = 0, sink = 0;
    ASSERT_EQ(AI_GetDeviceWithUID("sonarel_sine", &sine), noErr);
    ASSERT_EQ(AI_GetDeviceWithUID("sonarel_null", &sink), noErr);
    auto collector = std::make_shared<Collector>();
    {
        SRAudioInput input;
        AudioStreamBasicDescription format = FloatStereo(44100.0);
        SInt32 slot = -1;
        ASSERT_EQ(input.addAudioInput(sine, 0, &format, &slot), noErr);
        ASSERT_EQ(input.createGraph(FloatStereo(44100.0), true), noErr);
        ASSERT_EQ(input.initPlayThru(sink, 0), noErr);
        ASSERT_EQ(input.startAllInput(), noErr);
        ASSERT_EQ(input.startOutput(collector, nullptr), noErr);
        ASSERT_EQ(input.startPlayThru(), noErr);
        // Real hardware runs in real time: two seconds of the source.
        ASSERT_TRUE(collector->waitForFrames(88200));
        EXPECT_GT(input.leftLevel(), 0.05f);
        EXPECT_EQ(input.stopPlayThru(), noErr);
        EXPECT_EQ(input.stopOutput(), noErr);
        EXPECT_EQ(input.stopAllInput(), noErr);
    }
    const auto s = collector->samples();
    // The last second: two zero crossings per cycle of 1 kHz.
    int crossings = 0;
    double sum = 0;
    for (std::size_t i = 44100; i + 1 < 88200; ++i) {
        crossings += (s[2 * i] < 0.0f) != (s[2 * (i + 1)] < 0.0f);
        sum += double(s[2 * i]) * s[2 * i];
    }
    EXPECT_NEAR(crossings / 2.0, 1000.0, 10.0);
    EXPECT_GT(std::sqrt(sum / 44100.0), 0.05);
    CoreAudio::HALUseBackend("fake");
}

TEST(EnginePulse, WithoutAGraphTheFeederNeverRuns) {
    if (!std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
    ASSERT_TRUE(CoreAudio::HALUseBackend("pulse"));
    AudioDeviceID sine = 0;
    ASSERT_EQ(AI_GetDeviceWithUID("sonarel_sine", &sine), noErr);
    ExpectNoFeederWithoutAGraph(sine);
    CoreAudio::HALUseBackend("fake");
}

} // namespace
