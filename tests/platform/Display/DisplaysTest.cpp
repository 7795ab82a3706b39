#include "Display/Displays.h"

#include "ActiveDisplays.h"
#include "FakeDisplayFixture.h"

#include <cstring>
#include <vector>

namespace {

using ScreenServer::FakeMonitor;
using ScreenServer::ScreenRect;

std::uint32_t framePixel(CGDirectDisplayID id, int x, int y) {
    auto* base = static_cast<const std::uint8_t*>(CGDisplayBaseAddress(id));
    const std::size_t bytes = CGDisplayBitsPerPixel(id) / 8;
    std::uint32_t value = 0;
    std::memcpy(&value, base + std::size_t(y) * CGDisplayBytesPerRow(id) + std::size_t(x) * bytes,
                bytes);
    return value;
}

class DisplaysTest : public FakeDisplayTest {
protected:
    void SetUp() override {
        FakeDisplayTest::SetUp();
        fake->setMonitors({FakeMonitor{"left", 0, 0, 640, 480, 32, false},
                           FakeMonitor{"right", 640, 0, 100, 50, 16, false},
                           FakeMonitor{"small", -40, 480, 40, 30, 8, true}});
        left = fake->displayID("left");
        right = fake->displayID("right");
        small = fake->displayID("small");
    }
    CGDirectDisplayID left = 0, right = 0, small = 0;
};

TEST_F(DisplaysTest, ListsTheDisplaysMainFirst) {
    EXPECT_EQ(activeDisplays(), (std::vector<CGDirectDisplayID>{left, right, small}));
    EXPECT_EQ(CGMainDisplayID(), left);
    CGDirectDisplayID first = 0;
    CGDisplayCount count = 0;
    EXPECT_EQ(CGGetActiveDisplayList(1, &first, &count), kCGErrorSuccess);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, left);
    EXPECT_EQ(CGGetActiveDisplayList(1, &first, nullptr), kCGErrorIllegalArgument);
}

TEST_F(DisplaysTest, IdentifiersFollowTheMonitorNotItsPlace) {
    fake->setMonitors({FakeMonitor{"right", 0, 0, 100, 50, 16, false},
                       FakeMonitor{"left", 100, 0, 640, 480, 32, false}});
    EXPECT_EQ(activeDisplays(), (std::vector<CGDirectDisplayID>{right, left}));
    EXPECT_EQ(CGDisplayBounds(left).origin.x, 100);
}

TEST_F(DisplaysTest, MonitorsOfOneNameGetDistinctIdentifiers) {
    fake->setMonitors({FakeMonitor{"twin", 0, 0, 64, 64, 32, false},
                       FakeMonitor{"twin", 64, 0, 64, 64, 32, false}});
    const std::vector<CGDirectDisplayID> ids = activeDisplays();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], kCGNullDirectDisplay);
    EXPECT_NE(ids[1], kCGNullDirectDisplay);
    EXPECT_EQ(CGDisplayBounds(ids[1]).origin.x, 64);
}

struct GeometryCase {
    const char* name;
    const char* monitor;
    CGRect bounds;
    std::size_t bitsPerPixel;
    std::size_t bytesPerRow;
    bool openGL;
};

class DisplayGeometryTest : public DisplaysTest,
                            public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(DisplayGeometryTest, ReportsTheDescribedDisplay) {
    const GeometryCase& c = GetParam();
    const CGDirectDisplayID id = fake->displayID(c.monitor);
    const CGRect b = CGDisplayBounds(id);
    EXPECT_EQ(b.origin.x, c.bounds.origin.x);
    EXPECT_EQ(b.origin.y, c.bounds.origin.y);
    EXPECT_EQ(b.size.width, c.bounds.size.width);
    EXPECT_EQ(b.size.height, c.bounds.size.height);
    EXPECT_EQ(CGDisplayPixelsWide(id), std::size_t(c.bounds.size.width));
    EXPECT_EQ(CGDisplayPixelsHigh(id), std::size_t(c.bounds.size.height));
    EXPECT_EQ(CGDisplayBitsPerPixel(id), c.bitsPerPixel);
    EXPECT_EQ(CGDisplayBytesPerRow(id), c.bytesPerRow);
    EXPECT_EQ(CGDisplayUsesOpenGLAcceleration(id) != 0, c.openGL);
    void* base = CGDisplayBaseAddress(id);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % 32, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, DisplayGeometryTest,
    ::testing::Values(GeometryCase{"main32", "left", {{0, 0}, {640, 480}}, 32, 2560, false},
                      // 100 pixels of 2 bytes fill 200 bytes; rows are whole 32-byte blocks.
                      GeometryCase{"second16", "right", {{640, 0}, {100, 50}}, 16, 224, false},
                      GeometryCase{"third8", "small", {{-40, 480}, {40, 30}}, 8, 64, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplaysTest, UnknownDisplayHasNoGeometry) {
    const CGDirectDisplayID unknown = left + right + small + 1;
    EXPECT_EQ(CGDisplayBounds(unknown).size.width, 0);
    EXPECT_EQ(CGDisplayBytesPerRow(unknown), 0u);
    EXPECT_EQ(CGDisplayBaseAddress(unknown), nullptr);
    EXPECT_EQ(DisplaySnapshot(unknown, nullptr, 0), kCGErrorIllegalArgument);
}

TEST_F(DisplaysTest, FrameBufferShowsTheScreenOnlyAfterASnapshot) {
    ASSERT_NE(CGDisplayBaseAddress(left), nullptr);
    fake->fill(ScreenRect{0, 0, 640, 480}, 0x112233);
    EXPECT_EQ(framePixel(left, 10, 10), 0u);
    ASSERT_EQ(DisplaySnapshot(left, nullptr, 0), kCGErrorSuccess);
    EXPECT_EQ(framePixel(left, 10, 10), 0x112233u);
    EXPECT_EQ(framePixel(left, 639, 479), 0x112233u);
}

TEST_F(DisplaysTest, SnapshotOfRectanglesReadsOnlyThoseParts) {
    ASSERT_NE(CGDisplayBaseAddress(right), nullptr);
    fake->fill(ScreenRect{640, 0, 100, 50}, 0xFF0000);
    // Global rectangles; the second one reaches past the display and is cut to it.
    const CGRect parts[] = {CGRectMake(650, 10, 5, 5), CGRectMake(735, 45, 50, 50)};
    ASSERT_EQ(DisplaySnapshot(right, parts, 2), kCGErrorSuccess);
    EXPECT_EQ(framePixel(right, 10, 10), 0x7C00u);
    EXPECT_EQ(framePixel(right, 14, 14), 0x7C00u);
    EXPECT_EQ(framePixel(right, 15, 15), 0u);
    EXPECT_EQ(framePixel(right, 99, 49), 0x7C00u);
    EXPECT_EQ(framePixel(right, 94, 44), 0u);
    EXPECT_EQ(DisplaySnapshot(right, nullptr, 1), kCGErrorIllegalArgument);
}

TEST_F(DisplaysTest, SnapshotBeforeTheFrameBufferWasAskedForFails) {
    EXPECT_EQ(DisplaySnapshot(small, nullptr, 0), kCGErrorFailure);
}

TEST_F(DisplaysTest, ResizedDisplayKeepsItsOldBufferUntilAskedAgain) {
    void* before = CGDisplayBaseAddress(left);
    ASSERT_NE(before, nullptr);
    fake->setMonitors({FakeMonitor{"left", 0, 0, 320, 240, 32, false}});
    fake->fill(ScreenRect{0, 0, 320, 240}, 0x445566);
    // The snapshot fills the old buffer as far as the display still reaches.
    ASSERT_EQ(DisplaySnapshot(left, nullptr, 0), kCGErrorSuccess);
    const auto* old = static_cast<const std::uint32_t*>(before);
    EXPECT_EQ(old[0], 0x445566u);
    EXPECT_EQ(old[240 * 640 - 1], 0u);
    EXPECT_EQ(CGDisplayBytesPerRow(left), 1280u);
    void* after = CGDisplayBaseAddress(left);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(DisplaySnapshot(left, nullptr, 0), kCGErrorSuccess);
    EXPECT_EQ(framePixel(left, 319, 239), 0x445566u);
}

struct Received {
    std::vector<CGRect> rects;
    int calls = 0;
    bool askedBounds = false;
};

void onRefresh(CGRectCount count, const CGRect* rects, void* userInfo) {
    auto* r = static_cast<Received*>(userInfo);
    ++r->calls;
    r->rects.insert(r->rects.end(), rects, rects + count);
    // A callback may use the display calls.
    r->askedBounds = CGDisplayBounds(CGMainDisplayID()).size.width > 0;
}

TEST_F(DisplaysTest, RefreshCallbackGetsThePaintedAreas) {
    Received received;
    ASSERT_EQ(CGRegisterScreenRefreshCallback(onRefresh, &received), kCGErrorSuccess);
    ASSERT_EQ(CGRegisterScreenRefreshCallback(onRefresh, &received), kCGErrorSuccess);
    fake->fill(ScreenRect{10, 20, 30, 40}, 0xFFFFFF);
    fake->reportRefresh({ScreenRect{600, 0, 100, 10}});
    EXPECT_EQ(DisplayDispatchRefresh(), 2u);
    ASSERT_EQ(received.calls, 1); // registered once, however often asked
    ASSERT_EQ(received.rects.size(), 2u);
    EXPECT_EQ(received.rects[0].origin.x, 10);
    EXPECT_EQ(received.rects[0].origin.y, 20);
    EXPECT_EQ(received.rects[0].size.width, 30);
    EXPECT_EQ(received.rects[0].size.height, 40);
    EXPECT_EQ(received.rects[1].origin.x, 600);
    EXPECT_TRUE(received.askedBounds);
    EXPECT_EQ(DisplayDispatchRefresh(), 0u); // nothing new
    EXPECT_EQ(received.calls, 1);
}

TEST_F(DisplaysTest, NothingIsCollectedOrDeliveredWithoutARegistration) {
    Received received;
    fake->fill(ScreenRect{0, 0, 5, 5}, 0xFFFFFF); // before anyone listens
    ASSERT_EQ(CGRegisterScreenRefreshCallback(onRefresh, &received), kCGErrorSuccess);
    EXPECT_EQ(DisplayDispatchRefresh(), 0u);
    CGUnregisterScreenRefreshCallback(onRefresh, &received);
    fake->fill(ScreenRect{0, 0, 5, 5}, 0x000000);
    EXPECT_EQ(DisplayDispatchRefresh(), 0u);
    EXPECT_EQ(received.calls, 0);
    EXPECT_EQ(CGRegisterScreenRefreshCallback(nullptr, &received), kCGErrorIllegalArgument);
}

TEST_F(DisplaysTest, FakeHasNoEventDescriptor) {
    EXPECT_EQ(DisplayEventFileDescriptor(), -1);
}

} // namespace
