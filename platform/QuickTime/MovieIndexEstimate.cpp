#include "QuickTime/MovieIndexEstimate.h"

#include <algorithm>

namespace QuickTimeMovies {

namespace {

// Everything but the tables: movie, track and media headers, the sound description with its
// decompression parameters, the edit list and the writer's name.
constexpr std::uint64_t kFixedBytes = 16384;
constexpr std::uint64_t kChunkLimit = 1u << 20;
constexpr std::uint64_t kBytesPerSizeEntry = 4;
// A time-to-sample entry and, for codecs that announce a roll distance, a sample-group entry.
constexpr std::uint64_t kBytesPerDurationRun = 8 + 8;
// A 64-bit chunk offset and a samples-per-chunk entry.
constexpr std::uint64_t kBytesPerChunk = 8 + 12;

} // namespace

void MovieIndexEstimate::add(std::uint64_t packets, std::uint64_t bytes, std::int64_t duration) {
    if (packets == 0)
        return;
    mPackets += packets;
    mBytes += bytes;
    if (duration != mLastDuration)
        ++mDurationRuns;
    mLastDuration = duration;
}

std::uint64_t MovieIndexEstimate::boundAfter(std::uint64_t packets, std::uint64_t bytes,
                                             std::int64_t duration) const {
    const std::uint64_t allPackets = mPackets + packets;
    const std::uint64_t allBytes = mBytes + bytes;
    // One more run for the last packet, whose duration the writer takes from the track's end.
    const std::uint64_t runs = mDurationRuns + (duration != mLastDuration ? 1 : 0) + 1;
    // Two neighbouring chunks hold at least the limit between them (the first packet of the
    // second did not fit into the first), so chunks are at most twice bytes / limit, plus one.
    const std::uint64_t chunks = std::min(allPackets, 2 * (allBytes / kChunkLimit) + 1);
    const std::uint64_t sizes = mVariableSizes ? allPackets * kBytesPerSizeEntry : 0;
    return kFixedBytes + sizes + std::min(runs, allPackets) * kBytesPerDurationRun +
           chunks * kBytesPerChunk;
}

} // namespace QuickTimeMovies
