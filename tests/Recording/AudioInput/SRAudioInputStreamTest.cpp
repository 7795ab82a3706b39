// The rendered stream of the audio input engine on the scripted hardware: every captured frame
// exactly once and in order, through one device, two devices mixed, a rate change, an unplug and
// an overrun.

#include "EngineFixture.h"

#include <cmath>
#include <condition_variable>
#include <thread>

namespace {

using namespace engine_test;

// The stop wakes a feeder that waits for more: its last buffer is what was stored and silence
// after it, so the checks look at the frames the test made the devices capture.
class InputStream : public EngineFixture {
protected:
    // Builds the graph in 44.1 kHz float stereo and starts inputs and feeder.
    void start(SRAudioInput& input) {
        ASSERT_EQ(input.createGraph(FloatStereo(44100.0), true), noErr);
        ASSERT_EQ(input.startAllInput(), noErr);
        ASSERT_EQ(input.startOutput(collector, nullptr), noErr);
    }
    void stop(SRAudioInput& input) {
        EXPECT_EQ(input.stopOutput(), noErr);
        EXPECT_EQ(input.stopAllInput(), noErr);
        EXPECT_FALSE(input.isFeeding());
    }
    std::shared_ptr<Collector> collector = std::make_shared<Collector>();
};

TEST_F(InputStream, OneDeviceCarriesEveryFrameOnceInOrder) {
    install({RampInput("mic")});
    SRAudioInput input;
    ASSERT_EQ(addDevice(input, "mic"), 0);
    start(input);
    EXPECT_TRUE(input.isRunning(0));
    ASSERT_TRUE(runUntil(*collector, 44100, 44100.0));
    stop(input);
    const auto s = collector->samples();
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_TRUE(IsRamp(s, 44100));
    for (UInt32 length : collector->buffers())
        ASSERT_EQ(length, kSRFeederFrames * 8);
    EXPECT_EQ(input.droppedBytes(0), 0u);
}

TEST_F(InputStream, TwoDevicesAreMixedFrameByFrame) {
    // Different I/O cycles, so the two rings fill in different steps.
    install({RampInput("left", 512), RampInput("right", 256)});
    SRAudioInput input;
    ASSERT_EQ(addDevice(input, "left"), 0);
    ASSERT_EQ(addDevice(input, "right"), 1);
    EXPECT_EQ(input.numInputs(), 2u);
    start(input);
    ASSERT_TRUE(runUntil(*collector, 44100, 44100.0));
    stop(input);
    const auto s = collector->samples();
    // Frame n of each device is n: the mix is 2n.
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_TRUE(IsRamp(s, 44100, 2.0f));
}

TEST_F(InputStream, TheConverterFollowsADeviceRateChange) {
    install({RampInput("mic")});
    SRAudioInput input;
    ASSERT_EQ(addDevice(input, "mic"), 0);
    start(input);
    ASSERT_TRUE(runUntil(*collector, 8192, 44100.0));
    const std::size_t before = collector->frames();
    ASSERT_TRUE(CoreAudio::FakeHALChangeRate("mic", 48000.0));
    CoreAudio::HALFlushNotifications();
    EXPECT_EQ(input.getAudioDescription(0).mSampleRate, 48000.0);
    ASSERT_TRUE(runUntil(*collector, before + 44100, 48000.0));
    stop(input);
    const auto s = collector->samples();
    EXPECT_TRUE(IsRamp(s, before));
    // Resampled to 44.1 kHz, the ramp now climbs 48000 / 44100 a frame (at 1.0 the converter
    // would still take 44.1 kHz), smoothly through the last half second.
    const double slope = 48000.0 / 44100.0;
    const std::size_t last = before + 44100 - 1, first = last - 22050;
    EXPECT_NEAR((s[2 * last] - s[2 * first]) / double(last - first), slope, 0.001);
    for (std::size_t i = first; i < last; ++i)
        ASSERT_NEAR(s[2 * (i + 1)] - s[2 * i], slope, 0.6) << "frame " << i;
}

TEST_F(InputStream, UnpluggingTheDeviceKeepsWhatCameAndStopsCleanly) {
    install({RampInput("mic")});
    {
        SRAudioInput input;
        ASSERT_EQ(addDevice(input, "mic"), 0);
        start(input);
        ASSERT_TRUE(runUntil(*collector, 8192, 44100.0));
        ASSERT_TRUE(CoreAudio::FakeHALUnplug("mic"));
        advance(0.5); // a device that is gone captures nothing more
        stop(input);
    }
    const auto s = collector->samples();
    std::size_t captured = 0;
    while (captured < s.size() / 2 && (captured == 0 || s[2 * captured] != 0.0f))
        ++captured;
    EXPECT_GE(captured, 8192u);
    EXPECT_TRUE(IsRamp(s, captured));
    // What the feeder rendered after the device went away is silence, nothing repeated.
    for (std::size_t i = 2 * captured; i < s.size(); ++i)
        ASSERT_EQ(s[i], 0.0f) << "sample " << i;
}

TEST_F(InputStream, AnOverrunDropsTheOldestFramesAndKeepsTheRestInOrder) {
    install({RampInput("mic")});
    SRAudioInput input;
    ASSERT_EQ(addDevice(input, "mic"), 0);
    ASSERT_EQ(input.createGraph(FloatStereo(44100.0), true), noErr);
    ASSERT_EQ(input.startAllInput(), noErr);
    // Two seconds of capture with nobody reading: more than the ring's 65,536 frames.
    constexpr UInt32 kBuffers = 172;
    constexpr UInt64 kCaptured = kBuffers * 512;
    constexpr UInt64 kKept = kSRAudioInputRingBytes / 8;
    advance(kBuffers * 512 / 44100.0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (input.droppedBytes(0) < (kCaptured - kKept) * 8 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield(); // the device thread catches up with the clock
    ASSERT_EQ(input.droppedBytes(0), (kCaptured - kKept) * 8);
    ASSERT_EQ(input.startOutput(collector, nullptr), noErr);
    // The feeder drains what the ring kept before the device captures more.
    ASSERT_TRUE(collector->waitForFrames(kKept));
    ASSERT_TRUE(runUntil(*collector, kKept + 8192, 44100.0));
    stop(input);
    const auto s = collector->samples();
    EXPECT_EQ(s[0], float(kCaptured - kKept)) << "the oldest frames go first";
    EXPECT_TRUE(IsRamp(s, kKept + 8192));
}

TEST_F(InputStream, PlayThroughPlaysTheStreamWithoutRepeatingOrSkipping) {
    std::mutex lock;
    std::condition_variable more;
    std::vector<float> played;
    CoreAudio::FakeDevice speaker;
    speaker.uid = "speaker";
    speaker.name = "speaker";
    speaker.outputChannels = 2;
    speaker.onOutput = [&](const float* samples, UInt32 frames, UInt32 channels) {
        std::lock_guard<std::mutex> guard(lock);
        for (UInt32 f = 0; f < frames; ++f)
            played.push_back(samples[f * channels]);
        more.notify_all();
    };
    install({RampInput("mic"), speaker});
    SRAudioInput input;
    ASSERT_EQ(addDevice(input, "mic"), 0);
    start(input);
    ASSERT_EQ(input.initPlayThru(Device("speaker"), 0), noErr);
    for (int round = 0; round < 2; ++round) {
        {
            std::lock_guard<std::mutex> guard(lock);
            played.clear();
        }
        ASSERT_EQ(input.startPlayThru(), noErr);
        EXPECT_TRUE(input.isPlayingThru());
        // Both devices move one 512-frame buffer per step of the clock; the feeder keeps pace.
        const std::size_t rendered = collector->frames();
        for (std::size_t step = 1; step <= 64; ++step) {
            advance(512 / 44100.0);
            collector->waitForFrames(rendered + 512 * step - 1024, std::chrono::milliseconds(200));
            std::unique_lock<std::mutex> guard(lock);
            ASSERT_TRUE(more.wait_for(guard, std::chrono::seconds(20),
                                      [&] { return played.size() >= 512 * step; }));
        }
        ASSERT_EQ(input.stopPlayThru(), noErr);
        EXPECT_FALSE(input.isPlayingThru());
        std::lock_guard<std::mutex> guard(lock);
        // Silence where the ring ran short; every frame that plays is the one after the last.
        float last = -1.0f;
        std::size_t audible = 0;
        for (float v : played) {
            if (v == 0.0f)
                continue;
            if (last >= 0.0f) {
                ASSERT_EQ(v, last + 1.0f) << "round " << round;
            }
            last = v;
            ++audible;
        }
        EXPECT_GT(audible, 8192u) << "round " << round;
    }
    stop(input);
}

} // namespace
