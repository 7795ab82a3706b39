#pragma once
// The fixture of the capture tests on the test sound server: a null sink of the test's own, a
// capture of it, tones played into it with the server's own player, and what arrived.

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

namespace capturetest {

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
    // Waits, delivery by delivery (each wait bounded), until the capture runs on for a quarter
    // of a second past its last loud sample: the tones just played have come through whole.
    bool waitPastTheTones() {
        for (std::size_t n = recorder.deliveries().size();; ++n) {
            const std::vector<float> l = left();
            std::size_t last = 0;
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (std::fabs(l[i]) > 0.05f)
                    last = i;
            }
            if (last > 0 && l.size() > last + std::size_t(kRate / 4))
                return true;
            if (!recorder.waitFor(n + 1))
                return false;
        }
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

} // namespace capturetest
