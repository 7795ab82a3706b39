// Encoding throughput of the movie and sound toolbox: 60 s of 44.1 kHz stereo float sound,
// handed over in 1,024-frame chunks as the encoder thread does, written to a file. The counter
// x_realtime is audio seconds encoded per second of wall time (times faster than real time).

#include "QuickTime/AIFFHeader.h"
#include "QuickTime/MovieExport.h"

#include "tests/platform/QuickTime/ConverterDriver.h"
#include "tests/platform/QuickTime/MovieWriter.h"
#include "tests/platform/QuickTime/TestSupport.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double kSeconds = 60.0;
constexpr unsigned kRate = 44100;

const std::vector<float>& signal() {
    static const std::vector<float> s = qttest::sine(long(kSeconds * kRate), 2, kRate, 441, 0.5);
    return s;
}

void reportRealtime(benchmark::State& state) {
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

// AIFF or AIFF-C: header, converted audio appended to the file, header rewritten.
void encodeAIFF(benchmark::State& state, OSType format, OSType compression) {
    const auto dir = qttest::makeTempDir();
    const std::string file = (dir / "bench.aif").string();
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
        SetupAIFFHeader(short(fd), 2, kRate << 16, 16, compression, 0, 0);
        SoundComponentData src = qttest::floatSource(2, kRate);
        SoundComponentData dst = qttest::destination(format, 2, kRate, 16);
        SoundConverter sc = nullptr;
        if (SoundConverterOpen(&src, &dst, &sc) != noErr) {
            state.SkipWithError("converter");
            break;
        }
        SoundConverterBeginConversion(sc);
        qttest::ConverterDriver driver(sc, 2);
        unsigned long bytes = 0, frames = 0;
        driver.encode(signal(), 1024, [&](const std::uint8_t* b, unsigned long n, unsigned long f) {
            bytes += n;
            frames += f;
            if (::write(fd, b, n) != ssize_t(n))
                state.SkipWithError("write");
        });
        ::lseek(fd, 0, SEEK_SET);
        SetupAIFFHeader(short(fd), 2, kRate << 16, 16, compression, bytes, frames);
        ::close(fd);
        SoundConverterClose(sc);
    }
    std::filesystem::remove_all(dir);
    reportRealtime(state);
}

// A movie with one sound track; with export, its MPEG-4 audio file as well.
void encodeMovie(benchmark::State& state, OSType format, bool exportMPEG4) {
    const auto dir = qttest::makeTempDir();
    for (auto _ : state) {
        qttest::MovieWriter writer((dir / "bench.mov").string(), {format, 2, kRate, kRate, 16});
        if (writer.status != noErr || writer.add(signal()) != noErr || writer.finish() != noErr) {
            state.SkipWithError("movie");
            break;
        }
        if (exportMPEG4 && ConvertMovieToFile(writer.movie, nullptr, (dir / "bench.m4a").c_str(),
                                              kQTFileTypeMP4, 0, smSystemScript, nullptr,
                                              createMovieFileDeleteCurFile, nullptr) != noErr) {
            state.SkipWithError("export");
            break;
        }
    }
    std::filesystem::remove_all(dir);
    reportRealtime(state);
}

void BM_AIFF(benchmark::State& state) {
    encodeAIFF(state, kTwosComplement, kSoundNotCompressed);
}
void BM_AIFC_IMA4(benchmark::State& state) {
    encodeAIFF(state, kIMACompression, kIMACompression);
}
void BM_MOV_PCM(benchmark::State& state) {
    encodeMovie(state, kTwosComplement, false);
}
void BM_MOV_AAC(benchmark::State& state) {
    encodeMovie(state, kMPEG4AudioFormat, false);
}
void BM_MPEG4_AAC(benchmark::State& state) {
    encodeMovie(state, kMPEG4AudioFormat, true);
}

} // namespace

BENCHMARK(BM_AIFF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AIFC_IMA4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MOV_PCM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MOV_AAC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MPEG4_AAC)->Unit(benchmark::kMillisecond);
