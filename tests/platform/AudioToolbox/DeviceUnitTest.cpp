// The device units on the scripted hardware: capture through the device input/output unit and
// playback through the default output unit.

#include "Signals.h"

#include "CoreAudio/FakeHAL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace TestSignals;

namespace {

// Collects samples from an I/O thread until the test has enough.
struct Collector {
    static constexpr std::size_t kMaxSamples = std::size_t(1) << 21;
    std::mutex lock;
    std::condition_variable ready;
    std::vector<float> samples;
    std::size_t wanted = 0;

    void add(const float* data, std::size_t count) {
        std::lock_guard<std::mutex> guard(lock);
        // Keeps everything (up to a bound) so that a later, larger want sees no gap.
        if (samples.size() < kMaxSamples)
            samples.insert(samples.end(), data, data + count);
        if (samples.size() >= wanted)
            ready.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> guard(lock);
        return ready.wait_for(guard, std::chrono::seconds(20),
                              [&] { return samples.size() >= wanted; });
    }
};

AudioDeviceID DeviceWithUID(const char* uid) {
    UInt32 size = 0;
    AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr);
    std::vector<AudioDeviceID> devices(size / sizeof(AudioDeviceID));
    AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices.data());
    for (AudioDeviceID device : devices) {
        CFStringRef name = nullptr;
        UInt32 nameSize = sizeof name;
        if (AudioDeviceGetProperty(device, 0, 0, kAudioDevicePropertyDeviceUID, &nameSize, &name) ==
            noErr) {
            const char* text = CFStringGetCStringPtr(name, kCFStringEncodingUTF8);
            const bool match = text && std::string(text) == uid;
            CFRelease(name);
            if (match)
                return device;
        }
    }
    return 0;
}

AudioUnit OpenUnit(OSType subtype) {
    const AudioComponentDescription d{kAudioUnitType_Output, subtype, kAudioUnitManufacturer_Apple,
                                      0, 0};
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit), noErr);
    return unit;
}

CoreAudio::FakeDevice Input(UInt32 channels) {
    CoreAudio::FakeDevice d;
    d.uid = "test.in";
    d.name = "Test Input";
    d.inputChannels = channels;
    d.signal.kind = CoreAudio::FakeSignal::Kind::Ramp;
    d.bufferFrames = 256;
    return d;
}

CoreAudio::FakeDevice Output(double rate) {
    CoreAudio::FakeDevice d;
    d.uid = "test.out";
    d.name = "Test Output";
    d.outputChannels = 2;
    d.nominalRate = rate;
    return d;
}

// The capture side as a device capture unit sets it up, delivering into a Collector.
struct Capture {
    AudioUnit unit = nullptr;
    Collector collector;
    std::vector<float> buffer = std::vector<float>(16384);

    static OSStatus InputProc(void* refCon, AudioUnitRenderActionFlags* flags,
                              const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                              AudioBufferList*) {
        auto* c = static_cast<Capture*>(refCon);
        AudioBufferList list{1, {{2, UInt32(c->buffer.size() * 4), c->buffer.data()}}};
        const OSStatus status = AudioUnitRender(c->unit, flags, time, bus, frames, &list);
        if (status == noErr)
            c->collector.add(c->buffer.data(), list.mBuffers[0].mDataByteSize / 4);
        return status;
    }
};

// Opens and starts the capture side on the device as the device capture unit does.
void StartCapture(Capture& capture, AudioDeviceID device, UInt32 channels) {
    capture.unit = OpenUnit(kAudioUnitSubType_HALOutput);
    const UInt32 on = 1;
    ASSERT_EQ(AudioUnitSetProperty(capture.unit, kAudioOutputUnitProperty_EnableIO,
                                   kAudioUnitScope_Input, 1, &on, sizeof on),
              noErr);
    ASSERT_EQ(AudioUnitSetProperty(capture.unit, kAudioOutputUnitProperty_CurrentDevice,
                                   kAudioUnitScope_Global, 0, &device, sizeof device),
              noErr);
    AudioStreamBasicDescription deviceSide{};
    UInt32 size = sizeof deviceSide;
    ASSERT_EQ(AudioUnitGetProperty(capture.unit, kAudioUnitProperty_StreamFormat,
                                   kAudioUnitScope_Input, 1, &deviceSide, &size),
              noErr);
    EXPECT_EQ(deviceSide.mChannelsPerFrame, channels);
    const auto client = Float(deviceSide.mSampleRate, 2);
    ASSERT_EQ(AudioUnitSetProperty(capture.unit, kAudioUnitProperty_StreamFormat,
                                   kAudioUnitScope_Output, 1, &client, sizeof client),
              noErr);
    if (channels == 1) {
        const SInt32 map[2] = {0, 0};
        ASSERT_EQ(AudioUnitSetProperty(capture.unit, kAudioOutputUnitProperty_ChannelMap,
                                       kAudioUnitScope_Input, 1, map, sizeof map),
                  noErr);
    }
    const AURenderCallbackStruct callback{Capture::InputProc, &capture};
    ASSERT_EQ(AudioUnitSetProperty(capture.unit, kAudioOutputUnitProperty_SetInputCallback,
                                   kAudioUnitScope_Global, 0, &callback, sizeof callback),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(capture.unit), noErr);
    ASSERT_EQ(AudioOutputUnitStart(capture.unit), noErr);
}

// Every frame of the ramp once, in order, on both client channels.
void ExpectWholeRamp(const std::vector<float>& s) {
    ASSERT_GT(s.size(), 2u);
    for (std::size_t i = 0; i + 1 < s.size() / 2; ++i) {
        ASSERT_EQ(s[2 * i], s[2 * i + 1]) << "frame " << i;
        ASSERT_EQ(s[2 * (i + 1)], s[2 * i] + 1.0f) << "frame " << i << " lost or repeated";
    }
}

void InstallHardware(UInt32 inputChannels, CoreAudio::FakeHardware::Pacing pacing =
                                               CoreAudio::FakeHardware::Pacing::AsFastAsPulled) {
    CoreAudio::FakeHardware hw;
    hw.devices = {Input(inputChannels), Output(44100)};
    hw.pacing = pacing;
    CoreAudio::FakeHALInstall(hw);
}

class DeviceCapture : public ::testing::TestWithParam<UInt32> {};

TEST_P(DeviceCapture, EveryCapturedFrameReachesBothClientChannels) {
    const UInt32 channels = GetParam();
    InstallHardware(channels);
    const AudioDeviceID device = DeviceWithUID("test.in");
    ASSERT_NE(device, 0u);
    Capture capture;
    capture.collector.wanted = 2 * 8192;
    StartCapture(capture, device, channels);
    ASSERT_TRUE(capture.collector.wait());
    ASSERT_EQ(AudioOutputUnitStop(capture.unit), noErr);
    AudioComponentInstanceDispose(capture.unit);
    ExpectWholeRamp(capture.collector.samples);
}

TEST(DeviceCaptureShared, TwoUnitsOnOneDeviceEachGetEveryFrame) {
    InstallHardware(2, CoreAudio::FakeHardware::Pacing::Clock);
    const AudioDeviceID device = DeviceWithUID("test.in");
    Capture first, second;
    first.collector.wanted = second.collector.wanted = 2 * 8192;
    StartCapture(first, device, 2);
    StartCapture(second, device, 2);
    ASSERT_TRUE(first.collector.wait());
    ASSERT_TRUE(second.collector.wait());
    // Stopping one leaves the other running.
    ASSERT_EQ(AudioOutputUnitStop(first.unit), noErr);
    {
        std::lock_guard<std::mutex> guard(second.collector.lock);
        second.collector.wanted = second.collector.samples.size() + 2 * 4096;
    }
    ASSERT_TRUE(second.collector.wait());
    ASSERT_EQ(AudioOutputUnitStop(second.unit), noErr);
    AudioComponentInstanceDispose(first.unit);
    AudioComponentInstanceDispose(second.unit);
    ExpectWholeRamp(first.collector.samples);
    ExpectWholeRamp(second.collector.samples);
}

TEST(DeviceCaptureRate, ANewDeviceRateKeepsEveryFrame) {
    // Paced by the clock, so that the capture does not outrun what the test keeps.
    InstallHardware(2, CoreAudio::FakeHardware::Pacing::Clock);
    const AudioDeviceID device = DeviceWithUID("test.in");
    Capture capture;
    capture.collector.wanted = 2 * 4096;
    StartCapture(capture, device, 2);
    ASSERT_TRUE(capture.collector.wait());
    // The device changes its rate; the client follows, as the rate listener does, while the
    // device's I/O goes on.
    ASSERT_TRUE(CoreAudio::FakeHALChangeRate("test.in", 48000.0));
    const auto client = Float(48000.0, 2);
    ASSERT_EQ(AudioUnitSetProperty(capture.unit, kAudioUnitProperty_StreamFormat,
                                   kAudioUnitScope_Output, 1, &client, sizeof client),
              noErr);
    {
        std::lock_guard<std::mutex> guard(capture.collector.lock);
        capture.collector.wanted = capture.collector.samples.size() + 2 * 8192;
    }
    ASSERT_TRUE(capture.collector.wait());
    ASSERT_EQ(AudioOutputUnitStop(capture.unit), noErr);
    AudioStreamBasicDescription deviceSide{};
    UInt32 size = sizeof deviceSide;
    AudioUnitGetProperty(capture.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 1,
                         &deviceSide, &size);
    EXPECT_EQ(deviceSide.mSampleRate, 48000.0);
    AudioComponentInstanceDispose(capture.unit);
    ExpectWholeRamp(capture.collector.samples);
}

INSTANTIATE_TEST_SUITE_P(Channels, DeviceCapture, ::testing::Values(1u, 2u, 4u),
                         [](const auto& info) { return std::to_string(info.param) + "Channels"; });

// The client side of playback: a sine at the client's rate.
struct Playback {
    Sine sine{1000.0, 0.5, 44100.0};
    static OSStatus Proc(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* data) {
        auto* p = static_cast<Playback*>(refCon);
        p->sine.fill(static_cast<float*>(data->mBuffers[0].mData), frames, 2);
        data->mBuffers[0].mDataByteSize = frames * 8;
        return noErr;
    }
};

class DefaultOutput : public ::testing::TestWithParam<double> {};

TEST_P(DefaultOutput, PlaysTheClientAtTheDeviceRate) {
    const double deviceRate = GetParam();
    Collector played;
    played.wanted = std::size_t(deviceRate) * 2; // one second, stereo
    CoreAudio::FakeHardware hw;
    hw.devices = {Input(2), Output(deviceRate)};
    hw.devices[1].rates = {{deviceRate, deviceRate}};
    hw.devices[1].onOutput = [&](const float* samples, UInt32 frames, UInt32 channels) {
        played.add(samples, std::size_t(frames) * channels);
    };
    hw.pacing = CoreAudio::FakeHardware::Pacing::AsFastAsPulled;
    CoreAudio::FakeHALInstall(hw);

    Playback source;
    AudioUnit unit = OpenUnit(kAudioUnitSubType_DefaultOutput);
    const auto client = Float(44100, 2);
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                   &client, sizeof client),
              noErr);
    const AURenderCallbackStruct callback{Playback::Proc, &source};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &callback, sizeof callback),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    ASSERT_EQ(AudioOutputUnitStart(unit), noErr);
    ASSERT_TRUE(played.wait());
    ASSERT_EQ(AudioOutputUnitStop(unit), noErr);
    AudioComponentInstanceDispose(unit);

    std::vector<float> second(played.samples.begin(), played.samples.begin() + played.wanted);
    EXPECT_NEAR(Rms(second, 2, 0, 4096), 0.5 / std::sqrt(2.0), 5e-3);
    // 1 kHz at the device's rate: two zero crossings per cycle.
    int crossings = 0;
    for (std::size_t i = 4096; i + 1 < second.size() / 2; ++i)
        crossings += (second[2 * i] < 0.0f) != (second[2 * (i + 1)] < 0.0f);
    const double seconds = (second.size() / 2 - 4096) / deviceRate;
    EXPECT_NEAR(crossings / seconds, 2000.0, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, DefaultOutput, ::testing::Values(44100.0, 48000.0),
                         [](const auto& info) { return std::to_string(int(info.param)) + "Hz"; });

TEST(DefaultOutputUnit, CannotCapture) {
    CoreAudio::FakeHardware hw;
    hw.devices = {Output(44100)};
    CoreAudio::FakeHALInstall(hw);
    AudioUnit unit = OpenUnit(kAudioUnitSubType_DefaultOutput);
    const UInt32 on = 1;
    EXPECT_NE(AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input,
                                   1, &on, sizeof on),
              noErr);
    AudioComponentInstanceDispose(unit);
}

} // namespace
