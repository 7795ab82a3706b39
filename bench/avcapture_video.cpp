// Throughput of the screen capture's inner loops: frame-difference coding and decoding of a
// 1280 x 800 32-bit frame (MB/s of uncoded pixels) for a still, a lightly changed and a wholly
// new frame; block copies and fills in the plain and vector forms (GB/s); and records written
// through the spool store to its file (MB/s).

#include "libAVCapture/AVCaptureBlockMoves.h"
#include "libAVCapture/AVCaptureFrameCoding.h"
#include "libAVCapture/AVCaptureStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr UInt32 kWidth = 1280, kHeight = 800;
constexpr std::ptrdiff_t kRowBytes = kWidth * 4;

// Frame pairs: 0 nothing changed, 1 a tenth of the rows changed, 2 noise everywhere.
void MakeFrames(int kind, std::vector<UInt8>* current, std::vector<UInt8>* previous) {
    std::mt19937 random(42);
    previous->resize(std::size_t(kRowBytes) * kHeight);
    for (auto& b : *previous)
        b = UInt8(random() & 0x0F); // a desktop-like image with repeats
    *current = *previous;
    for (std::size_t i = 0; i < current->size(); ++i) {
        const bool change = kind == 2 || (kind == 1 && (i / kRowBytes) % 10 == 0);
        if (change)
            (*current)[i] = UInt8(random());
    }
}

void BM_EncodeFrame(benchmark::State& state) {
    std::vector<UInt8> cur, prev;
    MakeFrames(int(state.range(0)), &cur, &prev);
    AVCaptureMemorySink sink;
    sink.bytes.reserve(cur.size() * 2);
    for (auto _ : state) {
        sink.bytes.clear();
        benchmark::DoNotOptimize(EncodeRegion(sink, 32, {cur.data(), kRowBytes},
                                              {prev.data(), kRowBytes}, kWidth, kHeight));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cur.size()));
    state.counters["ratio"] = double(sink.bytes.size()) / double(cur.size());
}
BENCHMARK(BM_EncodeFrame)->Arg(0)->Arg(1)->Arg(2);

void BM_DecodeFrame(benchmark::State& state) {
    std::vector<UInt8> cur, prev, out(std::size_t(kRowBytes) * kHeight);
    MakeFrames(int(state.range(0)), &cur, &prev);
    AVCaptureMemorySink sink;
    EncodeRegion(sink, 32, {cur.data(), kRowBytes}, {prev.data(), kRowBytes}, kWidth, kHeight);
    for (auto _ : state) {
        AVCaptureMemorySource source(sink.bytes.data(), sink.bytes.size());
        benchmark::DoNotOptimize(DecodeRegion(source, 32, {out.data(), kRowBytes},
                                              {prev.data(), kRowBytes}, kWidth, kHeight));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cur.size()));
}
BENCHMARK(BM_DecodeFrame)->Arg(0)->Arg(1)->Arg(2);

template <bool Vector> void BM_BlockCopy(benchmark::State& state) {
    std::vector<UInt8> from(std::size_t(kRowBytes) * kHeight, 1), to(from.size());
    for (auto _ : state) {
        if (Vector)
            BlockCopyVector(from.data(), to.data(), kRowBytes, kRowBytes, kWidth * 4, kHeight);
        else
            BlockCopyScalar(from.data(), to.data(), kRowBytes, kRowBytes, kWidth * 4, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_BlockCopy<false>)->Name("BM_BlockCopyScalar");
BENCHMARK(BM_BlockCopy<true>)->Name("BM_BlockCopyVector");

template <bool Vector> void BM_BlockFill(benchmark::State& state) {
    std::vector<UInt8> to(std::size_t(kRowBytes) * kHeight);
    for (auto _ : state) {
        if (Vector)
            BlockFillVector(to.data(), kRowBytes, 0, kWidth * 4, kHeight);
        else
            BlockFillScalar(to.data(), kRowBytes, 0, kWidth * 4, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(to.size()));
}
BENCHMARK(BM_BlockFill<false>)->Name("BM_BlockFillScalar");
BENCHMARK(BM_BlockFill<true>)->Name("BM_BlockFillVector");

// 64 MiB of records of the given size through the ring, drained to an anonymous file.
void BM_StoreWrite(benchmark::State& state) {
    const UInt32 record = UInt32(state.range(0));
    constexpr UInt64 kTotal = 64ull << 20;
    for (auto _ : state) {
        AVCaptureStore* store = nullptr;
        if (AVCaptureStore::CreateWithVRefNum(&store, -32768, 8u << 20) != 0) {
            state.SkipWithError("no store");
            break;
        }
        for (UInt64 done = 0; done < kTotal; done += record) {
            store->Lock();
            UInt8* p = store->PrepareBuffer(record);
            p[0] = 1;
            p[record - 1] = 2;
            store->CommitBuffer(0);
            store->Unlock();
        }
        store->PrepareForPlayback(); // the writer flushes the rest
        delete store;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_StoreWrite)->Arg(64)->Arg(32768)->Unit(benchmark::kMillisecond);

} // namespace
