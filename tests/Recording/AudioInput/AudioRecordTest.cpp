// The device capture unit on the scripted hardware: the client format it settles on, the
// channels it takes from mono and multichannel devices, and the rate listener.

#include "EngineFixture.h"

#include <sndfile.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

using namespace engine_test;

// Collects what a capture unit hands its data callback (device I/O thread).
struct Captured {
    std::mutex lock;
    std::vector<float> samples;
    std::vector<std::pair<AudioStreamBasicDescription, AudioStreamBasicDescription>> changes;

    static OSStatus Data(void* refcon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* list) {
        auto* self = static_cast<Captured*>(refcon);
        std::lock_guard<std::mutex> guard(self->lock);
        const auto* data = static_cast<const float*>(list->mBuffers[0].mData);
        self->samples.insert(self->samples.end(), data, data + frames * 2);
        self->changed.notify_all();
        return noErr;
    }
    static OSStatus Format(AudioRecord*, void* refcon, AudioStreamBasicDescription oldFormat,
                           AudioStreamBasicDescription newFormat) {
        auto* self = static_cast<Captured*>(refcon);
        std::lock_guard<std::mutex> guard(self->lock);
        self->changes.emplace_back(oldFormat, newFormat);
        return noErr;
    }
    // Waits (bounded) until `frames` frames came.
    bool waitFor(std::size_t frames) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20),
                                [&] { return samples.size() / 2 >= frames; });
    }
    std::condition_variable changed;
};

class AudioRecordCapture : public EngineFixture {
protected:
    void TearDown() override {
        AudioRecord_Dispose(&record);
        EXPECT_EQ(record, nullptr);
        EngineFixture::TearDown();
    }
    OSStatus create(const std::string& uid, AudioStreamBasicDescription wanted) {
        format = wanted;
        return AudioRecord_Create(&record, Device(uid), 0, &format, Captured::Data, &captured);
    }
    // Runs the capture until `frames` frames came (the clock moves a device buffer at a time).
    void capture(std::size_t frames, double rate, UInt32 step = 512) {
        for (std::size_t done = 0; done < frames;) {
            advance(step / rate);
            done += step;
            ASSERT_TRUE(captured.waitFor(std::min(done, frames)));
        }
    }

    AudioRecord* record = nullptr;
    AudioStreamBasicDescription format{};
    Captured captured;
};

struct RateCase {
    const char* name;
    std::vector<AudioValueRange> rates;
    Float64 expected;
};

class AudioRecordRate : public AudioRecordCapture,
                        public ::testing::WithParamInterface<RateCase> {};

TEST_P(AudioRecordRate, TheClientFormatTakesTheClosestDeviceRate) {
    CoreAudio::FakeDevice mic = RampInput("mic");
    mic.rates = GetParam().rates;
    mic.nominalRate = GetParam().rates.front().mMaximum;
    install({mic});
    ASSERT_EQ(create("mic", FloatStereo(44100.0)), noErr);
    EXPECT_EQ(format.mSampleRate, GetParam().expected);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(format.mBytesPerFrame, 8u);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, AudioRecordRate,
    ::testing::Values(RateCase{"NearestAboveWins", {{32000, 32000}, {48000, 48000}}, 48000.0},
                      RateCase{"OnlyRangeBelow", {{32000, 32000}}, 32000.0},
                      RateCase{"ExactRate", {{44100, 44100}, {48000, 48000}}, 44100.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioRecordCapture, AMonoDeviceFeedsBothClientChannels) {
    CoreAudio::FakeDevice mic = RampInput("mic");
    mic.inputChannels = 1;
    install({mic});
    ASSERT_EQ(create("mic", FloatStereo(44100.0)), noErr);
    ASSERT_EQ(AudioRecord_Start(record), noErr);
    EXPECT_TRUE(AudioRecord_IsRunning(record));
    capture(4096, 44100.0);
    ASSERT_EQ(AudioRecord_Stop(record), noErr);
    EXPECT_FALSE(AudioRecord_IsRunning(record));
    std::lock_guard<std::mutex> guard(captured.lock);
    EXPECT_TRUE(IsRamp(captured.samples, 4096));
    EXPECT_EQ(captured.samples[0], 0.0f);
}

TEST_F(AudioRecordCapture, AFourChannelDeviceDeliversItsPreferredPair) {
    // Each device channel carries its own constant: channel c holds (c + 1) / 10.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("four-" + std::to_string(getpid()) + ".wav"))
            .string();
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 4;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames;
    for (int f = 0; f < 4410; ++f)
        frames.insert(frames.end(), {0.1f, 0.2f, 0.3f, 0.4f});
    sf_writef_float(file, frames.data(), 4410);
    sf_close(file);

    CoreAudio::FakeDevice interface = RampInput("interface");
    interface.inputChannels = 4;
    interface.stereoPair[0] = 3;
    interface.stereoPair[1] = 4;
    interface.signal = {CoreAudio::FakeSignal::Kind::File, 0, 0, path};
    install({interface});
    std::filesystem::remove(path); // read whole when the device is plugged
    ASSERT_EQ(create("interface", FloatStereo(44100.0)), noErr);
    ASSERT_EQ(AudioRecord_Start(record), noErr);
    capture(2048, 44100.0);
    ASSERT_EQ(AudioRecord_Stop(record), noErr);
    std::lock_guard<std::mutex> guard(captured.lock);
    ASSERT_GE(captured.samples.size(), 4096u);
    for (std::size_t i = 0; i < 2048; ++i) {
        ASSERT_FLOAT_EQ(captured.samples[2 * i], 0.3f) << "frame " << i;
        ASSERT_FLOAT_EQ(captured.samples[2 * i + 1], 0.4f) << "frame " << i;
    }
}

TEST_F(AudioRecordCapture, ARateChangeIsReportedAsOldAndNewFormat) {
    install({RampInput("mic")});
    ASSERT_EQ(create("mic", FloatStereo(44100.0)), noErr);
    ASSERT_EQ(AudioRecord_SetFormatCallback(record, Captured::Format, &captured), noErr);
    ASSERT_TRUE(CoreAudio::FakeHALChangeRate("mic", 48000.0));
    CoreAudio::HALFlushNotifications();
    std::lock_guard<std::mutex> guard(captured.lock);
    ASSERT_EQ(captured.changes.size(), 1u);
    auto [before, after] = captured.changes.front();
    EXPECT_EQ(before.mSampleRate, 44100.0);
    EXPECT_EQ(after.mSampleRate, 48000.0);
    after.mSampleRate = before.mSampleRate;
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "only the rate may differ";
    // The record keeps the format it was made with.
    EXPECT_EQ(record->clientFormat.mSampleRate, 44100.0);
}

TEST_F(AudioRecordCapture, DisposingOneOfTwoUnitsOnADeviceLeavesTheOtherListening) {
    // The controller's input and the session editor's meter input both capture the default
    // device; the newer one goes first.
    install({RampInput("mic")});
    ASSERT_EQ(create("mic", FloatStereo(44100.0)), noErr);
    ASSERT_EQ(AudioRecord_SetFormatCallback(record, Captured::Format, &captured), noErr);
    Captured newerCaptured;
    AudioRecord* newer = nullptr;
    AudioStreamBasicDescription newerFormat = FloatStereo(44100.0);
    ASSERT_EQ(
        AudioRecord_Create(&newer, Device("mic"), 0, &newerFormat, Captured::Data, &newerCaptured),
        noErr);
    ASSERT_EQ(AudioRecord_SetFormatCallback(newer, Captured::Format, &newerCaptured), noErr);
    ASSERT_EQ(AudioRecord_Dispose(&newer), noErr);

    ASSERT_TRUE(CoreAudio::FakeHALChangeRate("mic", 48000.0));
    CoreAudio::HALFlushNotifications(); // a freed unit still registered would be called here
    std::lock_guard<std::mutex> guard(captured.lock);
    ASSERT_EQ(captured.changes.size(), 1u) << "the remaining unit follows the device's rate";
    EXPECT_EQ(captured.changes.front().second.mSampleRate, 48000.0);
}

TEST_F(AudioRecordCapture, AFailedCreateLeavesARecordToDispose) {
    install({RampInput("mic")});
    format = FloatStereo(44100.0);
    EXPECT_NE(AudioRecord_Create(&record, 0xBAD, 0, &format, Captured::Data, &captured), noErr);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(AudioRecord_SetFormatCallback(nullptr, Captured::Format, nullptr), 1);
}

} // namespace
