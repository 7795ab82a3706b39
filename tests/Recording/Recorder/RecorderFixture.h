#pragma once
// A recording made the way the controller makes one: a recorder in a temporary home, a fake
// feeder thread handing it 128-frame buffers, the stop on the main thread, and the main run loop
// served until the finished recording is handed over. Files are read back with ffprobe, sox and
// ffmpeg.

#include "Foundation/Clock.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "QuickTime/Components.h"
#include "QuickTime/SoundComponents.h"
#include "Recording/SRRecorder.h"
#include "tests/platform/Foundation/TempHome.h"
#include "tests/platform/QuickTime/TestSupport.h"
#include "Utils/SRAppServices.h"

#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace rectest {

using qttest::PrintTo;

constexpr UInt32 kFeederFrames = 128;

inline AudioStreamBasicDescription floatStereo(double rate = 44100) {
    return {rate, FourCharCodeOf("lpcm"), kAudioFormatFlagsNativeFloatPacked, 8, 1, 8, 2, 32, 0};
}

inline UnsignedFixed fixedRate(unsigned hz) {
    return UnsignedFixed(hz) << 16;
}

// 16-bit stereo PCM at 44.1 kHz; the bit rate and quality serve the MP3 cases.
inline AudioSettings pcmSettings() {
    AudioSettings s;
    s.format = kTwosComplement;
    s.numChannels = 2;
    s.sampleSize = 16;
    s.sampleRate = fixedRate(44100);
    s.bitRate = 128;
    s.encoderQuality = 5;
    return s;
}

// AAC stereo at 44.1 kHz, as the MPEG-4 sessions record it (with aacCookie(44100, 2)).
inline AudioSettings aacSettings() {
    AudioSettings s = pcmSettings();
    s.format = kMPEG4AudioFormat;
    return s;
}

// Loud frames whose samples are exact 16-bit steps and tell their frame apart.
inline float loudSample(long frame, int channel) {
    return float(double((frame * 37 + channel * 1001) % 60000 - 30000) / 32768.0);
}
// Quiet frames (RMS far below 0.01), also exact 16-bit steps.
inline float quietSample(long frame, int) {
    return float(double(frame % 21 - 10) / 32768.0);
}

// Records what the controller is told.
class FakeController : public SRRecorderDelegate {
public:
    std::shared_ptr<SRRecorder> recorder;
    int paused = 0, resumed = 0, stopsAsked = 0, stopButtonHits = 0;
    bool finished = false;
    bool finishedOnMainThread = false;
    const void* finishedObject = nullptr;

    void recordingPaused() override { ++paused; }
    void recordingResumed() override { ++resumed; }
    void stopRecording(const void*) override {
        ++stopsAsked;
        recorder->stopAudioCapture();
    }
    void myStopButtonHit(SRRecorder*) override { ++stopButtonHits; }
    void recordingFinished(const SRRecordingFinishedNotification& n) override {
        finished = true;
        finishedOnMainThread = Foundation::RunLoop::isMainThread();
        finishedObject = n.object.get();
    }
};

// Collects the error log.
class CapturedLog : public SRAppServices {
public:
    CapturedLog() { SRAppServices::setShared(this); }
    ~CapturedLog() override { SRAppServices::setShared(nullptr); }
    void logError(const std::string& title, const std::string& message) override {
        titles.push_back(title);
        messages.push_back(message);
    }
    void logWarning(const std::string& title, const std::string&) override {
        warnings.push_back(title);
    }
    void showLog() override {}
    std::vector<std::string> titles, messages, warnings;
};

// Progress values posted with SR_Update_Status, from whatever thread posted them.
class ProgressLog {
public:
    ProgressLog(const std::shared_ptr<SRRecorder>& recorder)
        : token_(Foundation::NotificationCenter::defaultCenter().addObserver(
              kSRUpdateStatus, nullptr, [this, weak = std::weak_ptr(recorder)](auto&) {
                  if (auto r = weak.lock()) {
                      std::lock_guard lock(mutex_);
                      values_.push_back(r->progress());
                  }
              })) {}
    std::vector<float> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<float> values_;
    Foundation::ObserverToken token_;
};

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = SRRecorder::create(clock);
        ASSERT_NE(recorder, nullptr);
        controller.recorder = recorder;
        recorder->setDelegate(&controller, nullptr);
    }
    std::string path(const std::string& name) const { return home.file(name); }

    OSStatus start(const std::string& file, const std::string& format,
                   const AudioSettings& settings, Handle cookie = nullptr) {
        return recorder->recordToFile(file, format, nullptr, floatStereo(), settings, nullptr,
                                      cookie);
    }

    // Hands the frames over in feeder-sized buffers from a thread of its own.
    void feed(const std::vector<float>& frames) {
        std::thread feeder([&] {
            const size_t step = kFeederFrames * 2;
            for (size_t i = 0; i < frames.size(); i += step) {
                const size_t n = std::min(step, frames.size() - i);
                recorder->processAudioBuffer(frames.data() + i, UInt32(n * sizeof(float)));
            }
        });
        feeder.join();
    }

    // Serves the main run loop until the recording is handed over.
    void waitUntilFinished() {
        const auto deadline = Foundation::Date::now().addingTimeInterval(120);
        while (!controller.finished && Foundation::Date::now().timeIntervalSince(deadline) < 0)
            Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default,
                                                Foundation::Date::now().addingTimeInterval(0.02));
        ASSERT_TRUE(controller.finished) << "the recording was never handed over";
    }

    void stopAndFinish() {
        recorder->stopAudioCapture();
        waitUntilFinished();
    }

    TempHome home;
    std::shared_ptr<Foundation::VirtualClock> clock = std::make_shared<Foundation::VirtualClock>();
    FakeController controller;
    std::shared_ptr<SRRecorder> recorder;
};

// The header's own account of an AIFF-C file: SSND data bytes, or -1 when there is none.
inline long ssndDataBytes(const std::vector<std::uint8_t>& file, long* dataStart) {
    for (size_t i = 12; i + 16 <= file.size();) {
        const std::string id(file.begin() + long(i), file.begin() + long(i) + 4);
        const std::uint32_t size = std::uint32_t(file[i + 4]) << 24 |
                                   std::uint32_t(file[i + 5]) << 16 |
                                   std::uint32_t(file[i + 6]) << 8 | file[i + 7];
        if (id == "SSND") {
            *dataStart = long(i) + 16;
            return long(size) - 8;
        }
        i += 8 + size + (size & 1);
    }
    return -1;
}

inline std::vector<float> generate(long frames, float (*sample)(long, int), long offset = 0) {
    std::vector<float> out(size_t(frames) * 2);
    for (long f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c)
            out[size_t(f) * 2 + c] = sample(f + offset, c);
    return out;
}

inline void append(std::vector<float>& to, const std::vector<float>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The file's samples as 16-bit integers, read by sox (AIFF) or ffmpeg (movies).
inline std::vector<std::int16_t> samples16(const std::string& file, const std::string& scratch,
                                           bool useSox) {
    if (useSox)
        qttest::run("sox '" + file + "' -t raw -e signed -b 16 -L '" + scratch + "' 2>&1");
    else
        qttest::run("ffmpeg -v error -y -i '" + file + "' -f s16le '" + scratch + "'");
    const auto bytes = qttest::readFile(scratch);
    std::vector<std::int16_t> out(bytes.size() / 2);
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// The expected 16-bit image of float frames, padded with silence to whole 1,024-frame chunks.
inline std::vector<std::int16_t> expected16(const std::vector<float>& frames, int channels = 2) {
    const size_t count = frames.size() / 2;
    const size_t padded = (count + 1023) / 1024 * 1024;
    std::vector<std::int16_t> out(padded * size_t(channels), 0);
    for (size_t f = 0; f < count; ++f)
        for (int c = 0; c < channels; ++c)
            out[f * channels + c] = std::int16_t(std::lround(frames[f * 2 + c] * 32768.0f));
    return out;
}

// Frequency (zero crossings) and RMS of the first channel of the file's decoded audio, over
// its middle, away from codec start-up and padding.
struct Signal {
    double frequency = 0;
    double rms = 0;
};
inline Signal analyse(const std::string& file, const std::string& scratch) {
    const int rate = std::stoi(qttest::probeStream(file, "sample_rate"));
    const int channels = std::stoi(qttest::probeStream(file, "channels"));
    const auto bytes = qttest::decodeWithFFmpeg(file, "f32le", scratch);
    std::vector<float> s(bytes.size() / 4);
    if (s.empty())
        return {};
    std::memcpy(s.data(), bytes.data(), s.size() * 4);
    const size_t frames = s.size() / size_t(channels);
    const size_t from = frames / 4, to = frames * 3 / 4;
    double sum = 0;
    int crossings = 0;
    for (size_t f = from; f < to; ++f) {
        const float v = s[f * channels];
        sum += double(v) * v;
        if (f > from && (s[(f - 1) * channels] < 0) != (v < 0))
            ++crossings;
    }
    const double seconds = double(to - from) / rate;
    return {crossings / 2.0 / seconds, std::sqrt(sum / double(to - from))};
}

// Decompression parameters of the AAC encoder for the rate and channel count.
inline Handle aacCookie(unsigned rate, short channels) {
    ComponentInstance compressor = nullptr;
    if (OpenADefaultComponent(kSoundCompressor, kMPEG4AudioFormat, &compressor) != noErr)
        return nullptr;
    UnsignedFixed r = fixedRate(rate);
    SoundComponentSetInfo(compressor, nullptr, siCompressionSampleRate, &r);
    SoundComponentSetInfo(compressor, nullptr, siCompressionChannels, &channels);
    Handle cookie = nullptr;
    SoundComponentGetInfo(compressor, nullptr, siDecompressionParams, &cookie);
    CloseComponent(compressor);
    return cookie;
}

} // namespace rectest
