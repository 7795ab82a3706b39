// Throughput of the recording queue: bytes written by the producer and read back by the
// consumer, all in memory (the backlog stays within the memory blocks), spilling into the
// buffer file (the backlog runs far past them), and with producer and consumer on two threads.
// The buffer file lives in $TMPDIR.

#include "Recording/RingBuffer/RingBufferFile.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kPiece = 128 * 2 * 2 * 4; // a few feeder buffers of 16-bit stereo

std::vector<std::uint8_t> piece() {
    std::vector<std::uint8_t> bytes(kPiece);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 31);
    return bytes;
}

void writeAll(RingBufferFile& queue, std::uint64_t total, const std::vector<std::uint8_t>& p) {
    for (std::uint64_t done = 0; done < total; done += kPiece) {
        queue.writeData(p.data(), kPiece);
        queue.markEnd();
    }
}

std::uint64_t readAll(RingBufferFile& queue) {
    std::uint64_t read = 0;
    while (auto bytes = queue.readDataOfLength(65536)) {
        if (bytes->empty())
            break;
        read += bytes->size();
    }
    return read;
}

// Writes the whole backlog first, then reads it: range(0) MiB per round.
void QueueBacklog(benchmark::State& state) {
    const std::uint64_t total = std::uint64_t(state.range(0)) << 20;
    const auto p = piece();
    std::uint64_t moved = 0;
    for (auto _ : state) {
        auto queue = RingBufferFile::inPrivateFolder(5242880);
        if (!queue) {
            state.SkipWithError("no buffer file");
            return;
        }
        queue->setAcceptData(true);
        writeAll(*queue, total, p);
        queue->flush();
        moved += readAll(*queue);
        state.counters["fileBlocks"] = queue->fileBlocksMade();
    }
    state.SetBytesProcessed(std::int64_t(moved));
}
// 4 MiB stays in memory; 64 and 256 MiB spill into the buffer file.
BENCHMARK(QueueBacklog)->Arg(4)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// Producer and consumer threads at full speed: range(0) MiB per round.
void QueueTwoThreads(benchmark::State& state) {
    const std::uint64_t total = std::uint64_t(state.range(0)) << 20;
    const auto p = piece();
    std::uint64_t moved = 0;
    for (auto _ : state) {
        auto queue = RingBufferFile::inPrivateFolder(5242880);
        if (!queue) {
            state.SkipWithError("no buffer file");
            return;
        }
        queue->setAcceptData(true);
        std::uint64_t read = 0;
        std::thread consumer([&] { read = readAll(*queue); });
        writeAll(*queue, total, p);
        queue->flush();
        consumer.join();
        moved += read;
        state.counters["fileBlocks"] = queue->fileBlocksMade();
    }
    state.SetBytesProcessed(std::int64_t(moved));
}
BENCHMARK(QueueTwoThreads)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
