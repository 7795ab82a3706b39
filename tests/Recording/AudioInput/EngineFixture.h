#pragma once
// Scripted hardware on a virtual clock for the audio input engine's tests: devices that play
// the frame-counter ramp or a sine, a clock the test moves buffer by buffer, and a delegate that
// keeps every rendered frame.

#include "Recording/AudioInput/SRAudioInput.h"
#include "AudioInputTool/AudioInputUtils.h"
#include "CoreAudio/FakeHAL.h"
#include "CoreAudio/HALControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine_test {

inline AudioStreamBasicDescription FloatStereo(Float64 rate) {
    return {rate, kAudioFormatLinearPCM, kAudioFormatFlagsNativeFloatPacked, 8, 1, 8, 2, 32, 0};
}

// Keeps every rendered buffer; the test waits (bounded, so a stall fails instead of hanging)
// for a number of frames.
class Collector final : public SRAudioInputDelegate {
public:
    OSStatus processAudioBuffer(const void* bytes, UInt32 length) override {
        std::lock_guard<std::mutex> guard(mLock);
        const auto* samples = static_cast<const float*>(bytes);
        mSamples.insert(mSamples.end(), samples, samples + length / sizeof(float));
        mBuffers.push_back(length);
        mChanged.notify_all();
        return noErr;
    }
    bool waitForFrames(std::size_t frames,
                       std::chrono::milliseconds bound = std::chrono::milliseconds(20000)) {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, bound, [&] { return mSamples.size() >= frames * 2; });
    }
    std::vector<float> samples() {
        std::lock_guard<std::mutex> guard(mLock);
        return mSamples;
    }
    std::vector<UInt32> buffers() {
        std::lock_guard<std::mutex> guard(mLock);
        return mBuffers;
    }
    std::size_t frames() {
        std::lock_guard<std::mutex> guard(mLock);
        return mSamples.size() / 2;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<float> mSamples;
    std::vector<UInt32> mBuffers;
};

inline CoreAudio::FakeDevice RampInput(const std::string& uid, UInt32 bufferFrames = 512) {
    CoreAudio::FakeDevice d;
    d.uid = uid;
    d.name = uid;
    d.inputChannels = 2;
    d.bufferFrames = bufferFrames;
    d.signal.kind = CoreAudio::FakeSignal::Kind::Ramp;
    return d;
}

inline CoreAudio::FakeDevice SineInput(const std::string& uid, double frequency, double amplitude) {
    CoreAudio::FakeDevice d = RampInput(uid);
    d.signal = {CoreAudio::FakeSignal::Kind::Sine, frequency, amplitude, {}};
    return d;
}

// The fake hardware paced by a clock that only the test moves.
class EngineFixture : public ::testing::Test {
protected:
    void install(std::vector<CoreAudio::FakeDevice> devices) {
        CoreAudio::FakeHardware hardware;
        hardware.devices = std::move(devices);
        hardware.pacing = CoreAudio::FakeHardware::Pacing::Clock;
        hardware.clock = [this] { return mSeconds.load(); };
        CoreAudio::FakeHALInstall(hardware);
    }
    void TearDown() override { CoreAudio::HALUseBackend("fake"); }

    // Lets every device capture `seconds` more.
    void advance(double seconds) {
        // A hair more than asked, so that rounding never leaves a buffer's last frame uncaught.
        mSeconds = mSeconds.load() + seconds * (1.0 + 1e-9);
        CoreAudio::FakeHALClockAdvanced();
    }
    // Advances in steps of `step` device frames at `rate` until the delegate holds `frames`
    // frames (of the 44.1 kHz graph), never more than a few cycles ahead of what came out, so
    // that the rings never overrun. A device's cycles need not line up with the steps, so a step
    // may bring nothing; many steps in a row without output are a stall.
    bool runUntil(Collector& collector, std::size_t frames, double rate, UInt32 step = 512) {
        const double start = double(collector.frames());
        double expected = start;
        int idle = 0;
        while (collector.frames() < frames && idle < 100) {
            const std::size_t before = collector.frames();
            advance(step / rate);
            expected += step * 44100.0 / rate;
            const std::size_t target =
                std::min<std::size_t>(frames, std::size_t(std::max(start, expected - 2048.0)));
            collector.waitForFrames(std::max(target, before), std::chrono::milliseconds(200));
            idle = collector.frames() > before ? 0 : idle + 1;
        }
        return collector.frames() >= frames;
    }

    static AudioDeviceID Device(const std::string& uid) {
        AudioDeviceID device = 0;
        AI_GetDeviceWithUID(uid, &device);
        return device;
    }

    // Adds the device as a slot in the graph format; the slot number.
    SInt32 addDevice(SRAudioInput& input, const std::string& uid,
                     AudioStreamBasicDescription format = FloatStereo(44100.0)) {
        SInt32 slot = -1;
        EXPECT_EQ(input.addAudioInput(Device(uid), 0, &format, &slot), noErr) << uid;
        return slot;
    }

    std::atomic<double> mSeconds{1.0};
};

// An input with a device slot whose graph was never made (a readying that failed half-way),
// its inputs started as play-through starts them: the feeder must not run, since it would
// have nothing to render.
inline void ExpectNoFeederWithoutAGraph(AudioDeviceID device) {
    SRAudioInput input;
    AudioStreamBasicDescription format = FloatStereo(44100.0);
    SInt32 slot = -1;
    ASSERT_EQ(input.addAudioInput(device, 0, &format, &slot), noErr);
    EXPECT_FALSE(input.hasGraph());
    input.startAllInput();
    auto collector = std::make_shared<Collector>();
    EXPECT_NE(input.startOutput(collector, nullptr), noErr);
    EXPECT_FALSE(input.isFeeding());
    EXPECT_EQ(input.delegate(), nullptr) << "a refused start changes nothing";
    EXPECT_NE(input.startOutput(nullptr, nullptr), noErr);
    EXPECT_FALSE(input.isFeeding());
    input.stopAllInput();
}

// Each frame's two channels are equal and every frame is the one before plus `step`.
inline ::testing::AssertionResult IsRamp(const std::vector<float>& s, std::size_t frames,
                                         float step = 1.0f) {
    if (s.size() < frames * 2)
        return ::testing::AssertionFailure() << "only " << s.size() / 2 << " frames";
    for (std::size_t i = 0; i < frames; ++i) {
        if (s[2 * i] != s[2 * i + 1])
            return ::testing::AssertionFailure() << "channels differ at frame " << i;
        if (i > 0 && s[2 * i] != s[2 * (i - 1)] + step)
            return ::testing::AssertionFailure()
                   << "frame " << i << " is " << s[2 * i] << " after " << s[2 * (i - 1)]
                   << ": a frame was lost or repeated";
    }
    return ::testing::AssertionSuccess();
}

} // namespace engine_test
