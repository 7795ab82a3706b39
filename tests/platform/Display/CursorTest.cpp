#include "Display/Cursor.h"

#include "FakeDisplayFixture.h"

#include <vector>

namespace {

using ScreenServer::CursorImage;

CursorImage squareCursor(std::uint32_t width, std::uint32_t height, std::uint32_t pixel) {
    CursorImage image;
    image.width = width;
    image.height = height;
    image.hotX = 3;
    image.hotY = 4;
    image.pixels.assign(std::size_t(width) * height, pixel);
    return image;
}

struct CursorData {
    CGError status;
    std::vector<std::uint32_t> pixels;
    std::int32_t size = 0, rowBytes = 0, depth = 0, components = 0, bitsPerComponent = 0;
    CGRect rect{};
    CGPoint hotSpot{};
};

CursorData readCursor(std::int32_t capacity) {
    CursorData d;
    d.pixels.resize(std::size_t(capacity / 4 + 1));
    d.size = capacity;
    d.status =
        CGSGetGlobalCursorData(CGSMainConnectionID(), d.pixels.data(), &d.size, &d.rowBytes,
                               &d.rect, &d.hotSpot, &d.depth, &d.components, &d.bitsPerComponent);
    return d;
}

using CursorTest = FakeDisplayTest;

TEST_F(CursorTest, ImageSizeHotSpotAndPlaceAreReported) {
    fake->setCursorImage(squareCursor(16, 32, 0xFF102030));
    fake->moveCursor(100, 200);
    std::int32_t size = 0;
    ASSERT_EQ(CGSGetGlobalCursorDataSize(CGSMainConnectionID(), &size), kCGErrorSuccess);
    EXPECT_EQ(size, 16 * 32 * 4);
    const CursorData d = readCursor(size);
    ASSERT_EQ(d.status, kCGErrorSuccess);
    EXPECT_EQ(d.size, size);
    EXPECT_EQ(d.rowBytes, 64);
    EXPECT_EQ(d.pixels[0], 0xFF102030u);
    EXPECT_EQ(d.pixels[16 * 32 - 1], 0xFF102030u);
    EXPECT_EQ(d.rect.origin.x, 97);
    EXPECT_EQ(d.rect.origin.y, 196);
    EXPECT_EQ(d.rect.size.width, 16);
    EXPECT_EQ(d.rect.size.height, 32);
    EXPECT_EQ(d.hotSpot.x, 3);
    EXPECT_EQ(d.hotSpot.y, 4);
    EXPECT_EQ(d.depth, 32);
    EXPECT_EQ(d.components, 4);
    EXPECT_EQ(d.bitsPerComponent, 8);
    CGPoint where{};
    ASSERT_EQ(CGSGetCurrentCursorLocation(CGSMainConnectionID(), &where), kCGErrorSuccess);
    EXPECT_EQ(where.x, 100);
    EXPECT_EQ(where.y, 200);
}

TEST_F(CursorTest, DataMatchesTheSizeAskedEvenWhenTheCursorChangesBetween) {
    fake->setCursorImage(squareCursor(8, 8, 0xFF000000));
    std::int32_t size = 0;
    ASSERT_EQ(CGSGetGlobalCursorDataSize(CGSMainConnectionID(), &size), kCGErrorSuccess);
    fake->setCursorImage(squareCursor(64, 64, 0xFFFFFFFF));
    const CursorData d = readCursor(size);
    ASSERT_EQ(d.status, kCGErrorSuccess);
    EXPECT_EQ(d.size, 8 * 8 * 4);
    EXPECT_EQ(d.pixels[0], 0xFF000000u);
}

TEST_F(CursorTest, TooSmallBufferAndMissingOutputsAreRefused) {
    fake->setCursorImage(squareCursor(16, 16, 0xFF000000));
    EXPECT_EQ(readCursor(16 * 16 * 4 - 1).status, kCGErrorRangeCheck);
    EXPECT_EQ(CGSGetGlobalCursorDataSize(CGSMainConnectionID(), nullptr), kCGErrorIllegalArgument);
    EXPECT_EQ(CGSGetCurrentCursorLocation(CGSMainConnectionID(), nullptr), kCGErrorIllegalArgument);
    std::int32_t size = 0;
    EXPECT_EQ(CGSGetGlobalCursorDataSize(CGSMainConnectionID() + 1, &size),
              kCGErrorInvalidConnection);
}

TEST_F(CursorTest, SeedChangesWithTheImageOnly) {
    const std::int32_t first = CGSCurrentCursorSeed();
    fake->moveCursor(5, 5);
    EXPECT_EQ(CGSCurrentCursorSeed(), first);
    fake->setCursorImage(squareCursor(16, 16, 0xFF00FF00));
    EXPECT_NE(CGSCurrentCursorSeed(), first);
}

TEST_F(CursorTest, HidingIsCounted) {
    const CGDirectDisplayID main = CGMainDisplayID();
    EXPECT_EQ(CGDisplayHideCursor(main), kCGErrorSuccess);
    EXPECT_EQ(CGDisplayHideCursor(main), kCGErrorSuccess);
    EXPECT_TRUE(fake->cursorHidden());
    EXPECT_EQ(CGDisplayShowCursor(main), kCGErrorSuccess);
    EXPECT_TRUE(fake->cursorHidden());
    EXPECT_EQ(CGDisplayShowCursor(main), kCGErrorSuccess);
    EXPECT_FALSE(fake->cursorHidden());
    EXPECT_EQ(CGDisplayShowCursor(main), kCGErrorSuccess); // one show too many changes nothing
    EXPECT_EQ(CGDisplayHideCursor(main), kCGErrorSuccess);
    EXPECT_TRUE(fake->cursorHidden());
    EXPECT_EQ(CGDisplayHideCursor(main + 1), kCGErrorIllegalArgument);
}

} // namespace
