// The hardware layer on the test sound server (a sine source at 1000 Hz and two null sinks).

#include "CoreAudio/HALControl.h"
#include "HALTestSupport.h"

#include <pulse/ext-stream-restore.h>
#include <pulse/pulseaudio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace CoreAudio;
using namespace hal_test;

namespace {

class PulseHALTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "no test sound server (PULSE_SERVER is unset)";
        ASSERT_TRUE(HALUseBackend("pulse"));
        ASSERT_EQ(HALBackendName(), "pulse");
    }
    void TearDown() override {
        if (std::getenv("PULSE_SERVER"))
            HALFlushNotifications();
    }

    static bool listed(AudioDeviceID device) {
        const auto devices = deviceList();
        return std::find(devices.begin(), devices.end(), device) != devices.end();
    }
};

struct ListedCase {
    const char* uid;
    const char* name;
    bool isInput;
};

class ListedTest : public PulseHALTest, public ::testing::WithParamInterface<ListedCase> {};

TEST_P(ListedTest, ServerDevicesAreListedWithTheirSide) {
    const auto& c = GetParam();
    OSStatus status = noErr;
    const AudioDeviceID device = deviceForUID(c.uid, &status);
    ASSERT_EQ(status, noErr) << c.uid;
    EXPECT_TRUE(listed(device));
    EXPECT_EQ(deviceString(device, kAudioDevicePropertyDeviceUID), c.uid);
    if (c.name) {
        EXPECT_EQ(deviceString(device, kAudioDevicePropertyDeviceNameCFString), c.name);
    }
    EXPECT_EQ(deviceArray<AudioStreamID>(device, c.isInput, kAudioDevicePropertyStreams).size(),
              1u);
    EXPECT_TRUE(
        deviceArray<AudioStreamID>(device, !c.isInput, kAudioDevicePropertyStreams).empty());
    Float64 rate = 0;
    ASSERT_EQ(deviceGet(device, c.isInput, kAudioDevicePropertyNominalSampleRate, &rate), noErr);
    EXPECT_GT(rate, 0.0);
    AudioValueRange range{};
    ASSERT_EQ(deviceGet(device, c.isInput, kAudioDevicePropertyVolumeRangeDecibels, &range), noErr);
    EXPECT_TRUE(std::isfinite(range.mMinimum));
    // The top of the server's own mixer, about 153 % of the normal volume.
    EXPECT_NEAR(range.mMaximum, 11.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Server, ListedTest,
                         ::testing::Values(ListedCase{"sonarel_sine", nullptr, true},
                                           ListedCase{"sonarel_null", "Sonarel_Null_Output", false},
                                           ListedCase{"sonarel_null2", "Sonarel_Second_Output",
                                                      false}),
                         [](const auto& info) { return std::string(info.param.uid); });

TEST_F(PulseHALTest, MonitorsAreNotInputDevices) {
    OSStatus status = noErr;
    EXPECT_EQ(deviceForUID("sonarel_null.monitor", &status), kAudioDeviceUnknown);
    EXPECT_EQ(status, kAudioHardwareBadDeviceError);
    for (auto device : deviceList()) {
        const auto uid = deviceString(device, kAudioDevicePropertyDeviceUID);
        EXPECT_EQ(uid.find(".monitor"), std::string::npos) << uid;
    }
}

TEST_F(PulseHALTest, DefaultsAreTheServersDefaults) {
    EXPECT_EQ(defaultDevice(true), deviceForUID("sonarel_sine"));
    EXPECT_EQ(defaultDevice(false), deviceForUID("sonarel_null"));
}

TEST_F(PulseHALTest, CapturesTheSineSourceAtItsFrequency) {
    const AudioDeviceID sine = deviceForUID("sonarel_sine");
    Float64 rate = 0;
    ASSERT_EQ(deviceGet(sine, true, kAudioDevicePropertyNominalSampleRate, &rate), noErr);
    UInt32 frames = 0;
    ASSERT_EQ(deviceGet(sine, true, kAudioDevicePropertyBufferFrameSize, &frames), noErr);
    Capture capture;
    capture.wanted = size_t(rate / 2);
    ASSERT_EQ(AudioDeviceAddIOProc(sine, Capture::proc, &capture), noErr);
    ASSERT_EQ(AudioDeviceStart(sine, Capture::proc), noErr);
    const bool full = capture.waitFull();
    ASSERT_EQ(AudioDeviceStop(sine, Capture::proc), noErr);
    ASSERT_EQ(AudioDeviceRemoveIOProc(sine, Capture::proc), noErr);
    ASSERT_TRUE(full);
    for (auto size : capture.bufferFrames)
        ASSERT_EQ(size, frames);
    EXPECT_NEAR(measureFrequency(capture.samples, rate), 1000.0, 2.0);
}

// When each buffer of a capture arrived, on the steady clock; every call counts.
struct ArrivalLog {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<Clock::time_point, UInt32>> buffers;
    size_t frames = 0;

    static OSStatus proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* input,
                         const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*,
                         void* client) {
        auto* self = static_cast<ArrivalLog*>(client);
        if (input->mNumberBuffers == 0)
            return noErr;
        const auto& buffer = input->mBuffers[0];
        const UInt32 frames = buffer.mDataByteSize / (buffer.mNumberChannels * sizeof(float));
        std::lock_guard lock(self->mutex);
        self->buffers.emplace_back(Clock::now(), frames);
        self->frames += frames;
        self->arrived.notify_all();
        return noErr;
    }

    bool waitFrames(size_t wanted) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(20), [&] { return frames >= wanted; });
    }
};

// The sine source delivers two seconds at a time whatever a stream asks: the procedures still
// get small buffers at the clock's pace, and the stop hands on what belongs before it.
TEST_F(PulseHALTest, ABurstySourceArrivesAtTheClocksPace) {
    const AudioDeviceID sine = deviceForUID("sonarel_sine");
    Float64 rate = 0;
    ASSERT_EQ(deviceGet(sine, true, kAudioDevicePropertyNominalSampleRate, &rate), noErr);
    UInt32 cycleFrames = 0;
    ASSERT_EQ(deviceGet(sine, true, kAudioDevicePropertyBufferFrameSize, &cycleFrames), noErr);
    // A device's cycle, however a source delivers: far below a burst.
    EXPECT_LE(cycleFrames / rate, 0.1);
    ArrivalLog log;
    ASSERT_EQ(AudioDeviceAddIOProc(sine, ArrivalLog::proc, &log), noErr);
    ASSERT_EQ(AudioDeviceStart(sine, ArrivalLog::proc), noErr);
    // Past the end of the first burst.
    const bool enough = log.waitFrames(size_t(rate * 2.5));
    ASSERT_EQ(AudioDeviceStop(sine, ArrivalLog::proc), noErr);
    const auto stopped = ArrivalLog::Clock::now();
    ASSERT_EQ(AudioDeviceRemoveIOProc(sine, ArrivalLog::proc), noErr);
    ASSERT_TRUE(enough);

    std::lock_guard lock(log.mutex);
    const auto first = log.buffers.front().first;
    const auto seconds = [&](ArrivalLog::Clock::time_point at) {
        return std::chrono::duration<double>(at - first).count();
    };
    // Generous for a loaded machine, and far below a burst.
    constexpr double kSlack = 0.25;
    size_t before = 0;
    for (const auto& [at, frames] : log.buffers) {
        EXPECT_LE(frames, cycleFrames);
        EXPECT_NEAR(double(before) / rate, seconds(at), kSlack) << "after " << before;
        before += frames;
    }
    EXPECT_NEAR(double(log.frames) / rate, seconds(stopped), kSlack);
}

struct Player {
    std::mutex mutex;
    std::condition_variable played;
    int calls = 0;
    UInt32 frames = 0;
    static OSStatus proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*,
                         const AudioTimeStamp*, AudioBufferList* output, const AudioTimeStamp*,
                         void* client) {
        auto* self = static_cast<Player*>(client);
        std::lock_guard lock(self->mutex);
        const auto& buffer = output->mBuffers[0];
        self->frames = buffer.mDataByteSize / (buffer.mNumberChannels * sizeof(float));
        ++self->calls;
        self->played.notify_all();
        return noErr;
    }
};

TEST_F(PulseHALTest, PlaysToASinkInBuffersOfTheDeviceSize) {
    const AudioDeviceID sink = deviceForUID("sonarel_null2");
    Player player;
    ASSERT_EQ(AudioDeviceAddIOProc(sink, Player::proc, &player), noErr);
    ASSERT_EQ(AudioDeviceStart(sink, Player::proc), noErr);
    bool enough = false;
    {
        std::unique_lock lock(player.mutex);
        enough = player.played.wait_for(lock, std::chrono::seconds(20),
                                        [&] { return player.calls >= 5; });
    }
    ASSERT_EQ(AudioDeviceRemoveIOProc(sink, Player::proc), noErr);
    ASSERT_TRUE(enough);
    EXPECT_EQ(player.frames, 512u);
}

// Renders a staircase, the same step on every channel, that climbs 1/256 a frame from 1/256
// and wraps before 1: every step lands exactly on a 16-bit sample and none is silence, so what
// the sink plays can be read back through its monitor and checked frame by frame.
struct Staircase {
    std::atomic<UInt32> step{0};
    static constexpr UInt32 kSteps = 255;
    static OSStatus proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*,
                         const AudioTimeStamp*, AudioBufferList* output, const AudioTimeStamp*,
                         void* client) {
        auto* self = static_cast<Staircase*>(client);
        const auto& buffer = output->mBuffers[0];
        auto* samples = static_cast<float*>(buffer.mData);
        const UInt32 channels = std::max<UInt32>(buffer.mNumberChannels, 1);
        const UInt32 frames = buffer.mDataByteSize / (channels * sizeof(float));
        for (UInt32 f = 0; f < frames; ++f) {
            const UInt32 step = self->step.fetch_add(1) % kSteps;
            for (UInt32 c = 0; c < channels; ++c)
                samples[f * channels + c] = float(step + 1) / 256.0f;
        }
        return noErr;
    }
};

TEST_F(PulseHALTest, PlayedBuffersReachTheSinkWhole) {
    const AudioDeviceID sink = deviceForUID("sonarel_null2");
    ASSERT_EQ(deviceSet(sink, false, kAudioDevicePropertyVolumeDecibels, Float32(0.0f)), noErr);
    Staircase stairs;
    ASSERT_EQ(AudioDeviceAddIOProc(sink, Staircase::proc, &stairs), noErr);
    ASSERT_EQ(AudioDeviceStart(sink, Staircase::proc), noErr);
    // Two seconds of the monitor cover many server requests of varied sizes.
    constexpr size_t kFrames = 88200;
    FILE* monitor = popen("timeout 20 parec -d sonarel_null2.monitor --raw --format=float32le "
                          "--channels=1 --rate=44100 --latency-msec=20 2>/dev/null",
                          "r");
    ASSERT_NE(monitor, nullptr);
    std::vector<float> heard(kFrames);
    const size_t read = std::fread(heard.data(), sizeof(float), kFrames, monitor);
    pclose(monitor);
    ASSERT_EQ(AudioDeviceRemoveIOProc(sink, Staircase::proc), noErr);
    ASSERT_EQ(read, kFrames);

    // Silence is the sink's own (before the stream, or while a busy machine lets it run dry);
    // every step heard is the one after the last: none lost, none repeated, none out of order.
    std::vector<long> steps;
    for (float v : heard)
        if (const long step = std::lround(v * 256.0f); step != 0)
            steps.push_back(step - 1);
    ASSERT_GT(steps.size(), kFrames / 2);
    size_t faults = 0;
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i] != (steps[i - 1] + 1) % long(Staircase::kSteps))
            ++faults;
    EXPECT_EQ(faults, 0u) << "of " << steps.size() << " frames";
}

TEST_F(PulseHALTest, VolumeIsSetInDecibels) {
    const AudioDeviceID sink = deviceForUID("sonarel_null2");
    ASSERT_EQ(deviceSet(sink, false, kAudioDevicePropertyVolumeDecibels, Float32(-20.0f)), noErr);
    Float32 decibels = 0;
    ASSERT_EQ(deviceGet(sink, false, kAudioDevicePropertyVolumeDecibels, &decibels, 1), noErr);
    EXPECT_NEAR(decibels, -20.0f, 0.1f);
    ASSERT_EQ(deviceSet(sink, false, kAudioDevicePropertyVolumeDecibels, Float32(0.0f)), noErr);
}

// Waits for one hardware property change; the test server plugs and unplugs a sink for it.
struct ListChange {
    std::mutex mutex;
    std::condition_variable changed;
    int changes = 0;
    static OSStatus proc(AudioHardwarePropertyID, void* client) {
        auto* self = static_cast<ListChange*>(client);
        std::lock_guard lock(self->mutex);
        ++self->changes;
        self->changed.notify_all();
        return noErr;
    }
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), done);
    }
};

// The first line a command prints, without its line end.
std::string run(const std::string& command) {
    std::string line;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[128];
        if (fgets(buffer, sizeof(buffer), pipe))
            line = buffer;
        pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

OSStatus deviceGone(AudioDeviceID device, UInt32 channel, Boolean isInput,
                    AudioDevicePropertyID property, void* client) {
    AudioDeviceRemovePropertyListener(device, channel, isInput, property, deviceGone);
    ListChange::proc(property, client);
    return noErr;
}

TEST_F(PulseHALTest, HotPlugOfASinkIsNotified) {
    ListChange list;
    ASSERT_EQ(
        AudioHardwareAddPropertyListener(kAudioHardwarePropertyDevices, ListChange::proc, &list),
        noErr);
    const std::string module = run("pactl load-module module-null-sink sink_name=sonarel_hotplug");
    ASSERT_FALSE(module.empty());
    ASSERT_TRUE(list.waitFor([] { return deviceForUID("sonarel_hotplug") != 0; }));
    const AudioDeviceID plugged = deviceForUID("sonarel_hotplug");

    ListChange gone;
    ASSERT_EQ(AudioDeviceAddPropertyListener(plugged, 0, false, kAudioDevicePropertyDeviceIsAlive,
                                             deviceGone, &gone),
              noErr);
    run("pactl unload-module " + module); // only the module loaded here
    EXPECT_TRUE(gone.waitFor([&] { return gone.changes > 0; }));
    AudioHardwareRemovePropertyListener(kAudioHardwarePropertyDevices, ListChange::proc);
    UInt32 alive = 1;
    deviceGet(plugged, false, kAudioDevicePropertyDeviceIsAlive, &alive);
    EXPECT_EQ(alive, 0u);
}

// Stores the server's routing rule for event sounds (its stream-restore module must be loaded):
// they go to the sink named. True once the server has confirmed it.
bool writeEventSoundRule(const char* sink) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "rule writer");
    bool confirmed = false;
    bool asked = false;
    int done = 0;
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) &&
           std::chrono::steady_clock::now() < deadline) {
        if (!asked && pa_context_get_state(context) == PA_CONTEXT_READY) {
            pa_ext_stream_restore_info rule{};
            rule.name = "sink-input-by-media-role:event";
            rule.device = sink;
            pa_channel_map_init(&rule.channel_map);
            pa_cvolume_init(&rule.volume);
            const auto answered = [](pa_context*, int success, void* self) {
                *static_cast<int*>(self) = success ? 1 : -1;
            };
            if (pa_operation* op = pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &rule, 1,
                                                               1, answered, &done))
                pa_operation_unref(op);
            asked = true;
        }
        pa_mainloop_iterate(loop, 0, nullptr);
        // Between passes of the test's own loop (bounded).
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    confirmed = done == 1;
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return confirmed;
}

AudioDeviceID defaultSystemOutput() {
    AudioDeviceID device = kAudioDeviceUnknown;
    UInt32 size = sizeof(device);
    AudioHardwareGetProperty(kAudioHardwarePropertyDefaultSystemOutputDevice, &size, &device);
    return device;
}

// Waits until the condition holds, at most 20 s.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // poll the condition (bounded)
    return done();
}

TEST_F(PulseHALTest, SystemOutputIsTheSinkOfEventSoundsElseTheDefault) {
    EXPECT_EQ(defaultSystemOutput(), deviceForUID("sonarel_null")); // the server keeps no rules
    const std::string module = run("pactl load-module module-stream-restore");
    ASSERT_FALSE(module.empty());
    const bool written = writeEventSoundRule("sonarel_null2");
    EXPECT_TRUE(written);
    ASSERT_TRUE(HALUseBackend("pulse")); // a connection to a server that keeps rules
    EXPECT_TRUE(eventually([] { return defaultSystemOutput() == deviceForUID("sonarel_null2"); }));
    EXPECT_EQ(defaultDevice(false), deviceForUID("sonarel_null"));
    // A rule that names no sink sends event sounds to the default; the change is followed.
    EXPECT_TRUE(writeEventSoundRule(nullptr));
    EXPECT_TRUE(eventually([] { return defaultSystemOutput() == deviceForUID("sonarel_null"); }));
    run("pactl unload-module " + module);
}

} // namespace
