// The system-audio consumer on the stepped writer: a writer thread publishes one block per
// block time, as the service does, and the consumer delivers to a call-back that notes when
// each block arrived. Reports the consumer thread's CPU per second of audio, the copy
// throughput per CPU second, and the latency from a block's publication to its delivery.
#include "libAVCapture/AVCapture.h"
#include "AudioSupport/AudioSupport.h"
#include "AudioSupport/AudioSupportSteppedWriter.h"
#include "libAVCapture/AVCaptureSonarel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Probe {
    std::mutex lock;
    std::vector<Clock::time_point> published; // per block, by block number
    std::vector<double> latencies;            // seconds, per delivered block
    UInt64 deliveredFrames = 0;
    UInt64 deliveredBytes = 0;
    double firstCpu = -1;
    double lastCpu = 0;
    UInt32 blockFrames = 0;
    UInt64 blockTime = 0;

    static OSStatus Proc(void* refcon, const void*, UInt32 bytes, UInt32 frames, UInt64 stamp,
                         const AVCaptureAudioFormat*) {
        auto* p = static_cast<Probe*>(refcon);
        const auto now = Clock::now();
        std::lock_guard<std::mutex> hold(p->lock);
        const double cpu = ThreadCpuSeconds();
        if (p->firstCpu < 0) {
            p->firstCpu = cpu;
        }
        p->lastCpu = cpu;
        // The delivery's blocks by their time stamps; the last one waited least.
        const UInt64 first = stamp * 1000 / p->blockTime;
        for (UInt64 b = first; b < first + frames / p->blockFrames && b < p->published.size();
             ++b) {
            p->latencies.push_back(std::chrono::duration<double>(now - p->published[b]).count());
        }
        p->deliveredFrames += frames;
        p->deliveredBytes += bytes;
        return 0;
    }
};

void RunConsumer(benchmark::State& state, UInt32 flags) {
    AudioSupportGeometry geometry; // the service's own: 512-frame blocks, 64 in the ring
    auto writer = std::make_shared<AudioSupportSteppedWriter>(geometry);
    AudioSupport_RegisterSteppedWriter(writer);
    const AVCaptureAudioFormat format{kAVCaptureFormatFloat32, 0xAC440000u, 2};
    const double audioSeconds = 3.0;
    for (auto _ : state) {
        Probe probe;
        AVCapture* capture = nullptr;
        if (AVCapture::CreateWithAudioCallback(&capture, Probe::Proc, &probe, &format, nullptr,
                                               flags) != 0) {
            state.SkipWithError("capture could not be made");
            break;
        }
        probe.blockFrames = writer->layout().geometry.blockFrames;
        probe.blockTime = writer->layout().blockTime;
        const UInt64 blocks = UInt64(audioSeconds * 1e9 / double(probe.blockTime));
        probe.published.reserve(blocks);
        capture->Resume();
        const auto start = Clock::now();
        for (UInt64 b = 0; b < blocks; ++b) {
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(b * probe.blockTime));
            {
                std::lock_guard<std::mutex> hold(probe.lock);
                probe.published.push_back(Clock::now());
            }
            writer->writeBlocks(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the last quarter ring
        const UInt64 skips = capture->AudioTap()->SkipCount();
        delete capture;

        std::lock_guard<std::mutex> hold(probe.lock);
        const double cpu = probe.lastCpu - std::max(probe.firstCpu, 0.0);
        const double seconds = double(probe.deliveredFrames) / 44100.0;
        std::vector<double> l = probe.latencies;
        std::sort(l.begin(), l.end());
        double mean = 0;
        for (double v : l) {
            mean += v;
        }
        mean = l.empty() ? 0 : mean / double(l.size());
        state.counters["cpu_us_per_audio_s"] = seconds > 0 ? cpu * 1e6 / seconds : 0;
        state.counters["copy_MB_per_cpu_s"] =
            cpu > 0 ? double(probe.deliveredBytes) / cpu / 1e6 : 0;
        state.counters["latency_mean_ms"] = mean * 1e3;
        state.counters["latency_min_ms"] = l.empty() ? 0 : l.front() * 1e3;
        state.counters["latency_max_ms"] = l.empty() ? 0 : l.back() * 1e3;
        state.counters["audio_s"] = seconds;
        state.counters["skips"] = double(skips);
    }
    AudioSupport_Unregister();
}

void BM_ConsumerQuarterRing(benchmark::State& state) {
    RunConsumer(state, 0);
}
void BM_ConsumerTwoBlocks(benchmark::State& state) {
    RunConsumer(state, 0x2);
}

BENCHMARK(BM_ConsumerQuarterRing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConsumerTwoBlocks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 'twos' conversion the consumer runs on each block it copies.
void BM_Float32ToInt16(benchmark::State& state) {
    std::vector<float> in(1024);
    std::vector<SInt16> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = float(i % 200) / 100.0f - 1.0f;
    }
    for (auto _ : state) {
        Float32ToInt16(in.data(), out.data(), UInt32(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(in.size() * sizeof(float)));
}
BENCHMARK(BM_Float32ToInt16);

} // namespace
