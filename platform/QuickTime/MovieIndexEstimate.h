#pragma once
// An upper bound on the size of the movie resource (the index a movie file ends with) for the
// packets written so far, following how the writer lays it out: a table entry per packet only
// for sizes that vary, one per run of equal durations, one chunk offset and at most one
// samples-per-chunk entry per chunk, where contiguous packets share a chunk of under 1 MiB.
// Private to this library.

#include <cstdint>

namespace QuickTimeMovies {

class MovieIndexEstimate {
public:
    // variableSizes: packets differ in size (each gets a size entry).
    explicit MovieIndexEstimate(bool variableSizes) : mVariableSizes(variableSizes) {}

    // Counts packets of bytes in all, each lasting duration.
    void add(std::uint64_t packets, std::uint64_t bytes, std::int64_t duration);
    // The bound once packets more of bytes in all, each lasting duration, are added.
    std::uint64_t boundAfter(std::uint64_t packets, std::uint64_t bytes,
                             std::int64_t duration) const;

private:
    bool mVariableSizes;
    std::uint64_t mPackets = 0;
    std::uint64_t mBytes = 0;
    std::uint64_t mDurationRuns = 0;
    std::int64_t mLastDuration = -1;
};

} // namespace QuickTimeMovies
