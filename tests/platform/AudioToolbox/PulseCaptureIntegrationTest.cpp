// The device input unit against a real sound server: the server's sine source, captured
// through the unit, arrives at its frequency.

#include "Signals.h"

#include "CoreAudio/HALControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace TestSignals;

namespace {

struct Capture {
    AudioUnit unit = nullptr;
    std::vector<float> buffer = std::vector<float>(32768);
    std::mutex lock;
    std::condition_variable ready;
    std::vector<float> samples;
    std::size_t wanted = 0;

    static OSStatus InputProc(void* refCon, AudioUnitRenderActionFlags* flags,
                              const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                              AudioBufferList*) {
        auto* c = static_cast<Capture*>(refCon);
        AudioBufferList list{1, {{2, UInt32(c->buffer.size() * 4), c->buffer.data()}}};
        const OSStatus status = AudioUnitRender(c->unit, flags, time, bus, frames, &list);
        if (status == noErr) {
            std::lock_guard<std::mutex> guard(c->lock);
            if (c->samples.size() < c->wanted)
                c->samples.insert(c->samples.end(), c->buffer.begin(),
                                  c->buffer.begin() + list.mBuffers[0].mDataByteSize / 4);
            if (c->samples.size() >= c->wanted)
                c->ready.notify_all();
        }
        return status;
    }
};

AudioDeviceID DeviceNamed(const std::string& uid) {
    CFStringRef text = CFStringCreateWithCString(nullptr, uid.c_str(), kCFStringEncodingUTF8);
    AudioDeviceID device = 0;
    AudioValueTranslation t{&text, sizeof text, &device, sizeof device};
    UInt32 size = sizeof t;
    AudioHardwareGetProperty(kAudioHardwarePropertyDeviceForUID, &size, &t);
    CFRelease(text);
    return device;
}

TEST(PulseCapture, TheSineSourceArrivesAtItsFrequency) {
    if (!std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
    ASSERT_TRUE(CoreAudio::HALUseBackend("pulse"));
    const AudioDeviceID device = DeviceNamed("sonarel_sine");
    ASSERT_NE(device, 0u) << "the sine source is not an input device";

    Capture capture;
    const AudioComponentDescription d{kAudioUnitType_Output, kAudioUnitSubType_HALOutput,
                                      kAudioUnitManufacturer_Apple, 0, 0};
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &capture.unit), noErr);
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
    const auto client = Float(deviceSide.mSampleRate, 2);
    ASSERT_EQ(AudioUnitSetProperty(capture.unit, kAudioUnitProperty_StreamFormat,
                                   kAudioUnitScope_Output, 1, &client, sizeof client),
              noErr);
    if (deviceSide.mChannelsPerFrame == 1) {
        const SInt32 map[2] = {0, 0};
        AudioUnitSetProperty(capture.unit, kAudioOutputUnitProperty_ChannelMap,
                             kAudioUnitScope_Input, 1, map, sizeof map);
    }
    const AURenderCallbackStruct callback{Capture::InputProc, &capture};
    ASSERT_EQ(AudioUnitSetProperty(capture.unit, kAudioOutputUnitProperty_SetInputCallback,
                                   kAudioUnitScope_Global, 0, &callback, sizeof callback),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(capture.unit), noErr);
    capture.wanted = std::size_t(client.mSampleRate) * 2; // one second
    ASSERT_EQ(AudioOutputUnitStart(capture.unit), noErr);
    {
        std::unique_lock<std::mutex> guard(capture.lock);
        ASSERT_TRUE(capture.ready.wait_for(guard, std::chrono::seconds(20), [&] {
            return capture.samples.size() >= capture.wanted;
        }));
    }
    AudioOutputUnitStop(capture.unit);
    AudioComponentInstanceDispose(capture.unit);

    const std::vector<float> s(capture.samples.begin(), capture.samples.begin() + capture.wanted);
    int crossings = 0;
    for (std::size_t i = 1; i < s.size() / 2; ++i)
        crossings += (s[2 * (i - 1)] < 0.0f) != (s[2 * i] < 0.0f);
    EXPECT_NEAR(crossings / 2.0, 1000.0, 20.0);
    EXPECT_GT(Rms(s, 2, 0), 0.01);
}

} // namespace
