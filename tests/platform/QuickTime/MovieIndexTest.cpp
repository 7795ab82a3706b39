#include "QuickTime/MovieIndexEstimate.h"
#include "QuickTime/Movies.h"

#include "MovieWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace qttest;

namespace {

using qttest::PrintTo;

// The size of the file's top-level atom of that type, 0 when there is none.
std::uint64_t topLevelAtomSize(const std::vector<std::uint8_t>& file, const char* type) {
    auto u32 = [&](size_t at) {
        return std::uint64_t(file[at]) << 24 | std::uint64_t(file[at + 1]) << 16 |
               std::uint64_t(file[at + 2]) << 8 | std::uint64_t(file[at + 3]);
    };
    for (size_t at = 0; at + 8 <= file.size();) {
        std::uint64_t size = u32(at);
        if (size == 1 && at + 16 <= file.size())
            size = u32(at + 8) << 32 | u32(at + 12);
        if (size < 8)
            return 0;
        if (std::memcmp(&file[at + 4], type, 4) == 0)
            return size;
        at += size_t(size);
    }
    return 0;
}

// A recording's worth of calls of one shape: each call adds bytes of sound as samples.
struct IndexCase {
    const char* name;
    MovieSpec spec;
    long calls;
    unsigned long bytes;     // per call; variable packets get some bytes more or less
    long samples;            // per call
    TimeValue duration;      // of each sample
    std::uint64_t packets;   // per call, as the file keeps them
    TimeValue otherDuration; // every third call's, when not 0
};

class MovieIndexTest : public TempDirTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(MovieIndexTest, TheBoundCoversTheMovieResourceWithoutWastingTheDisk) {
    const IndexCase& c = GetParam();
    const bool variable = c.spec.format == kMPEG4AudioFormat;
    QuickTimeMovies::MovieIndexEstimate estimate(variable);
    const std::string file = path("index.mov");
    {
        MovieWriter writer(file, c.spec);
        ASSERT_EQ(writer.status, noErr);
        std::vector<std::uint8_t> data(c.bytes + 400, 0x5A);
        for (long i = 0; i < c.calls; ++i) {
            const unsigned long bytes = variable ? c.bytes - 200 + (i * 37) % 400 : c.bytes;
            const TimeValue duration =
                c.otherDuration != 0 && i % 3 == 0 ? c.otherDuration : c.duration;
            Ptr p = reinterpret_cast<Ptr>(data.data());
            ASSERT_EQ(AddMediaSample(writer.media, &p, 0, bytes, duration,
                                     reinterpret_cast<SampleDescriptionHandle>(writer.desc),
                                     c.samples, 0, nullptr),
                      noErr);
            estimate.add(c.packets, bytes, variable ? duration : duration * c.samples);
        }
        ASSERT_EQ(writer.finish(), noErr);
    }
    const std::uint64_t moov = topLevelAtomSize(readFile(file), "moov");
    ASSERT_GT(moov, 0u);
    const std::uint64_t bound = estimate.boundAfter(0, 0, 0);
    EXPECT_GE(bound, moov);
    EXPECT_LE(bound, 2 * moov + 32768) << "the reserve would stop recordings early";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, MovieIndexTest,
    ::testing::Values(
        IndexCase{
            "AACPackets", {kMPEG4AudioFormat, 2, 44100, 44100, 16}, 60000, 400, 1, 1024, 1, 0},
        IndexCase{"AACChangingDurations",
                  {kMPEG4AudioFormat, 2, 44100, 44100, 16},
                  30000,
                  400,
                  1,
                  1024,
                  1,
                  512},
        IndexCase{"PCMRuns", {kTwosComplement, 2, 44100, 44100, 16}, 6000, 4096, 1024, 1, 1, 0},
        IndexCase{
            "PCMShortCalls", {kTwosComplement, 2, 44100, 44100, 16}, 20000, 400, 100, 1, 1, 0},
        IndexCase{
            "IMA4Blocks", {kIMACompression, 2, 44100, 44100, 16}, 20000, 1088, 1024, 1, 16, 0},
        IndexCase{"ULaw", {kULawCompression, 2, 44100, 44100, 16}, 10000, 2048, 1024, 1, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
