#include "libAVCapture/AVCaptureRing.h"
#include "libAVCapture/AVCaptureStatus.h"

#include <gtest/gtest.h>

#include <endian.h>

#include <cstring>
#include <string>

namespace {

AVCaptureRingGeometry Geometry() {
    AVCaptureRingGeometry g;
    g.deliveryFrames = 256;
    g.channels = 2;
    g.ringFrames = 512;
    g.blockFrames = 64;
    g.frameTime = 20;
    g.blockTime = 1300; // a little more than 64 frames, as a rounded writer may give
    g.cycleTime = 10500;
    return g;
}

struct DistanceCase {
    const char* name;
    AVCaptureRingPosition a, b;
    UInt64 expected;
};

class RingDistance : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(RingDistance, CountsCyclesBlocksAndFrames) {
    const DistanceCase& c = GetParam();
    EXPECT_EQ(AVCaptureRing_Distance(Geometry(), c.a, c.b), c.expected);
    EXPECT_EQ(AVCaptureRing_Distance(Geometry(), c.b, c.a), c.expected) << "not symmetric";
}

INSTANTIATE_TEST_SUITE_P(
    Positions, RingDistance,
    ::testing::Values(DistanceCase{"Same", {3, 128}, {3, 128}, 0},
                      DistanceCase{"TwoBlocks", {0, 64}, {0, 192}, 2600},
                      DistanceCase{"PartBlock", {0, 0}, {0, 70}, 1300 + 6 * 20},
                      DistanceCase{"NextCycle", {4, 448}, {5, 64}, 10500 + 1300 - 7 * 1300},
                      DistanceCase{"ThreeCycles", {1, 0}, {4, 0}, 3 * 10500},
                      DistanceCase{
                          "FarApart", {0, 0}, {0xFFFFFFFF, 0}, UInt64(0xFFFFFFFF) * 10500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RingDistance, SaturatesInsteadOfWrapping) {
    AVCaptureRingGeometry g = Geometry();
    g.cycleTime = UINT64_MAX / 2;
    EXPECT_EQ(AVCaptureRing_Distance(g, {0, 0}, {5, 0}), UINT64_MAX);
    g.cycleTime = 1; // a writer that claims cycles shorter than their blocks
    EXPECT_EQ(AVCaptureRing_Distance(g, {0, 448}, {1, 0}), 0u);
}

// What is waiting for the reader weighs as the reader's blocks do, whatever the writer says a
// cycle takes: the geometry's cycle time (10500) is longer than its 8 blocks, and a writer's
// rounding can as well make it shorter.
struct WaitingCase {
    const char* name;
    UInt64 cycleTime;
    AVCaptureRingPosition a, b;
    UInt64 expected;
};

class RingWaiting : public ::testing::TestWithParam<WaitingCase> {};

TEST_P(RingWaiting, CountsBlocksAcrossTheWrap) {
    const WaitingCase& c = GetParam();
    AVCaptureRingGeometry g = Geometry();
    g.cycleTime = c.cycleTime;
    EXPECT_EQ(AVCaptureRing_WaitingTime(g, c.a, c.b), c.expected);
    EXPECT_EQ(AVCaptureRing_WaitingTime(g, c.b, c.a), c.expected) << "not symmetric";
}

INSTANTIATE_TEST_SUITE_P(
    Positions, RingWaiting,
    ::testing::Values(
        WaitingCase{"Same", 10500, {3, 128}, {3, 128}, 0},
        WaitingCase{"TwoBlocks", 10500, {0, 64}, {0, 192}, 2600},
        WaitingCase{"PartBlock", 10500, {0, 0}, {0, 70}, 1300 + 6 * 20},
        WaitingCase{"WrapLongCycle", 10500, {4, 384}, {5, 0}, 2600},
        WaitingCase{"WrapShortCycle", 10397, {4, 384}, {5, 0}, 2600},
        WaitingCase{"ThreeCycles", 10397, {1, 0}, {4, 0}, 3 * 8 * 1300},
        WaitingCase{"FarApart", 10500, {0, 0}, {0xFFFFFFFF, 0}, UInt64(0xFFFFFFFF) * 8 * 1300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RingWaiting, SaturatesInsteadOfWrapping) {
    AVCaptureRingGeometry g = Geometry();
    g.blockTime = UINT64_MAX / 2;
    EXPECT_EQ(AVCaptureRing_WaitingTime(g, {0, 0}, {0, 192}), UINT64_MAX);
    g.blockFrames = 1;
    g.ringFrames = 0xFFFFFFFF;
    EXPECT_EQ(AVCaptureRing_WaitingTime(g, {0, 0}, {0xFFFFFFFF, 0}), UINT64_MAX);
}

struct OldestCase {
    const char* name;
    AVCaptureRingPosition write;
    UInt32 oldestIndex;
    AVCaptureRingPosition expected;
};

class RingOldest : public ::testing::TestWithParam<OldestCase> {};

TEST_P(RingOldest, LiesInThePreviousCycleUntilTheWriterPassesIt) {
    const OldestCase& c = GetParam();
    EXPECT_EQ(AVCaptureRing_OldestPosition(c.write, c.oldestIndex), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Positions, RingOldest,
                         ::testing::Values(OldestCase{"FirstPass", {0, 192}, 0, {0, 0}},
                                           OldestCase{"JustWrapped", {1, 0}, 64, {0, 64}},
                                           OldestCase{"Behind", {2, 128}, 192, {1, 192}},
                                           OldestCase{"WrappedOldest", {2, 448}, 0, {2, 0}},
                                           OldestCase{"NothingBeforeStart", {0, 64}, 128, {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RingIndex, MustStartABlockInsideTheRing) {
    const AVCaptureRingGeometry g = Geometry();
    EXPECT_TRUE(AVCaptureRing_ValidIndex(g, 0));
    EXPECT_TRUE(AVCaptureRing_ValidIndex(g, 448));
    EXPECT_FALSE(AVCaptureRing_ValidIndex(g, 512));
    EXPECT_FALSE(AVCaptureRing_ValidIndex(g, 100));
}

// A state block as the service writes it.
struct StateBlock {
    alignas(8) UInt8 bytes[0x50] = {};
    void put(std::size_t offset, UInt32 v) {
        v = htobe32(v);
        std::memcpy(bytes + offset, &v, 4);
    }
    void put64(std::size_t offset, UInt64 v) {
        put(offset, UInt32(v >> 32));
        put(offset + 4, UInt32(v));
    }
    StateBlock() {
        put(0x00, 256u << 16);
        put(0x04, 2);
        put64(0x08, 22676);
        put(0x14, 512);
        put64(0x18, 11609977);
        put(0x24, 64);
        put64(0x28, 1451247);
    }
};

struct GeometryCase {
    const char* name;
    std::size_t offset;
    UInt32 value;
};

class RingGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(RingGeometry, RefusesAnInconsistentStateBlock) {
    StateBlock s;
    s.put(GetParam().offset, GetParam().value);
    AVCaptureRingGeometry g;
    EXPECT_EQ(AVCaptureRing_ReadGeometry(s.bytes, sizeof s.bytes, 512 * 2 * 4, 2, &g),
              kAVCaptureErrBadData);
}

INSTANTIATE_TEST_SUITE_P(Words, RingGeometry,
                         ::testing::Values(GeometryCase{"OtherChannelCount", 0x04, 1},
                                           GeometryCase{"NoBlockFrames", 0x24, 0},
                                           GeometryCase{"RingNotWholeBlocks", 0x14, 500},
                                           GeometryCase{"RingOfOneBlock", 0x14, 64},
                                           GeometryCase{"RingBiggerThanBuffer", 0x14, 1024},
                                           GeometryCase{"DeliveryBelowABlock", 0x00, 32u << 16},
                                           GeometryCase{"NoBlockTime", 0x2C, 0},
                                           GeometryCase{"NoFrameTime", 0x0C, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RingGeometry, ReadsAConsistentStateBlock) {
    StateBlock s;
    AVCaptureRingGeometry g;
    ASSERT_EQ(AVCaptureRing_ReadGeometry(s.bytes, sizeof s.bytes, 512 * 2 * 4, 2, &g), kLibNoErr);
    EXPECT_EQ(g.deliveryFrames, 256u);
    EXPECT_EQ(g.ringFrames, 512u);
    EXPECT_EQ(g.blockTime, 1451247u);
    EXPECT_EQ(g.cycleTime, 11609977u);
    EXPECT_EQ(AVCaptureRing_ReadGeometry(s.bytes, 0x4C, 512 * 2 * 4, 2, &g), kAVCaptureErrBadData);
}

TEST(RingPositions, WritePositionIsCycleThenIndex) {
    StateBlock s;
    s.put(0x48, 7);
    s.put(0x4C, 192);
    s.put(0x44, 256);
    EXPECT_EQ(AVCaptureRing_ReadWritePosition(s.bytes), (AVCaptureRingPosition{7, 192}));
    EXPECT_EQ(AVCaptureRing_ReadOldestIndex(s.bytes), 256u);
}

} // namespace
