// Compression throughput (bytes of uncompressed data per second) of the handle methods and of a
// deflate/inflate stream pair carrying messages, on data that compresses about 3:1.

#include "core/Compression.h"
#include "core/Memory.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Text-like data: words from a small vocabulary with runs of repeated bytes.
std::vector<unsigned char> SampleData(std::size_t size) {
    static const char* const kWords[] = {"record ",    "session ", "level ",  "meter ",
                                         "0000000000", "audio ",   "buffer ", "tracker "};
    std::mt19937 gen(42);
    std::vector<unsigned char> data;
    data.reserve(size);
    while (data.size() < size) {
        const std::string word = kWords[gen() % 8];
        data.insert(data.end(), word.begin(), word.end());
        data.push_back(static_cast<unsigned char>(gen()));
    }
    data.resize(size);
    return data;
}

void Compress(benchmark::State& state, OSType method) {
    const auto data = SampleData(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Handle h = Handle_FromData(data.data(), static_cast<std::int32_t>(data.size()));
        benchmark::DoNotOptimize(Handle_Compress(h, method, nullptr));
        Handle_Dispose(h);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Expand(benchmark::State& state, OSType method) {
    const auto data = SampleData(static_cast<std::size_t>(state.range(0)));
    Handle packed = Handle_FromData(data.data(), static_cast<std::int32_t>(data.size()));
    Handle_Compress(packed, method, nullptr);
    for (auto _ : state) {
        Handle h = Handle_Duplicate(packed);
        benchmark::DoNotOptimize(Handle_Decompress(h, method, nullptr));
        Handle_Dispose(h);
    }
    Handle_Dispose(packed);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void StreamMessages(benchmark::State& state) {
    const auto data = SampleData(static_cast<std::size_t>(state.range(0)));
    ZHandleRecord deflater{};
    ZHandleRecord inflater{};
    for (auto _ : state) {
        Handle h = Handle_FromData(data.data(), static_cast<std::int32_t>(data.size()));
        Handle_Deflate(h, &deflater);
        Handle_Inflate(h, &inflater);
        benchmark::DoNotOptimize(*h);
        Handle_Dispose(h);
    }
    Handle_EndZStream(&deflater);
    Handle_EndZStream(&inflater);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Crc32(benchmark::State& state) {
    const auto data = SampleData(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Data_CRC32(data.data(), static_cast<std::uint32_t>(data.size())));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK_CAPTURE(Compress, zlib, kSquishZlib)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK_CAPTURE(Expand, zlib, kSquishZlib)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK_CAPTURE(Compress, pack, kSquishPack)->Arg(4 << 20);
BENCHMARK_CAPTURE(Expand, pack, kSquishPack)->Arg(4 << 20);
BENCHMARK(StreamMessages)->Arg(512)->Arg(64 << 10);
BENCHMARK(Crc32)->Arg(4 << 20);
