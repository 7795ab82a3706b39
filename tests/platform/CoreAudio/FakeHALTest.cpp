// The hardware layer on scripted hardware: device lists, look-ups, properties, listeners on the
// notification thread, and I/O procedures.

#include "AllocationCount.h"
#include "CoreAudio/FakeHAL.h"
#include "CoreAudio/HALControl.h"
#include "HALTestSupport.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace CoreAudio;
using namespace hal_test;

namespace {

FakeDevice microphone() {
    FakeDevice d;
    d.uid = "builtin.mic";
    d.name = "Built-in Microphone";
    d.inputChannels = 1;
    d.rates = {{32000.0, 32000.0}, {96000.0, 96000.0}, {48000.0, 48000.0}};
    d.nominalRate = 48000.0;
    d.decibels = {-40.0, 0.0};
    d.volumeDecibels = -10.0f;
    d.inputSources = {{FourCharCodeOf("imic"), "Internal microphone"},
                      {FourCharCodeOf("line"), "Line In"}};
    return d;
}

FakeDevice speakers() {
    FakeDevice d;
    d.uid = "usb.speakers";
    d.name = "USB Speakers";
    d.outputChannels = 2;
    d.hasVolume = false;
    return d;
}

FakeDevice interfaceWithRamp() {
    FakeDevice d;
    d.uid = "usb.interface";
    d.name = "Four Channel Interface";
    d.inputChannels = 4;
    d.outputChannels = 2;
    d.stereoPair[0] = 3;
    d.stereoPair[1] = 4;
    d.signal.kind = FakeSignal::Kind::Ramp;
    return d;
}

class FakeHALTest : public ::testing::Test {
protected:
    void SetUp() override { install(FakeHardware::Pacing::AsFastAsPulled); }
    void TearDown() override { HALFlushNotifications(); }

    void install(FakeHardware::Pacing pacing, std::function<double()> clock = {}) {
        FakeHardware hardware;
        hardware.devices = {microphone(), speakers(), interfaceWithRamp()};
        hardware.pacing = pacing;
        hardware.clock = std::move(clock);
        FakeHALInstall(hardware);
        mic = deviceForUID("builtin.mic");
        out = deviceForUID("usb.speakers");
        box = deviceForUID("usb.interface");
    }

    AudioDeviceID mic = 0, out = 0, box = 0;
};

// ---- device lists and look-ups ----

TEST_F(FakeHALTest, ListsDevicesInOrderWithNamesAndUIDs) {
    EXPECT_EQ(HALBackendName(), "fake");
    const auto devices = deviceList();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices, (std::vector<AudioDeviceID>{mic, out, box}));
    EXPECT_EQ(deviceString(mic, kAudioDevicePropertyDeviceNameCFString), "Built-in Microphone");
    EXPECT_EQ(deviceString(box, kAudioDevicePropertyDeviceUID), "usb.interface");
}

TEST_F(FakeHALTest, UnknownUIDIsAnErrorWithNoDevice) {
    OSStatus status = noErr;
    EXPECT_EQ(deviceForUID("Default Device", &status), kAudioDeviceUnknown);
    EXPECT_EQ(status, kAudioHardwareBadDeviceError);
}

TEST_F(FakeHALTest, DefaultsAreTheFirstDevicesOfEachSide) {
    EXPECT_EQ(defaultDevice(true), mic);
    EXPECT_EQ(defaultDevice(false), out);
}

struct StreamCase {
    const char* name;
    const char* uid;
    bool isInput;
    size_t streams;
    UInt32 channels;
};

class StreamTest : public FakeHALTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamTest, SidesHaveStreamsWithDirectionAndFormat) {
    const auto& c = GetParam();
    const AudioDeviceID device = deviceForUID(c.uid);
    const auto streams = deviceArray<AudioStreamID>(device, c.isInput, kAudioDevicePropertyStreams);
    ASSERT_EQ(streams.size(), c.streams);
    for (auto stream : streams) {
        UInt32 direction = 99, size = sizeof(direction);
        ASSERT_EQ(
            AudioStreamGetProperty(stream, 0, kAudioStreamPropertyDirection, &size, &direction),
            noErr);
        EXPECT_EQ(direction, c.isInput ? 1u : 0u);
        AudioStreamBasicDescription format{};
        ASSERT_EQ(deviceGet(device, c.isInput, kAudioDevicePropertyStreamFormat, &format), noErr);
        EXPECT_EQ(format.mChannelsPerFrame, c.channels);
        EXPECT_EQ(format.mFormatFlags, kAudioFormatFlagsNativeFloatPacked);
        EXPECT_EQ(format.mBytesPerFrame, 4 * c.channels);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, StreamTest,
    ::testing::Values(StreamCase{"MicInput", "builtin.mic", true, 1, 1},
                      StreamCase{"MicOutput", "builtin.mic", false, 0, 0},
                      StreamCase{"SpeakersInput", "usb.speakers", true, 0, 0},
                      StreamCase{"SpeakersOutput", "usb.speakers", false, 1, 2},
                      StreamCase{"InterfaceInput", "usb.interface", true, 1, 4},
                      StreamCase{"InterfaceOutput", "usb.interface", false, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeHALTest, DataSourcesHaveIDsAndNames) {
    const auto ids = deviceArray<UInt32>(mic, true, kAudioDevicePropertyDataSources);
    ASSERT_EQ(ids.size(), 2u);
    UInt32 id = ids[1];
    CFStringRef name = nullptr;
    AudioValueTranslation translation{&id, sizeof(id), &name, sizeof(name)};
    UInt32 size = sizeof(translation);
    ASSERT_EQ(AudioDeviceGetProperty(mic, 0, true, kAudioDevicePropertyDataSourceNameForIDCFString,
                                     &size, &translation),
              noErr);
    EXPECT_STREQ(CFStringGetCStringPtr(name, kCFStringEncodingUTF8), "Line In");
    CFRelease(name);

    ASSERT_EQ(deviceSet(mic, true, kAudioDevicePropertyDataSource, ids[1]), noErr);
    UInt32 current = 0;
    ASSERT_EQ(deviceGet(mic, true, kAudioDevicePropertyDataSource, &current), noErr);
    EXPECT_EQ(current, ids[1]);
}

struct ErrorCase {
    const char* name;
    bool byUID; // false: a device id that never existed
    AudioDevicePropertyID property;
    bool isInput;
    UInt32 size;
    OSStatus expected;
};

class PropertyErrorTest : public FakeHALTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(PropertyErrorTest, ReadsFailWithTheLayersStatus) {
    const auto& c = GetParam();
    const AudioDeviceID device = c.byUID ? out : AudioDeviceID(0xDEAD);
    unsigned char buffer[64] = {};
    UInt32 size = c.size;
    EXPECT_EQ(AudioDeviceGetProperty(device, 0, c.isInput, c.property, &size, buffer), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, PropertyErrorTest,
    ::testing::Values(ErrorCase{"UnknownDevice", false, kAudioDevicePropertyNominalSampleRate,
                                false, 8, kAudioHardwareBadDeviceError},
                      ErrorCase{"UnknownProperty", true, FourCharCodeOf("zzzz"), false, 8,
                                kAudioHardwareUnknownPropertyError},
                      ErrorCase{"ShortBuffer", true, kAudioDevicePropertyNominalSampleRate, false,
                                4, kAudioHardwareBadPropertySizeError},
                      ErrorCase{"NoDataSources", true, kAudioDevicePropertyDataSources, false, 8,
                                kAudioHardwareUnknownPropertyError},
                      ErrorCase{"NoVolume", true, kAudioDevicePropertyVolumeDecibels, false, 4,
                                kAudioHardwareUnknownPropertyError},
                      ErrorCase{"FormatOfSideWithoutChannels", true,
                                kAudioDevicePropertyStreamFormat, true, 40,
                                kAudioHardwareUnknownPropertyError}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- volume ----

struct VolumeCase {
    const char* name;
    UInt32 channel;
    Float32 written;
    Float32 read;
};

class VolumeTest : public FakeHALTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeTest, DecibelsAreKeptWithinTheRange) {
    const auto& c = GetParam();
    Boolean writable = false;
    ASSERT_EQ(AudioDeviceGetPropertyInfo(mic, c.channel, true, kAudioDevicePropertyVolumeDecibels,
                                         nullptr, &writable),
              noErr);
    EXPECT_TRUE(writable);
    ASSERT_EQ(deviceSet(mic, true, kAudioDevicePropertyVolumeDecibels, c.written, c.channel),
              noErr);
    Float32 decibels = 99.0f, scalar = 99.0f;
    ASSERT_EQ(deviceGet(mic, true, kAudioDevicePropertyVolumeDecibels, &decibels, c.channel),
              noErr);
    EXPECT_FLOAT_EQ(decibels, c.read);
    ASSERT_EQ(deviceGet(mic, true, kAudioDevicePropertyVolumeScalar, &scalar, c.channel), noErr);
    EXPECT_FLOAT_EQ(scalar, (c.read + 40.0f) / 40.0f);
}

INSTANTIATE_TEST_SUITE_P(Channels, VolumeTest,
                         ::testing::Values(VolumeCase{"MasterInRange", 0, -20.0f, -20.0f},
                                           VolumeCase{"ChannelInRange", 1, -5.0f, -5.0f},
                                           VolumeCase{"BelowFloor", 1, -90.0f, -40.0f},
                                           VolumeCase{"AboveTop", 0, 6.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeHALTest, FormatMatchKeepsDeviceChannelsAndASupportedRate) {
    AudioStreamBasicDescription wanted{};
    wanted.mSampleRate = 44100.0; // not offered by the microphone
    wanted.mFormatID = kAudioFormatLinearPCM;
    wanted.mChannelsPerFrame = 2;
    UInt32 size = sizeof(wanted);
    ASSERT_EQ(
        AudioDeviceGetProperty(mic, 0, true, kAudioDevicePropertyStreamFormatMatch, &size, &wanted),
        noErr);
    EXPECT_EQ(wanted.mChannelsPerFrame, 1u);
    EXPECT_EQ(wanted.mSampleRate, 48000.0);
    EXPECT_EQ(wanted.mFormatFlags & kAudioFormatFlagIsFloat, kAudioFormatFlagIsFloat);
}

// ---- listeners ----

struct Heard {
    std::mutex mutex;
    std::vector<UInt32> properties;
    std::vector<UInt32> values; // what the listener read at the time
    bool allOnNotificationThread = true;
    std::thread::id caller = std::this_thread::get_id();
    int calls = 0;

    void note(UInt32 property, UInt32 value) {
        std::lock_guard lock(mutex);
        properties.push_back(property);
        values.push_back(value);
        allOnNotificationThread = allOnNotificationThread && HALIsNotificationThread() &&
                                  std::this_thread::get_id() != caller;
        ++calls;
    }
};

OSStatus hardwareHeard(AudioHardwarePropertyID property, void* client) {
    UInt32 count = UInt32(deviceList().size());
    static_cast<Heard*>(client)->note(property, count);
    return noErr;
}

OSStatus aliveHeard(AudioDeviceID device, UInt32, Boolean isInput, AudioDevicePropertyID property,
                    void* client) {
    UInt32 alive = 99;
    deviceGet(device, isInput, kAudioDevicePropertyDeviceIsAlive, &alive);
    static_cast<Heard*>(client)->note(property, alive);
    return noErr;
}

OSStatus rateHeard(AudioDeviceID device, UInt32, Boolean isInput, AudioDevicePropertyID property,
                   void* client) {
    Float64 rate = 0;
    deviceGet(device, isInput, kAudioDevicePropertyNominalSampleRate, &rate);
    static_cast<Heard*>(client)->note(property, UInt32(rate));
    return noErr;
}

// Removes itself, as the recording engine's device-alive listener does.
OSStatus removesItself(AudioDeviceID device, UInt32 channel, Boolean isInput,
                       AudioDevicePropertyID property, void* client) {
    const OSStatus removed =
        AudioDeviceRemovePropertyListener(device, channel, isInput, property, removesItself);
    static_cast<Heard*>(client)->note(property, UInt32(removed));
    return removed;
}

TEST_F(FakeHALTest, HotPlugNotifiesTheDeviceListOnTheNotificationThread) {
    Heard heard;
    ASSERT_EQ(
        AudioHardwareAddPropertyListener(kAudioHardwarePropertyDevices, hardwareHeard, &heard),
        noErr);
    FakeDevice extra = speakers();
    extra.uid = "usb.headset";
    extra.name = "Headset";
    const AudioDeviceID headset = FakeHALPlug(extra);
    ASSERT_NE(headset, kAudioDeviceUnknown);
    EXPECT_EQ(FakeHALPlug(extra), kAudioDeviceUnknown) << "a UID is plugged once";
    HALFlushNotifications(); // the listener reads the list when it runs
    ASSERT_TRUE(FakeHALUnplug("usb.headset"));
    HALFlushNotifications();
    AudioHardwareRemovePropertyListener(kAudioHardwarePropertyDevices, hardwareHeard);

    EXPECT_EQ(heard.values, (std::vector<UInt32>{4, 3}));
    EXPECT_TRUE(heard.allOnNotificationThread);
    EXPECT_EQ(deviceForUID("usb.headset"), kAudioDeviceUnknown);
}

TEST_F(FakeHALTest, UnplugMakesDeviceNotAliveAndMovesTheDefault) {
    Heard heard;
    ASSERT_EQ(AudioDeviceAddPropertyListener(mic, 0, true, kAudioDevicePropertyDeviceIsAlive,
                                             aliveHeard, &heard),
              noErr);
    ASSERT_TRUE(FakeHALUnplug("builtin.mic"));
    HALFlushNotifications();
    EXPECT_EQ(heard.values, (std::vector<UInt32>{0}));
    EXPECT_TRUE(heard.allOnNotificationThread);

    EXPECT_EQ(defaultDevice(true), box);
    Float64 rate = 0;
    EXPECT_EQ(deviceGet(mic, true, kAudioDevicePropertyNominalSampleRate, &rate),
              kAudioHardwareBadDeviceError);
}

TEST_F(FakeHALTest, RateChangeNotifiesWildcardListenerWithTheNewRate) {
    Heard heard;
    ASSERT_EQ(AudioDeviceAddPropertyListener(mic, kAudioPropertyWildcardChannel, true,
                                             kAudioDevicePropertyNominalSampleRate, rateHeard,
                                             &heard),
              noErr);
    EXPECT_FALSE(FakeHALChangeRate("builtin.mic", 44100.0)) << "not among the device's rates";
    ASSERT_TRUE(FakeHALChangeRate("builtin.mic", 96000.0)); // as the device itself changes
    HALFlushNotifications(); // the listener reads the rate when it runs
    ASSERT_EQ(deviceSet(mic, true, kAudioDevicePropertyNominalSampleRate, Float64(32000.0)), noErr);
    HALFlushNotifications();
    AudioDeviceRemovePropertyListener(mic, kAudioPropertyWildcardChannel, true,
                                      kAudioDevicePropertyNominalSampleRate, rateHeard);
    EXPECT_EQ(heard.values, (std::vector<UInt32>{96000, 32000}));
    EXPECT_TRUE(heard.allOnNotificationThread);
}

TEST_F(FakeHALTest, ListenerThatRemovesItselfFiresOncePerRegistration) {
    Heard heard;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(AudioDeviceAddPropertyListener(
                      box, 0, true, kAudioDevicePropertyNominalSampleRate, removesItself, &heard),
                  noErr);
    for (Float64 rate : {48000.0, 44100.0, 48000.0})
        ASSERT_TRUE(FakeHALChangeRate("usb.interface", rate));
    HALFlushNotifications();
    EXPECT_EQ(heard.calls, 2);
    EXPECT_EQ(heard.values, (std::vector<UInt32>{noErr, noErr}));
    EXPECT_EQ(AudioDeviceRemovePropertyListener(box, 0, true, kAudioDevicePropertyNominalSampleRate,
                                                removesItself),
              kAudioHardwareIllegalOperationError);
}

// ---- I/O ----

class RampTest : public FakeHALTest, public ::testing::WithParamInterface<UInt32> {};

TEST_P(RampTest, DeliversTheRampWithoutGapsInBuffersOfTheDeviceSize) {
    const UInt32 frames = GetParam();
    ASSERT_EQ(deviceSet(box, true, kAudioDevicePropertyBufferFrameSize, frames), noErr);
    Capture capture;
    capture.wanted = 20 * frames;
    ASSERT_EQ(AudioDeviceAddIOProc(box, Capture::proc, &capture), noErr);
    ASSERT_EQ(AudioDeviceStart(box, Capture::proc), noErr);
    ASSERT_TRUE(capture.waitFull());
    ASSERT_EQ(AudioDeviceStop(box, Capture::proc), noErr);
    ASSERT_EQ(AudioDeviceRemoveIOProc(box, Capture::proc), noErr);

    EXPECT_EQ(capture.channels, 4u);
    for (auto size : capture.bufferFrames)
        ASSERT_EQ(size, frames);
    for (size_t i = 0; i < capture.samples.size(); ++i)
        ASSERT_EQ(capture.samples[i], float(i)) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, RampTest, ::testing::Values(64u, 512u, 4096u));

TEST_F(FakeHALTest, RunningFollowsStartAndStop) {
    Capture capture;
    capture.wanted = 1;
    ASSERT_EQ(AudioDeviceStart(box, Capture::proc), kAudioHardwareIllegalOperationError)
        << "a procedure is added before it starts";
    ASSERT_EQ(AudioDeviceAddIOProc(box, Capture::proc, &capture), noErr);
    UInt32 running = 99;
    deviceGet(box, false, kAudioDevicePropertyDeviceIsRunning, &running);
    EXPECT_EQ(running, 0u);
    ASSERT_EQ(AudioDeviceStart(box, Capture::proc), noErr);
    deviceGet(box, false, kAudioDevicePropertyDeviceIsRunning, &running);
    EXPECT_EQ(running, 1u);
    ASSERT_EQ(AudioDeviceRemoveIOProc(box, Capture::proc), noErr);
    deviceGet(box, false, kAudioDevicePropertyDeviceIsRunning, &running);
    EXPECT_EQ(running, 0u);
}

struct SelfStopper {
    std::atomic<int> calls{0};
    static OSStatus proc(AudioDeviceID device, const AudioTimeStamp*, const AudioBufferList*,
                         const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*,
                         void* client) {
        auto* self = static_cast<SelfStopper*>(client);
        if (++self->calls % 3 == 0)
            AudioDeviceStop(device, proc);
        return noErr;
    }
};

TEST_F(FakeHALTest, ProcedureMayStopItsOwnDevice) {
    SelfStopper stopper;
    ASSERT_EQ(AudioDeviceAddIOProc(box, SelfStopper::proc, &stopper), noErr);
    ASSERT_EQ(AudioDeviceStart(box, SelfStopper::proc), noErr);
    UInt32 running = 1;
    while (running) // the procedure's own stop ends the run
        deviceGet(box, false, kAudioDevicePropertyDeviceIsRunning, &running);
    EXPECT_EQ(stopper.calls.load(), 3);
    // It can be started again.
    ASSERT_EQ(AudioDeviceStart(box, SelfStopper::proc), noErr);
    running = 1;
    while (running)
        deviceGet(box, false, kAudioDevicePropertyDeviceIsRunning, &running);
    EXPECT_EQ(stopper.calls.load(), 6);
    ASSERT_EQ(AudioDeviceRemoveIOProc(box, SelfStopper::proc), noErr);
}

// Counts its calls and every call that came after the test said its stop or removal returned.
struct StopWatch {
    std::atomic<bool> stopped{false};
    std::atomic<int> calls{0};
    std::atomic<int> late{0};
    static OSStatus proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*,
                         const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*,
                         void* client) {
        auto* self = static_cast<StopWatch*>(client);
        if (self->stopped.load())
            ++self->late;
        ++self->calls;
        return noErr;
    }
};

// Waits, bounded, for a count kept by a procedure to reach a value.
bool reaches(const std::atomic<int>& count, int wanted) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (count.load() < wanted)
        if (std::chrono::steady_clock::now() > limit)
            return false;
        else
            std::this_thread::yield();
    return true;
}

TEST_F(FakeHALTest, NoProcedureIsCalledAfterItsStopOrRemovalReturns) {
    // A second procedure keeps the device's cycles running while the first stops, so each stop
    // races a cycle that may be calling it.
    Capture keeper;
    ASSERT_EQ(AudioDeviceAddIOProc(box, Capture::proc, &keeper), noErr);
    ASSERT_EQ(AudioDeviceStart(box, Capture::proc), noErr);
    StopWatch watch;
    for (int round = 0; round < 300; ++round) {
        const bool remove = round % 2 == 1;
        watch.stopped = false;
        const int before = watch.calls.load();
        ASSERT_EQ(AudioDeviceAddIOProc(box, StopWatch::proc, &watch), noErr);
        ASSERT_EQ(AudioDeviceStart(box, StopWatch::proc), noErr);
        ASSERT_TRUE(reaches(watch.calls, before + 1 + round % 3)) << "round " << round;
        ASSERT_EQ(remove ? AudioDeviceRemoveIOProc(box, StopWatch::proc)
                         : AudioDeviceStop(box, StopWatch::proc),
                  noErr);
        watch.stopped = true;
        // Cycles after the return show any call that slipped through.
        ASSERT_TRUE(reaches(keeper.calls, keeper.calls.load() + 2)) << "round " << round;
        ASSERT_EQ(watch.late.load(), 0) << "called after its " << (remove ? "removal" : "stop")
                                        << " returned, round " << round;
    }
    ASSERT_EQ(AudioDeviceRemoveIOProc(box, Capture::proc), noErr); // the last round removed
}

struct Tone {
    static OSStatus proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*,
                         const AudioTimeStamp*, AudioBufferList* output, const AudioTimeStamp*,
                         void*) {
        auto& buffer = output->mBuffers[0];
        auto* samples = static_cast<float*>(buffer.mData);
        for (UInt32 i = 0; i < buffer.mDataByteSize / sizeof(float); ++i)
            samples[i] = 0.25f;
        return noErr;
    }
};

// Counts what the I/O thread allocates between one call of the procedure and the next: the
// rest of the cycle, the device's own loop, and the start of the next cycle.
struct BetweenCycles {
    std::atomic<int> calls{0};
    std::atomic<size_t> allocations{0};
    static OSStatus proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*,
                         const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*,
                         void* client) {
        auto* self = static_cast<BetweenCycles*>(client);
        const int call = ++self->calls;
        if (call > 10) // the first cycles may still make what the run keeps
            self->allocations += alloc_count::end();
        alloc_count::begin();
        return noErr;
    }
};

TEST_F(FakeHALTest, ASteadyCycleAllocatesNothing) {
    if (!alloc_count::available())
        GTEST_SKIP() << "the sanitizer's runtime owns operator new";
    BetweenCycles counter;
    // A second procedure plays, so that the cycle mixes the two outputs.
    ASSERT_EQ(AudioDeviceAddIOProc(box, BetweenCycles::proc, &counter), noErr);
    ASSERT_EQ(AudioDeviceAddIOProc(box, Tone::proc, nullptr), noErr);
    ASSERT_EQ(AudioDeviceStart(box, BetweenCycles::proc), noErr);
    ASSERT_EQ(AudioDeviceStart(box, Tone::proc), noErr);
    ASSERT_TRUE(reaches(counter.calls, 1000));
    ASSERT_EQ(AudioDeviceRemoveIOProc(box, Tone::proc), noErr);
    ASSERT_EQ(AudioDeviceRemoveIOProc(box, BetweenCycles::proc), noErr);
    EXPECT_EQ(counter.allocations.load(), 0u);
}


TEST_F(FakeHALTest, OutputDevicePlaysWhatTheProcedureWrites) {
    std::mutex mutex;
    std::condition_variable played;
    std::vector<float> heard;
    FakeDevice sink = speakers();
    sink.uid = "capture.sink";
    sink.onOutput = [&](const float* samples, UInt32 frames, UInt32 channels) {
        std::lock_guard lock(mutex);
        if (!heard.empty())
            return; // later cycles may run after the procedure was removed
        heard.assign(samples, samples + size_t(frames) * channels);
        played.notify_all();
    };
    const AudioDeviceID device = FakeHALPlug(sink);
    ASSERT_EQ(AudioDeviceAddIOProc(device, Tone::proc, nullptr), noErr);
    ASSERT_EQ(AudioDeviceStart(device, Tone::proc), noErr);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            played.wait_for(lock, std::chrono::seconds(20), [&] { return !heard.empty(); }));
    }
    ASSERT_EQ(AudioDeviceRemoveIOProc(device, Tone::proc), noErr);
    ASSERT_EQ(heard.size(), 512u * 2);
    for (float sample : heard)
        ASSERT_EQ(sample, 0.25f);
}

// A mono file of 1000 frames whose frame i holds i / 1000.
std::string writeRampFile() {
    const auto path = (std::filesystem::temp_directory_path() /
                       ("hal-signal-" + std::to_string(getpid()) + ".wav"))
                          .string();
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(1000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i) / 1000.0f;
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return path;
}

struct SignalCase {
    const char* name;
    FakeSignal::Kind kind;
    bool fromFile;
    std::function<void(const std::vector<float>&)> check;
    Float32 volume = 0.0f; // the input's volume in decibels: 0 gives the signal as given
};

class SignalTest : public FakeHALTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, InputDeviceCapturesItsSignal) {
    const auto& c = GetParam();
    FakeDevice device = microphone();
    device.uid = "signal";
    device.inputChannels = 2;
    device.signal.kind = c.kind;
    device.signal.frequency = 440.0;
    device.volumeDecibels = c.volume;
    const std::string path = c.fromFile ? writeRampFile() : "";
    device.signal.path = path;
    const AudioDeviceID id = FakeHALPlug(device);
    Capture capture;
    capture.wanted = 48000;
    ASSERT_EQ(AudioDeviceAddIOProc(id, Capture::proc, &capture), noErr);
    ASSERT_EQ(AudioDeviceStart(id, Capture::proc), noErr);
    ASSERT_TRUE(capture.waitFull());
    ASSERT_EQ(AudioDeviceRemoveIOProc(id, Capture::proc), noErr);
    if (!path.empty())
        std::filesystem::remove(path);
    EXPECT_EQ(capture.channels, 2u);
    c.check(capture.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(
        SignalCase{"Silence", FakeSignal::Kind::Silence, false,
                   [](const std::vector<float>& s) {
                       EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float v) { return v == 0; }));
                   }},
        SignalCase{"Sine", FakeSignal::Kind::Sine, false,
                   [](const std::vector<float>& s) {
                       EXPECT_NEAR(measureFrequency(s, 48000.0), 440.0, 0.5);
                       EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 0.5f, 0.001f);
                   }},
        // A real input sounds at its volume: -20 dB takes the peak of 0.5 to 0.05.
        SignalCase{"SineAtItsVolume", FakeSignal::Kind::Sine, false,
                   [](const std::vector<float>& s) {
                       EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 0.05f, 1e-4f);
                       EXPECT_NEAR(*std::min_element(s.begin(), s.end()), -0.05f, 1e-4f);
                   },
                   -20.0f},
        SignalCase{"FileInALoop", FakeSignal::Kind::File, true,
                   [](const std::vector<float>& s) {
                       for (size_t i = 0; i < s.size(); ++i)
                           ASSERT_FLOAT_EQ(s[i], float(i % 1000) / 1000.0f) << "frame " << i;
                   }},
        SignalCase{"UnreadableFileIsSilent", FakeSignal::Kind::File, false,
                   [](const std::vector<float>& s) {
                       EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float v) { return v == 0; }));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FallbackHardware, OneSilentInputAndOneNullOutput) {
    ASSERT_TRUE(HALUseBackend("fake"));
    std::vector<std::string> names;
    for (auto device : deviceList())
        names.push_back(deviceString(device, kAudioDevicePropertyDeviceNameCFString));
    EXPECT_EQ(names, (std::vector<std::string>{"Silent Input", "Null Output"}));
    EXPECT_EQ(deviceString(defaultDevice(true), kAudioDevicePropertyDeviceUID),
              "sonarel.fake.input");
    EXPECT_EQ(deviceString(defaultDevice(false), kAudioDevicePropertyDeviceUID),
              "sonarel.fake.output");
}

// A clock the test moves by hand.
struct ManualClock {
    std::atomic<double> now{100.0};
    void advance(double seconds) {
        now = now + seconds;
        FakeHALClockAdvanced();
    }
};

TEST_F(FakeHALTest, PacedIODeliversOneBufferPerBufferDurationOfTheClock) {
    ManualClock clock;
    install(FakeHardware::Pacing::Clock, [&clock] { return clock.now.load(); });
    Capture capture;
    capture.wanted = 10 * 512;
    ASSERT_EQ(AudioDeviceAddIOProc(box, Capture::proc, &capture), noErr);
    ASSERT_EQ(AudioDeviceStart(box, Capture::proc), noErr);
    clock.advance(10 * 512 / 44100.0 + 1e-6);
    ASSERT_TRUE(capture.waitFull());
    ASSERT_EQ(AudioDeviceRemoveIOProc(box, Capture::proc), noErr);
    EXPECT_EQ(capture.calls.load(), 10);
}

} // namespace
