// The lock-free slot ring: what a reader gets is what was written, in order, whether the writer
// runs alone ahead of it or both run at once on their own threads; what was dropped is counted.

#include "Recording/AudioInput/AudioRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr UInt32 kCapacity = 64;

// Writes `count` bytes numbered on from *next.
void WriteNumbered(AudioRing& ring, UInt32 count, UInt32* next) {
    std::vector<UInt8> bytes(count);
    for (auto& b : bytes)
        b = UInt8((*next)++);
    ASSERT_EQ(ring.write(bytes.data(), count), noErr);
}

struct OvertakeCase {
    const char* name;
    UInt32 readFirst;           // bytes read after the first 32 are written
    std::vector<UInt32> writes; // sizes written one after the other
    UInt32 expectFirstKept;     // number of the oldest byte still readable
    UInt64 expectDropped;
};

class AudioRingOvertake : public ::testing::TestWithParam<OvertakeCase> {};

TEST_P(AudioRingOvertake, DropsTheOldestBytesAndKeepsTheOrder) {
    const OvertakeCase& c = GetParam();
    AudioRing ring(kCapacity);
    ASSERT_TRUE(ring.valid());
    UInt32 next = 0;
    WriteNumbered(ring, 32, &next);
    std::vector<UInt8> sink(c.readFirst);
    EXPECT_EQ(ring.read(sink.data(), c.readFirst), c.readFirst);
    for (UInt32 size : c.writes)
        WriteNumbered(ring, size, &next);
    EXPECT_EQ(ring.stored(), std::min<UInt32>(kCapacity, next - c.expectFirstKept));
    std::vector<UInt8> out(kCapacity * 2);
    const UInt32 got = ring.read(out.data(), UInt32(out.size()));
    ASSERT_EQ(got, next - c.expectFirstKept);
    for (UInt32 i = 0; i < got; ++i)
        ASSERT_EQ(out[i], UInt8(c.expectFirstKept + i)) << "byte " << i;
    EXPECT_EQ(ring.dropped(), c.expectDropped);
    EXPECT_EQ(ring.stored(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, AudioRingOvertake,
    ::testing::Values(OvertakeCase{"Fits", 0, {32}, 0, 0}, OvertakeCase{"ByOneByte", 0, {33}, 1, 1},
                      OvertakeCase{"AfterAReadAcrossTheEnd", 20, {40, 20}, 28, 8},
                      OvertakeCase{"ByAWholeRing", 0, {64}, 32, 32},
                      OvertakeCase{"ManyTimesOver", 8, {50, 50, 50}, 118, 110}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioRing, RefusesABlockLargerThanTheRingAndReadsNothingWhenEmpty) {
    AudioRing ring(kCapacity);
    std::vector<UInt8> bytes(kCapacity + 1);
    EXPECT_EQ(ring.write(bytes.data(), kCapacity + 1), 1);
    EXPECT_EQ(ring.stored(), 0u);
    EXPECT_EQ(ring.read(bytes.data(), 10), 0u);
    EXPECT_EQ(ring.write(bytes.data(), kCapacity), noErr);
    ring.discard();
    EXPECT_EQ(ring.stored(), 0u);
    EXPECT_EQ(ring.dropped(), 0u) << "a discard is a read, not a drop";
}

// A writer thread and a reader thread at once, the writer often overtaking: every byte read
// follows the one read before it (in the numbering), and read plus dropped is all written.
TEST(AudioRing, AReaderAndAWriterOnTheirOwnThreadsKeepTheOrder) {
    AudioRing ring(256);
    constexpr UInt32 kBlock = 24;
    constexpr UInt32 kTotal = kBlock * 40000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        UInt32 next = 0;
        std::vector<UInt8> block(kBlock);
        while (next < kTotal) {
            for (auto& b : block)
                b = UInt8(next++ % 251);
            ring.write(block.data(), UInt32(block.size()));
        }
        done = true;
    });
    UInt64 read = 0;
    int last = -1;
    std::vector<UInt8> out(40);
    bool ordered = true;
    for (;;) {
        const bool finished = done.load();
        const UInt32 got = ring.read(out.data(), UInt32(out.size()));
        // Within one read the bytes follow each other; across reads a drop may lie between.
        for (UInt32 i = 1; i < got; ++i)
            ordered = ordered && out[i] == UInt8((out[i - 1] + 1) % 251);
        if (got != 0)
            last = out[got - 1];
        read += got;
        if (finished && got == 0)
            break;
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, int((kTotal - 1) % 251)) << "the newest byte is the last one read";
    EXPECT_EQ(read + ring.dropped(), kTotal);
}

} // namespace
