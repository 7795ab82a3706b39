// The byte ring: fills, wraps, short reads, refusals, and the writer that overtakes the reader.

#include "Recording/AudioInput/RingBufferData.h"

#include "core/Status.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<UInt8> Bytes(UInt32 count, UInt8 first) {
    std::vector<UInt8> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

class Ring : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RingBufferData_Create(&ring, kCapacity), noErr); }
    void TearDown() override {
        EXPECT_EQ(RingBufferData_Dispose(&ring), noErr);
        EXPECT_EQ(ring, nullptr);
    }
    UInt32 stored() {
        UInt32 count = 0;
        EXPECT_EQ(RingBufferData_Available(ring, &count), noErr);
        return count;
    }
    std::vector<UInt8> read(UInt32 wanted) {
        std::vector<UInt8> out(wanted);
        UInt32 count = wanted;
        EXPECT_EQ(RingBufferData_Read(ring, out.data(), &count), noErr);
        out.resize(count);
        return out;
    }

    static constexpr UInt32 kCapacity = 64;
    RingBufferData* ring = nullptr;
};

TEST_F(Ring, ExactlyTheCapacityFitsAndOneByteMoreIsRefused) {
    EXPECT_EQ(RingBufferData_Write(ring, Bytes(kCapacity, 0).data(), kCapacity), noErr);
    EXPECT_EQ(stored(), kCapacity);
    RingBufferData_Reset(ring);
    const auto tooMany = Bytes(kCapacity + 1, 0);
    EXPECT_EQ(RingBufferData_Write(ring, tooMany.data(), kCapacity + 1), 1);
    EXPECT_EQ(stored(), 0u);
    EXPECT_EQ(ring->totalWritten, 0u);
}

TEST_F(Ring, AWrappingWriteComesBackInOrder) {
    ASSERT_EQ(RingBufferData_Write(ring, Bytes(48, 0).data(), 48), noErr);
    EXPECT_EQ(read(40), Bytes(40, 0));
    ASSERT_EQ(RingBufferData_Write(ring, Bytes(30, 48).data(), 30), noErr);
    // 16 bytes went to the end, 14 to the start.
    EXPECT_EQ(ring->writePosition, ring->start + 14);
    EXPECT_EQ(read(100), Bytes(38, 40));
    EXPECT_EQ(ring->totalRead, 78u);
}

TEST_F(Ring, AShortOrEmptyRingDeliversWhatItHolds) {
    EXPECT_TRUE(read(10).empty());
    ASSERT_EQ(RingBufferData_Write(ring, Bytes(40, 7).data(), 40), noErr);
    EXPECT_EQ(read(100), Bytes(40, 7));
    EXPECT_EQ(stored(), 0u);
}

TEST(RingNull, AvailableRefusesANullRingAndLeavesTheCount) {
    UInt32 count = 123;
    EXPECT_EQ(RingBufferData_Available(nullptr, &count), kLibErrBadArgument);
    EXPECT_EQ(count, 123u);
    RingBufferData* none = nullptr;
    EXPECT_EQ(RingBufferData_Dispose(&none), noErr);
}

// A writer that runs ahead of the reader: the ring keeps the newest bytes, in order, and counts
// what it had to drop.
struct OvertakeCase {
    const char* name;
    UInt32 readFirst;           // bytes read before the writer runs ahead
    std::vector<UInt32> writes; // sizes written one after the other (bytes numbered on)
    UInt32 expectFirstKept;     // number of the oldest byte still readable
    UInt64 expectDropped;
};

class RingOvertake : public ::testing::TestWithParam<OvertakeCase> {};

TEST_P(RingOvertake, DropsTheOldestBytesAndKeepsTheOrder) {
    const OvertakeCase& c = GetParam();
    constexpr UInt32 kCapacity = 64;
    RingBufferData* ring = nullptr;
    ASSERT_EQ(RingBufferData_Create(&ring, kCapacity), noErr);
    UInt32 next = 0;
    auto write = [&](UInt32 count) {
        std::vector<UInt8> bytes(count);
        for (auto& b : bytes)
            b = UInt8(next++);
        ASSERT_EQ(RingBufferData_Write(ring, bytes.data(), count), noErr);
    };
    write(32);
    std::vector<UInt8> sink(c.readFirst);
    UInt32 count = c.readFirst;
    RingBufferData_Read(ring, sink.data(), &count);
    for (UInt32 size : c.writes)
        write(size);
    std::vector<UInt8> out(kCapacity * 2);
    count = UInt32(out.size());
    ASSERT_EQ(RingBufferData_Read(ring, out.data(), &count), noErr);
    ASSERT_EQ(count, next - c.expectFirstKept);
    for (UInt32 i = 0; i < count; ++i)
        ASSERT_EQ(out[i], UInt8(c.expectFirstKept + i)) << "byte " << i;
    EXPECT_EQ(ring->dropped, c.expectDropped);
    RingBufferData_Dispose(&ring);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, RingOvertake,
    ::testing::Values(OvertakeCase{"ByOneByte", 0, {33}, 1, 1},
                      OvertakeCase{"AfterAReadAcrossTheEnd", 20, {40, 20}, 28, 8},
                      OvertakeCase{"ByAWholeRing", 0, {64}, 32, 32},
                      OvertakeCase{"ManyTimesOver", 8, {50, 50, 50}, 118, 110}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
