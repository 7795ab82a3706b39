// The whole recording pipeline against the bare encoders: ten minutes of 44.1 kHz stereo fed
// to the recorder in 128-frame buffers (as the feeder does), encoded on its encoder thread into
// each format, beside libmp3lame called directly, the `lame` command line and `ffmpeg` encoding
// the same sound from a WAV file in the same run. Counters: x_realtime (audio seconds per
// second of wall time) and cpu_s (CPU seconds of this process, or of the child for the command
// lines). Beside each bare encoder whose recording ran before it in the same run (a bare encoder
// named mp3_cbr128_lame_cli goes with the recording mp3_cbr128): the pipeline's cost over it,
// over_bare_pct = (cpu_s(recorder) / cpu_s(encoder) - 1) x 100, the same as a ratio, and the
// pipeline's fixed cost, fixed_ms_per_s = (cpu_s(recorder) - cpu_s(encoder)) in milliseconds
// per second of audio. Each recording also prints cpu_ms_per_s, its whole CPU time per second of
// audio. Use CPU figures rather than wall time on a shared machine, and compare several runs.

#include "Foundation/RunLoop.h"
#include "Recording/SRRecorder.h"
#include "Utils/SRUtils.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <lame/lame.h>
#include <map>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kRate = 44100;

// Ten minutes of sound, or SONAREL_BENCH_SECONDS of it (a short run under callgrind counts the
// instructions of the same work).
double benchSeconds() {
    static const double seconds = [] {
        const char* asked = std::getenv("SONAREL_BENCH_SECONDS");
        const double value = asked != nullptr ? std::atof(asked) : 0.0;
        return value > 0.0 ? value : 600.0;
    }();
    return seconds;
}
const double kSeconds = benchSeconds();
const long kFrames = long(kSeconds * kRate);

// A private home and temporary folder for the whole run, removed at its end (it holds the
// sound as a WAV file and every file written).
struct WorkFolder {
    std::string path;
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& workFolder() {
    static const WorkFolder folder{[] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bench-rec-XXXXXX").string();
        std::string made = mkdtemp(pattern.data());
        setenv("HOME", made.c_str(), 1);
        setenv("XDG_CACHE_HOME", (made + "/cache").c_str(), 1);
        std::filesystem::create_directories(made + "/tmp");
        setenv("TMPDIR", (made + "/tmp").c_str(), 1);
        return made;
    }()};
    return folder.path;
}

// Music-like sound: two tones and a little noise, different on each channel.
const std::vector<float>& sound() {
    static const std::vector<float> s = [] {
        std::vector<float> out(size_t(kFrames) * 2);
        std::uint32_t state = 1;
        for (long f = 0; f < kFrames; ++f) {
            const double t = double(f) / kRate;
            for (int c = 0; c < 2; ++c) {
                state = state * 1664525u + 1013904223u;
                const double noise = double(state >> 8) / double(1u << 24) - 0.5;
                out[size_t(f) * 2 + c] = float(0.3 * std::sin(2 * M_PI * (220 + 110 * c) * t) +
                                               0.2 * std::sin(2 * M_PI * 1760 * t) + 0.1 * noise);
            }
        }
        return out;
    }();
    return s;
}

const std::string& wavFile() {
    static const std::string path = [] {
        const std::string p = workFolder() + "/sound.wav";
        std::ofstream out(p, std::ios::binary);
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        const std::uint32_t data = std::uint32_t(kFrames) * 4;
        out.write("RIFF", 4);
        u32(36 + data);
        out.write("WAVEfmt ", 8);
        u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
        out.write("data", 4);
        u32(data);
        for (float v : sound())
            u16(std::uint16_t(std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
        return p;
    }();
    return path;
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Controller : public SRRecorderDelegate {
public:
    std::shared_ptr<SRRecorder> recorder;
    bool finished = false;
    void stopRecording(const void*) override { recorder->stopAudioCapture(); }
    void recordingFinished(const SRRecordingFinishedNotification&) override { finished = true; }
};

// CPU seconds of each recording of this run, by its name.
std::map<std::string, double>& recordingCPU() {
    static std::map<std::string, double> cpu;
    return cpu;
}

void report(benchmark::State& state, double wall, double cpu) {
    state.counters["x_realtime"] = kSeconds / wall;
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_ms_per_s"] = cpu * 1000.0 / kSeconds;
}

// A bare encoder's figures, with the cost of the recording it goes with over it.
void reportBare(benchmark::State& state, const std::string& name, double wall, double cpu) {
    report(state, wall, cpu);
    const auto& recordings = recordingCPU();
    for (auto it = recordings.rbegin(); it != recordings.rend(); ++it)
        if (name.rfind(it->first + "_", 0) == 0 && cpu > 0) {
            state.counters["over_bare_pct"] = (it->second / cpu - 1.0) * 100.0;
            state.counters["ratio"] = it->second / cpu;
            state.counters["fixed_ms_per_s"] = (it->second - cpu) * 1000.0 / kSeconds;
            return;
        }
}

void record(benchmark::State& state, const char* name, const char* format, OSType compression,
            std::uint32_t mp3Type, Handle (*cookie)()) {
    const auto& frames = sound();
    for (auto _ : state) {
        Controller controller;
        controller.recorder = SRRecorder::create();
        auto& recorder = controller.recorder;
        recorder->setDelegate(&controller, nullptr);
        AudioSettings settings{compression, 2, 16, kRate << 16, 128, 5, mp3Type};
        Handle magic = cookie ? cookie() : nullptr;
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        const AudioStreamBasicDescription input{double(kRate),
                                                FourCharCodeOf("lpcm"),
                                                kAudioFormatFlagsNativeFloatPacked,
                                                8,
                                                1,
                                                8,
                                                2,
                                                32,
                                                0};
        if (recorder->recordToFile(workFolder() + "/out." + format, format, nullptr, input,
                                   settings, nullptr, magic) != noErr) {
            state.SkipWithError("start");
            break;
        }
        DisposeHandle(magic);
        std::thread feeder([&] {
            for (size_t i = 0; i < frames.size(); i += 256) {
                // A live feeder runs at real time; keep the queue in memory as it would stay.
                while (recorder->ringBuffer()->bytesAvailable() > (4u << 20))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                recorder->processAudioBuffer(frames.data() + i, 1024);
            }
        });
        feeder.join();
        recorder->stopAudioCapture();
        while (!controller.finished)
            Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default,
                                                Foundation::Date::now().addingTimeInterval(0.01));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
        report(state, wall, cpu);
        recordingCPU()[name] = cpu;
    }
}

Handle aacCookie() {
    return SRUtils::getDefaultAACCookie();
}

// libmp3lame alone, called as the encoder thread calls it: 1,024 frames at a time.
void bareLame(benchmark::State& state, const char* name, vbr_mode mode) {
    const auto& frames = sound();
    for (auto _ : state) {
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        lame_t lame = lame_init();
        lame_set_num_channels(lame, 2);
        lame_set_in_samplerate(lame, kRate);
        lame_set_out_samplerate(lame, kRate);
        lame_set_mode(lame, STEREO);
        lame_set_VBR(lame, mode);
        lame_set_VBR_mean_bitrate_kbps(lame, 128);
        lame_set_brate(lame, 128);
        lame_set_quality(lame, 5);
        lame_init_params(lame);
        std::vector<float> left(1024), right(1024);
        std::vector<unsigned char> mp3(16384);
        std::ofstream out(workFolder() + "/bare.mp3", std::ios::binary);
        for (long f = 0; f + 1024 <= kFrames; f += 1024) {
            for (int i = 0; i < 1024; ++i) {
                left[size_t(i)] = frames[size_t(f + i) * 2] * 32768.0f;
                right[size_t(i)] = frames[size_t(f + i) * 2 + 1] * 32768.0f;
            }
            const int n = lame_encode_buffer_float(lame, left.data(), right.data(), 1024,
                                                   mp3.data(), int(mp3.size()));
            out.write(reinterpret_cast<const char*>(mp3.data()), n);
        }
        const int n = lame_encode_flush(lame, mp3.data(), int(mp3.size()));
        out.write(reinterpret_cast<const char*>(mp3.data()), n);
        lame_close(lame);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        reportBare(state, name, wall, cpuSeconds(RUSAGE_SELF) - cpu0);
    }
}

void commandLine(benchmark::State& state, const char* name, const std::string& command) {
    const std::string& wav = wavFile();
    for (auto _ : state) {
        const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
        const auto t0 = std::chrono::steady_clock::now();
        const std::string line = "cd '" + workFolder() + "' && " + command + " >/dev/null 2>&1";
        if (std::system(line.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        reportBare(state, name, wall, cpuSeconds(RUSAGE_CHILDREN) - cpu0);
    }
    (void)wav;
}

#define RECORDER_BENCH(name, ...)                                                                  \
    BENCHMARK_CAPTURE(record, name, #name, __VA_ARGS__)                                            \
        ->Iterations(1)                                                                            \
        ->Unit(benchmark::kSecond)                                                                 \
        ->UseRealTime()
#define BARE_BENCH(fn, name, ...)                                                                  \
    BENCHMARK_CAPTURE(fn, name, #name, __VA_ARGS__)                                                \
        ->Iterations(1)                                                                            \
        ->Unit(benchmark::kSecond)                                                                 \
        ->UseRealTime()

RECORDER_BENCH(mp3_cbr128, "mp3", 0, 0, nullptr);
BARE_BENCH(bareLame, mp3_cbr128_libmp3lame, vbr_off);
BARE_BENCH(commandLine, mp3_cbr128_lame_cli, "lame --quiet -q 5 -b 128 sound.wav cli.mp3");
BARE_BENCH(commandLine, mp3_cbr128_ffmpeg,
           "ffmpeg -v error -y -i sound.wav -c:a libmp3lame -b:a 128k -compression_level 5 "
           "ff.mp3");
RECORDER_BENCH(mp3_abr128, "mp3", 0, 1, nullptr);
BARE_BENCH(bareLame, mp3_abr128_libmp3lame, vbr_abr);
BARE_BENCH(commandLine, mp3_abr128_lame_cli, "lame --quiet -q 5 --abr 128 sound.wav cli.mp3");
RECORDER_BENCH(mp3_vbr, "mp3", 0, 2, nullptr);
BARE_BENCH(bareLame, mp3_vbr_libmp3lame, vbr_rh);
BARE_BENCH(commandLine, mp3_vbr_lame_cli, "lame --quiet -q 5 -V 4 --vbr-old sound.wav cli.mp3");
RECORDER_BENCH(aiff_pcm, "aiff", FOUR_CHAR("twos"), 0, nullptr);
BARE_BENCH(commandLine, aiff_pcm_ffmpeg, "ffmpeg -v error -y -i sound.wav -c:a pcm_s16be ff.aiff");
RECORDER_BENCH(aifc_ima4, "aiff", FOUR_CHAR("ima4"), 0, nullptr);
BARE_BENCH(commandLine, aifc_ima4_ffmpeg,
           "ffmpeg -v error -y -i sound.wav -c:a adpcm_ima_qt -f mov ff_ima4.mov");
RECORDER_BENCH(mov_pcm, "mov", FOUR_CHAR("twos"), 0, nullptr);
BARE_BENCH(commandLine, mov_pcm_ffmpeg, "ffmpeg -v error -y -i sound.wav -c:a pcm_s16be ff.mov");
RECORDER_BENCH(mov_aac, "mov", FOUR_CHAR("mp4a"), 0, aacCookie);
BARE_BENCH(commandLine, mov_aac_ffmpeg, "ffmpeg -v error -y -i sound.wav -c:a aac ff_aac.mov");
RECORDER_BENCH(m4a_aac, "mpeg4", FOUR_CHAR("mp4a"), 0, aacCookie);
BARE_BENCH(commandLine, m4a_aac_ffmpeg, "ffmpeg -v error -y -i sound.wav -c:a aac ff.m4a");

} // namespace
