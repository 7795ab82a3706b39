#include "Display/OffscreenWorld.h"
#include "Display/PixelFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using ScreenServer::ReadRGB;
using ScreenServer::WriteRGB;

struct WorldDeleter {
    void operator()(OpaqueGWorldPtr* w) const { DisposeGWorld(w); }
};
using World = std::unique_ptr<OpaqueGWorldPtr, WorldDeleter>;

World makeWorld(short depth, Rect bounds) {
    GWorldPtr w = nullptr;
    EXPECT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), noErr);
    return World(w);
}

std::uint8_t* pixelAddress(GWorldPtr w, int x, int y) {
    PixMapHandle pm = GetGWorldPixMap(w);
    Rect b;
    GetPortBounds(w, &b);
    return reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + (y - b.top) * GetPixRowBytes(pm) +
           (x - b.left) * (GetPixDepth(pm) / 8);
}

std::uint32_t colourAt(GWorldPtr w, int x, int y) {
    return ReadRGB(pixelAddress(w, x, y), GetPixDepth(GetGWorldPixMap(w)));
}

void paint(GWorldPtr w, const Rect& area, std::uint32_t rgb) {
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            WriteRGB(pixelAddress(w, x, y), GetPixDepth(GetGWorldPixMap(w)), rgb);
}

void copyWhole(GWorldPtr from, GWorldPtr to, RgnHandle mask = nullptr) {
    Rect a, b;
    GetPortBounds(from, &a);
    GetPortBounds(to, &b);
    CopyBits(GetPortBitMapForCopyBits(from), GetPortBitMapForCopyBits(to), &a, &b, srcCopy, mask);
}

struct MakeCase {
    const char* name;
    short depth;
    Rect bounds;
    QDErr expected;
};

class NewGWorldTest : public ::testing::TestWithParam<MakeCase> {};

TEST_P(NewGWorldTest, MakesZeroedPicturesOfKnownDepthsOnly) {
    const MakeCase& c = GetParam();
    GWorldPtr w = reinterpret_cast<GWorldPtr>(1);
    ASSERT_EQ(NewGWorld(&w, c.depth, &c.bounds, nullptr, nullptr, 0), c.expected);
    if (c.expected != noErr) {
        EXPECT_EQ(w, nullptr);
        return;
    }
    World owned(w);
    PixMapHandle pm = GetGWorldPixMap(w);
    EXPECT_EQ(GetPixDepth(pm), c.depth == 0 ? 32 : c.depth);
    EXPECT_EQ(GetPixRowBytes(pm) % 32, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetPixBaseAddr(pm)) % 32, 0u);
    Rect b;
    GetPortBounds(w, &b);
    EXPECT_TRUE(EqualRect(&b, &c.bounds));
    const std::uint8_t* last = pixelAddress(w, b.right - 1, b.bottom - 1);
    for (int i = 0; i < GetPixDepth(pm) / 8; ++i)
        EXPECT_EQ(last[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewGWorldTest,
    ::testing::Values(MakeCase{"depth8", 8, {0, 0, 3, 5}, noErr},
                      MakeCase{"depth16", 16, {10, 10, 20, 30}, noErr},
                      MakeCase{"depth32AtNegativeOrigin", 32, {-5, -7, 5, 7}, noErr},
                      MakeCase{"deepestIs32", 0, {0, 0, 4, 4}, noErr},
                      MakeCase{"depth24Refused", 24, {0, 0, 4, 4}, paramErr},
                      MakeCase{"emptyRefused", 32, {0, 0, 0, 4}, paramErr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NewGWorldFromPtrTest, SharesTheCallersMemory) {
    std::vector<std::uint32_t> memory(4 * 3, 0x00ABCDEF);
    const Rect bounds{0, 0, 3, 4};
    GWorldPtr w = nullptr;
    ASSERT_EQ(NewGWorldFromPtr(&w, 32, &bounds, nullptr, nullptr, 0,
                               reinterpret_cast<Ptr>(memory.data()), 16),
              noErr);
    World owned(w);
    EXPECT_EQ(colourAt(w, 3, 2), 0xABCDEFu);
    paint(w, Rect{1, 1, 2, 2}, 0x123456);
    EXPECT_EQ(memory[1 * 4 + 1], 0x123456u);

    GWorldPtr bad = nullptr;
    EXPECT_EQ(NewGWorldFromPtr(&bad, 32, &bounds, nullptr, nullptr, 0,
                               reinterpret_cast<Ptr>(memory.data()), 8),
              paramErr); // rows shorter than the width
    EXPECT_EQ(NewGWorldFromPtr(&bad, 32, &bounds, nullptr, nullptr, 0, nullptr, 16), paramErr);
}

struct DepthCase {
    const char* name;
    short from;
    short to;
};

class CopyBitsDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(CopyBitsDepthTest, ConvertsPixelsBetweenDepths) {
    const DepthCase& c = GetParam();
    const Rect bounds{0, 0, 4, 6};
    World src = makeWorld(c.from, bounds), dst = makeWorld(c.to, bounds);
    paint(src.get(), Rect{0, 0, 2, 6}, 0xFF0000);
    paint(src.get(), Rect{2, 0, 4, 3}, 0x0000FF);
    paint(src.get(), Rect{2, 3, 4, 6}, 0xFFFFFF);
    copyWhole(src.get(), dst.get());
    EXPECT_EQ(colourAt(dst.get(), 0, 0), 0xFF0000u);
    EXPECT_EQ(colourAt(dst.get(), 5, 1), 0xFF0000u);
    EXPECT_EQ(colourAt(dst.get(), 0, 3), 0x0000FFu);
    EXPECT_EQ(colourAt(dst.get(), 5, 3), 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Depths, CopyBitsDepthTest,
                         ::testing::Values(DepthCase{"d32to32", 32, 32},
                                           DepthCase{"d32to16", 32, 16}, DepthCase{"d32to8", 32, 8},
                                           DepthCase{"d16to32", 16, 32}, DepthCase{"d8to32", 8, 32},
                                           DepthCase{"d8to16", 8, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CopyBitsTest, PlacesByCoordinatesAndClipsToBothPictures) {
    World src = makeWorld(32, Rect{100, 100, 110, 110}); // global-style coordinates
    World dst = makeWorld(32, Rect{0, 0, 8, 8});
    paint(src.get(), Rect{100, 100, 110, 110}, 0x00FF00);
    // A source area that starts outside the source: only its inside lands.
    const Rect from{96, 96, 104, 104}, to{0, 0, 8, 8};
    CopyBits(GetPortBitMapForCopyBits(src.get()), GetPortBitMapForCopyBits(dst.get()), &from, &to,
             srcCopy, nullptr);
    EXPECT_EQ(colourAt(dst.get(), 3, 3), 0u);
    EXPECT_EQ(colourAt(dst.get(), 4, 4), 0x00FF00u);
    EXPECT_EQ(colourAt(dst.get(), 7, 7), 0x00FF00u);
    EXPECT_EQ(colourAt(dst.get(), 7, 0), 0u);
}

TEST(CopyBitsTest, MaskLimitsThePaintedPixels) {
    World src = makeWorld(32, Rect{0, 0, 4, 4}), dst = makeWorld(32, Rect{0, 0, 4, 4});
    paint(src.get(), Rect{0, 0, 4, 4}, 0xFFFFFF);
    RgnHandle mask = NewRgn();
    SetRectRgn(mask, 1, 1, 3, 3);
    copyWhole(src.get(), dst.get(), mask);
    DisposeRgn(mask);
    EXPECT_EQ(colourAt(dst.get(), 1, 1), 0xFFFFFFu);
    EXPECT_EQ(colourAt(dst.get(), 2, 2), 0xFFFFFFu);
    EXPECT_EQ(colourAt(dst.get(), 0, 0), 0u);
    EXPECT_EQ(colourAt(dst.get(), 3, 3), 0u);
}

TEST(CopyBitsTest, ScalesToTheNearestPixel) {
    World src = makeWorld(32, Rect{0, 0, 2, 2}), dst = makeWorld(32, Rect{0, 0, 4, 4});
    paint(src.get(), Rect{0, 0, 1, 1}, 0xFF0000);
    paint(src.get(), Rect{1, 1, 2, 2}, 0x0000FF);
    copyWhole(src.get(), dst.get());
    EXPECT_EQ(colourAt(dst.get(), 1, 1), 0xFF0000u);
    EXPECT_EQ(colourAt(dst.get(), 2, 2), 0x0000FFu);
    EXPECT_EQ(colourAt(dst.get(), 3, 3), 0x0000FFu);
    EXPECT_EQ(colourAt(dst.get(), 3, 0), 0u);
}

TEST(CopyBitsTest, OverlappingCopyWithinOnePictureKeepsTheSource) {
    World w = makeWorld(32, Rect{0, 0, 10, 1});
    for (int y = 0; y < 10; ++y)
        paint(w.get(), Rect{short(y), 0, short(y + 1), 1}, std::uint32_t(y + 1));
    const BitMap* map = GetPortBitMapForCopyBits(w.get());
    const Rect from{0, 0, 8, 1}, to{2, 0, 10, 1}; // move rows 0-7 down by two
    CopyBits(map, map, &from, &to, srcCopy, nullptr);
    for (int y = 2; y < 10; ++y)
        EXPECT_EQ(colourAt(w.get(), 0, y), std::uint32_t(y - 1)) << y;
}

} // namespace
