#include "Display/Regions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct RgnDeleter {
    void operator()(OpaqueRgnHandle* r) const { DisposeRgn(r); }
};
using Region = std::unique_ptr<OpaqueRgnHandle, RgnDeleter>;

Region rectRegion(short left, short top, short right, short bottom) {
    Region r(NewRgn());
    SetRectRgn(r.get(), left, top, right, bottom);
    return r;
}

Rect bounds(RgnHandle r) {
    Rect b;
    GetRegionBounds(r, &b);
    return b;
}

struct Walk {
    std::vector<std::uint16_t> messages;
    std::vector<Rect> rects;
    int stopAfter = -1; // stop with status 7 after this many rectangles
};

OSStatus record(std::uint16_t message, RgnHandle, const Rect* rect, void* refCon) {
    auto* walk = static_cast<Walk*>(refCon);
    walk->messages.push_back(message);
    if (message != kQDRegionToRectsMsgParse)
        return noErr;
    walk->rects.push_back(*rect);
    return int(walk->rects.size()) == walk->stopAfter ? 7 : noErr;
}

// Two squares on the same rows and one below: |A| |B| over |C|.
Region threeSquares() {
    Region r = rectRegion(0, 0, 10, 10);
    UnionRgn(r.get(), rectRegion(20, 0, 30, 10).get(), r.get());
    UnionRgn(r.get(), rectRegion(0, 20, 10, 30).get(), r.get());
    return r;
}

TEST(RegionTest, SetOperationsGiveTheExpectedBounds) {
    Region a = rectRegion(0, 0, 100, 100);
    Region b = rectRegion(50, 50, 150, 150);
    Region out(NewRgn());

    UnionRgn(a.get(), b.get(), out.get());
    Rect expected{0, 0, 150, 150};
    Rect got = bounds(out.get());
    EXPECT_TRUE(EqualRect(&got, &expected));
    SectRgn(a.get(), b.get(), out.get());
    expected = Rect{50, 50, 100, 100};
    got = bounds(out.get());
    EXPECT_TRUE(EqualRect(&got, &expected));
    DiffRgn(a.get(), a.get(), out.get());
    EXPECT_TRUE(EmptyRgn(out.get()));
    got = bounds(out.get());
    expected = Rect{0, 0, 0, 0};
    EXPECT_TRUE(EqualRect(&got, &expected));
}

TEST(RegionTest, OffsetCopyEmptyAndUpsideDownRectangles) {
    Region a = rectRegion(0, 0, 10, 10);
    OffsetRgn(a.get(), 5, -3);
    Rect got = bounds(a.get()), expected{-3, 5, 7, 15};
    EXPECT_TRUE(EqualRect(&got, &expected));

    Region copy(NewRgn());
    CopyRgn(a.get(), copy.get());
    EXPECT_TRUE(EqualRgn(a.get(), copy.get()));
    SetEmptyRgn(copy.get());
    EXPECT_TRUE(EmptyRgn(copy.get()));

    const Rect flipped{10, 10, 0, 0};
    RectRgn(copy.get(), &flipped);
    EXPECT_TRUE(EmptyRgn(copy.get()));
}

struct OrderCase {
    const char* name;
    QDRegionParseDirection direction;
    std::vector<short> lefts; // left edge of each rectangle, in the order walked
    std::vector<short> tops;
};

class RegionWalkOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RegionWalkOrderTest, WalksInTheAskedOrder) {
    const OrderCase& c = GetParam();
    Region r = threeSquares();
    Walk walk;
    ASSERT_EQ(QDRegionToRects(r.get(), c.direction, record, &walk), noErr);
    ASSERT_EQ(walk.rects.size(), c.lefts.size());
    for (std::size_t i = 0; i < walk.rects.size(); ++i) {
        EXPECT_EQ(walk.rects[i].left, c.lefts[i]) << i;
        EXPECT_EQ(walk.rects[i].top, c.tops[i]) << i;
    }
    ASSERT_GE(walk.messages.size(), 2u);
    EXPECT_EQ(walk.messages.front(), kQDRegionToRectsMsgInit);
    EXPECT_EQ(walk.messages.back(), kQDRegionToRectsMsgTerminate);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, RegionWalkOrderTest,
    ::testing::Values(
        OrderCase{"topLeft", kQDParseRegionFromTopLeft, {0, 20, 0}, {0, 0, 20}},
        OrderCase{"bottomRight", kQDParseRegionFromBottomRight, {0, 20, 0}, {20, 0, 0}},
        OrderCase{
            "topRight", kQDParseRegionFromTop | kQDParseRegionFromRight, {20, 0, 0}, {0, 0, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegionWalkTest, CallbackStatusEndsTheWalk) {
    Region r = threeSquares();
    Walk walk;
    walk.stopAfter = 2;
    EXPECT_EQ(QDRegionToRects(r.get(), kQDParseRegionFromTopLeft, record, &walk), 7);
    EXPECT_EQ(walk.rects.size(), 2u);
    EXPECT_NE(walk.messages.back(), kQDRegionToRectsMsgTerminate);
}

TEST(RegionWalkTest, BadArgumentsAreRefused) {
    Region r = threeSquares();
    Walk walk;
    EXPECT_EQ(QDRegionToRects(nullptr, kQDParseRegionFromTopLeft, record, &walk), paramErr);
    EXPECT_EQ(QDRegionToRects(r.get(), kQDParseRegionFromTopLeft, nullptr, &walk), paramErr);
    EXPECT_EQ(
        QDRegionToRects(r.get(), kQDParseRegionFromTop | kQDParseRegionFromBottom, record, &walk),
        paramErr);
    EXPECT_TRUE(walk.messages.empty());
}

TEST(RegionWalkTest, EmptyRegionGivesOnlyInitAndTerminate) {
    Region r(NewRgn());
    Walk walk;
    EXPECT_EQ(QDRegionToRects(r.get(), kQDParseRegionFromTopLeft, record, &walk), noErr);
    EXPECT_EQ(walk.messages,
              (std::vector<std::uint16_t>{kQDRegionToRectsMsgInit, kQDRegionToRectsMsgTerminate}));
}

} // namespace
