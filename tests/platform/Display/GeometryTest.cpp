#include "Display/Geometry.h"

#include <gtest/gtest.h>

namespace {

bool same(const Rect& a, const Rect& b) {
    return EqualRect(&a, &b);
}

struct SectCase {
    const char* name;
    Rect a, b, expected;
    bool meets;
};

class SectRectTest : public ::testing::TestWithParam<SectCase> {};

TEST_P(SectRectTest, GivesTheCommonPart) {
    const SectCase& c = GetParam();
    Rect out{1, 1, 1, 1};
    EXPECT_EQ(SectRect(&c.a, &c.b, &out) != 0, c.meets);
    EXPECT_TRUE(same(out, c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SectRectTest,
    ::testing::Values(SectCase{"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
                      SectCase{"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true},
                      SectCase{
                          "touchingEdges", {0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, false},
                      SectCase{"apart", {0, 0, 10, 10}, {50, 50, 60, 60}, {0, 0, 0, 0}, false},
                      SectCase{"emptyInput", {5, 5, 5, 9}, {0, 0, 10, 10}, {0, 0, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnionRectTest, EmptyRectangleAddsNothing) {
    const Rect a{10, 20, 30, 40}, empty{0, 0, 0, 0}, b{0, 50, 5, 60};
    Rect out;
    UnionRect(&a, &empty, &out);
    EXPECT_TRUE(same(out, a));
    UnionRect(&empty, &a, &out);
    EXPECT_TRUE(same(out, a));
    UnionRect(&a, &b, &out);
    EXPECT_TRUE(same(out, (Rect{0, 20, 30, 60})));
}

TEST(PtInRectTest, BottomAndRightEdgesAreOutside) {
    const Rect r{10, 20, 30, 40};
    EXPECT_TRUE(PtInRect(Point{10, 20}, &r));
    EXPECT_TRUE(PtInRect(Point{29, 39}, &r));
    EXPECT_FALSE(PtInRect(Point{30, 25}, &r));
    EXPECT_FALSE(PtInRect(Point{15, 40}, &r));
    EXPECT_FALSE(PtInRect(Point{9, 25}, &r));
}

TEST(OffsetRectTest, MovesBothCorners) {
    Rect r{10, 20, 30, 40};
    OffsetRect(&r, -20, 5);
    EXPECT_TRUE(same(r, (Rect{15, 0, 35, 20})));
    EXPECT_FALSE(EmptyRect(&r));
}

} // namespace
