#include "CaptureRecorder.h"

#include "AudioSupport/AudioSupport.h"
#include "CoreAudio/HALControl.h"
#include "DefaultOutputs.h"
#include "libAVCapture/AVCapture.h"
#include "libAVCapture/AVCaptureOutputDevices.h"
#include "libAVCapture/AVCaptureSonarel.h"
#include "libAVCapture/AVCaptureStatus.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr double kRate = 44100.0;
constexpr AVCaptureAudioFormat kFormat{kAVCaptureFormatFloat32, 0xAC440000u, 2};

class CapturePulse : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
        }
        ASSERT_TRUE(AudioSupport_Register());
        ASSERT_TRUE(AVCapture::AudioSupportAvailable());
        char dir[] = "/tmp/sonarel-capture-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
    }
    void TearDown() override {
        recorder.open();
        delete capture;
        AudioSupport_Unregister();
        for (const std::string& m : modules) {
            std::system(("pactl unload-module " + m).c_str());
        }
        if (!folder.empty()) {
            for (int i = 0; i < 2; ++i) {
                std::remove((folder + "/tone" + std::to_string(i) + ".raw").c_str());
            }
            rmdir(folder.c_str());
        }
    }
    // A null sink of this test's own, so that tests running side by side do not mix.
    std::string privateSink(const char* suffix = "") {
        std::string name = "sonarel_capture_" + std::to_string(getpid()) + suffix;
        std::string command = "pactl load-module module-null-sink sink_name=" + name;
        FILE* p = popen(command.c_str(), "r");
        if (p == nullptr) {
            return "";
        }
        char line[64] = {};
        const bool loaded = std::fgets(line, sizeof line, p) != nullptr && std::atol(line) >= 0;
        pclose(p);
        if (!loaded) {
            return "";
        }
        modules.push_back(std::to_string(std::atol(line)));
        return name;
    }
    void start(const std::vector<std::string>& sinks) {
        CFMutableArrayRef devices =
            CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        for (const std::string& sink : sinks) {
            CFStringRef uid =
                CFStringCreateWithCString(kCFAllocatorDefault, sink.c_str(), kCFStringEncodingUTF8);
            CFArrayAppendValue(devices, uid);
            CFRelease(uid);
        }
        ASSERT_EQ(AVCapture::CreateWithAudioCallback(&capture, CaptureRecorder::Proc, &recorder,
                                                     &kFormat, devices, 0),
                  kLibNoErr);
        CFRelease(devices);
        ASSERT_EQ(capture->Resume(), kLibNoErr);
    }
    struct Tone {
        std::string sink;
        double hz;
    };
    // Plays stereo sines into the sinks at once with the sound server's own player; waits
    // for them to end.
    void playTones(const std::vector<Tone>& tones, double amplitude, double seconds) {
        std::vector<pid_t> players;
        for (std::size_t t = 0; t < tones.size(); ++t) {
            std::string path = folder + "/tone" + std::to_string(t) + ".raw";
            std::vector<float> samples;
            for (long i = 0; i < long(seconds * kRate); ++i) {
                float v = float(amplitude * std::sin(2.0 * M_PI * tones[t].hz * double(i) / kRate));
                samples.push_back(v);
                samples.push_back(v);
            }
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(samples.data(), sizeof(float), samples.size(), f);
            std::fclose(f);
            std::string device = "--device=" + tones[t].sink;
            const char* argv[] = {
                "pacat",        "--playback",   device.c_str(), "--format=float32le",
                "--rate=44100", "--channels=2", "--raw",        path.c_str(),
                nullptr};
            pid_t pid = 0;
            ASSERT_EQ(
                posix_spawnp(&pid, "pacat", nullptr, nullptr, const_cast<char**>(argv), environ),
                0);
            players.push_back(pid);
        }
        for (pid_t pid : players) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "pacat failed";
        }
    }
    void playTone(const std::string& sink, double hz, double amplitude, double seconds) {
        playTones({{sink, hz}}, amplitude, seconds);
    }
    // The amplitude of the frequency in samples [first, last) of the signal.
    static double AmplitudeAt(const std::vector<float>& x, std::size_t first, std::size_t last,
                              double hz) {
        double re = 0, im = 0;
        for (std::size_t i = first; i < last; ++i) {
            const double phase = 2.0 * M_PI * hz * double(i) / kRate;
            re += x[i] * std::cos(phase);
            im += x[i] * std::sin(phase);
        }
        return 2.0 * std::hypot(re, im) / double(last - first);
    }
    std::vector<float> left() {
        std::vector<float> out;
        for (const Delivery& d : recorder.deliveries()) {
            const auto* f = reinterpret_cast<const float*>(d.bytes.data());
            for (UInt32 i = 0; i < d.frames; ++i) {
                out.push_back(f[2 * i]);
            }
        }
        return out;
    }
    // Each delivery starts where the one before ended on the writer's clock.
    void expectContiguous() {
        auto d = recorder.deliveries();
        for (std::size_t i = 1; i < d.size(); ++i) {
            double expected = double(d[i - 1].stamp) + d[i - 1].frames * 1e6 / kRate;
            ASSERT_NEAR(double(d[i].stamp), expected, 50.0) << "gap before delivery " << i;
        }
    }

    CaptureRecorder recorder;
    AVCapture* capture = nullptr;
    std::string folder;
    std::vector<std::string> modules;
};

TEST_F(CapturePulse, ToneIntoTheNullSinkArrivesAtItsFrequencyAndLevel) {
    const std::string sink = privateSink();
    ASSERT_FALSE(sink.empty());
    start({sink});
    playTone(sink, 440.0, 0.5, 3.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the ring's last quarter
    ASSERT_EQ(capture->Stop(), kLibNoErr);

    std::vector<float> l = left();
    // The loud part: from the first to the last sample above a tenth of full scale.
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (std::fabs(l[i]) > 0.1f) {
            first = first == 0 ? i : first;
            last = i;
        }
    }
    ASSERT_GT(last, first + std::size_t(2.5 * kRate)) << "less than 2.5 s of tone captured";
    first += 4410; // leave the edges
    last -= 4410;
    double energy = 0;
    long upCrossings = 0;
    for (std::size_t i = first; i < last; ++i) {
        energy += double(l[i]) * l[i];
        if (l[i - 1] < 0 && l[i] >= 0) {
            ++upCrossings;
        }
    }
    const double seconds = double(last - first) / kRate;
    const double level = std::sqrt(energy / double(last - first));
    std::printf("captured tone: %.2f Hz, RMS %.4f over %.2f s\n", upCrossings / seconds, level,
                seconds);
    EXPECT_NEAR(upCrossings / seconds, 440.0, 2.0);
    EXPECT_NEAR(level, 0.5 / std::sqrt(2.0), 0.02);
    expectContiguous();
}

TEST_F(CapturePulse, TwoOutputsAreMixed) {
    const std::string a = privateSink("_a"), b = privateSink("_b");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    start({a, b});
    playTones({{a, 440.0}, {b, 1000.0}}, 0.25, 3.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    std::vector<float> l = left();
    ASSERT_GT(l.size(), std::size_t(2.5 * kRate));
    // A second from the middle of the capture, where both tones sound.
    const std::size_t first = l.size() / 2 - std::size_t(kRate / 2);
    const std::size_t last = first + std::size_t(kRate);
    EXPECT_NEAR(AmplitudeAt(l, first, last, 440.0), 0.25, 0.03);
    EXPECT_NEAR(AmplitudeAt(l, first, last, 1000.0), 0.25, 0.03);
    EXPECT_LT(AmplitudeAt(l, first, last, 700.0), 0.01);
}

TEST_F(CapturePulse, WithoutDevicesTheDefaultOutputIsTapped) {
    ASSERT_EQ(AVCapture::CreateWithAudioCallback(&capture, CaptureRecorder::Proc, &recorder,
                                                 &kFormat, nullptr, 0),
              kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    EXPECT_TRUE(recorder.waitFor(2)); // the default sink runs, so blocks arrive
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    expectContiguous();
}

class DefaultOutputLookup : public CapturePulse, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        std::system("pactl set-default-sink sonarel_null");
        CapturePulse::TearDown();
    }
};

// The server names its default sink; without a rule of its own for event sounds that sink
// also plays the system's sounds, so it is tapped once.
TEST_P(DefaultOutputLookup, NamesTheServersDefaultSink) {
    AVCapture_SetOutputDeviceQuery(nullptr);
    ASSERT_TRUE(CoreAudio::HALUseBackend("pulse"));
    const std::string sink = GetParam();
    ASSERT_EQ(std::system(("pactl set-default-sink " + sink).c_str()), 0);
    const std::vector<std::string> expected{sink};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (DefaultDeviceUIDs() != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(DefaultDeviceUIDs(), expected);
}

INSTANTIATE_TEST_SUITE_P(Sinks, DefaultOutputLookup,
                         ::testing::Values("sonarel_null2", "sonarel_null"));

TEST_F(CapturePulse, ThirtySecondsLoseNoBlock) {
    const std::string sink = privateSink();
    ASSERT_FALSE(sink.empty());
    start({sink});
    std::this_thread::sleep_for(std::chrono::seconds(30));
    const UInt64 skips = capture->AudioTap()->SkipCount();
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    EXPECT_EQ(skips, 0u);
    AVCaptureInfo info;
    capture->GetInfo(&info);
    // The sink needs a moment to start; after that nothing may be missing.
    EXPECT_GT(double(info.audioSamples), 27.0 * kRate);
    expectContiguous();
}

} // namespace
