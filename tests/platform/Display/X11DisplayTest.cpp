// Against a running X server ($DISPLAY; the test command starts a private 1280 x 800 one).
// Each test draws only in an area of its own, so the tests can run side by side.

#include "Display/X11Display.h"
#include "Display/Cursor.h"
#include "Display/Displays.h"
#include "Display/FakeDisplay.h"
#include "Display/OverlayWindow.h"

#include "ActiveDisplays.h"

#include <gtest/gtest.h>
// Last: the X headers define macros (None, Bool, Status) that clash with names above.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class X11DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server: DISPLAY is not set";
        setenv("SONAREL_DISPLAY_BACKEND", "x11", 1);
        ScreenServer::ResetBackend();
        ASSERT_EQ(ScreenServer::CurrentFakeDisplay(), nullptr) << "the X server did not open";
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        root = DefaultRootWindow(dpy);
        gc = XCreateGC(dpy, root, 0, nullptr);
        main = CGMainDisplayID();
        ASSERT_NE(main, kCGNullDirectDisplay);
    }
    void TearDown() override {
        if (dpy) {
            for (Window w : windows)
                XDestroyWindow(dpy, w);
            XFreeGC(dpy, gc);
            XCloseDisplay(dpy);
        }
        ScreenServer::ResetBackend();
    }

    // Paints straight onto the root window, and waits until the server has done it.
    void fillRoot(int x, int y, int width, int height, unsigned long rgb) {
        XSetForeground(dpy, gc, rgb);
        XFillRectangle(dpy, root, gc, x, y, unsigned(width), unsigned(height));
        XSync(dpy, False);
    }

    // A plain window of one colour, mapped and drawn.
    Window showWindow(int x, int y, int width, int height, unsigned long rgb) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = rgb;
        const Window w = XCreateWindow(dpy, root, x, y, unsigned(width), unsigned(height), 0,
                                       CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
        windows.push_back(w);
        XMapRaised(dpy, w);
        XSetForeground(dpy, gc, rgb);
        XFillRectangle(dpy, w, gc, 0, 0, unsigned(width), unsigned(height));
        XSync(dpy, False);
        return w;
    }

    std::uint32_t framePixel(int x, int y) {
        const auto* base = static_cast<const std::uint8_t*>(CGDisplayBaseAddress(main));
        std::uint32_t value = 0;
        std::memcpy(&value, base + std::size_t(y) * CGDisplayBytesPerRow(main) + std::size_t(x) * 4,
                    4);
        return value & 0xFFFFFF;
    }

    ::Display* dpy = nullptr;
    Window root = 0;
    GC gc = nullptr;
    CGDirectDisplayID main = 0;
    std::vector<Window> windows;
};

// The only test that changes the server's monitors: no other test lists the displays.
TEST_F(X11DisplayTest, DisplaysFollowTheServersMonitors) {
    ASSERT_EQ(activeDisplays(), std::vector<CGDirectDisplayID>{main});
    const CGRect bounds = CGDisplayBounds(main);
    EXPECT_EQ(bounds.origin.x, 0);
    EXPECT_EQ(bounds.origin.y, 0);
    EXPECT_EQ(CGDisplayPixelsWide(main), 1280u);
    EXPECT_EQ(CGDisplayPixelsHigh(main), 800u);
    EXPECT_EQ(CGDisplayBitsPerPixel(main), 32u);
    EXPECT_EQ(CGDisplayBytesPerRow(main), 1280u * 4);
    EXPECT_FALSE(CGDisplayUsesOpenGLAcceleration(main));
    EXPECT_GE(DisplayEventFileDescriptor(), 0);

    // A second monitor of an odd width (its rows need padding) over part of the screen.
    XRRMonitorInfo* monitor = XRRAllocateMonitor(dpy, 0);
    ASSERT_NE(monitor, nullptr);
    monitor->name = XInternAtom(dpy, "SONAREL-TEST", False);
    monitor->primary = False;
    monitor->x = 500;
    monitor->y = 300;
    monitor->width = 333;
    monitor->height = 200;
    monitor->mwidth = 90;
    monitor->mheight = 54;
    XRRSetMonitor(dpy, root, monitor);
    XFree(monitor);
    XSync(dpy, False);

    const std::vector<CGDirectDisplayID> two = activeDisplays();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], main);
    const CGDirectDisplayID second = two[1];
    const CGRect secondBounds = CGDisplayBounds(second);
    EXPECT_EQ(secondBounds.origin.x, 500);
    EXPECT_EQ(secondBounds.origin.y, 300);
    EXPECT_EQ(CGDisplayPixelsWide(second), 333u);
    EXPECT_EQ(CGDisplayBytesPerRow(second), 1344u); // 1332 bytes padded to 32-byte blocks
    const auto* base = static_cast<const std::uint8_t*>(CGDisplayBaseAddress(second));
    ASSERT_NE(base, nullptr);
    fillRoot(510, 310, 100, 50, 0x0A0B0C);
    ASSERT_EQ(DisplaySnapshot(second, nullptr, 0), kCGErrorSuccess);
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, base + 10 * 1344 + 10 * 4, 4);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x0A0B0Cu);
    std::memcpy(&pixel, base + 59 * 1344 + 109 * 4, 4);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x0A0B0Cu);

    XRRDeleteMonitor(dpy, root, XInternAtom(dpy, "SONAREL-TEST", False));
    XSync(dpy, False);
    EXPECT_EQ(activeDisplays(), std::vector<CGDirectDisplayID>{main});

    ScreenServer::ResetBackend(); // a new connection sees the same identifier
    EXPECT_EQ(CGMainDisplayID(), main);
}

struct CaptureCase {
    const char* name;
    bool window; // drawn in a window, else on the root window
    int x, y;
    unsigned long rgb;
};

class X11WholeSnapshotTest : public X11DisplayTest,
                             public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(X11WholeSnapshotTest, CapturedFrameHoldsTheDrawnPixels) {
    const CaptureCase& c = GetParam();
    ASSERT_NE(CGDisplayBaseAddress(main), nullptr);
    if (c.window)
        showWindow(c.x, c.y, 120, 80, c.rgb);
    else
        fillRoot(c.x, c.y, 120, 80, c.rgb);
    ASSERT_EQ(DisplaySnapshot(main, nullptr, 0), kCGErrorSuccess);
    for (int dy : {0, 40, 79})
        for (int dx : {0, 60, 119})
            EXPECT_EQ(framePixel(c.x + dx, c.y + dy), c.rgb) << dx << "," << dy;
}

INSTANTIATE_TEST_SUITE_P(Drawings, X11WholeSnapshotTest,
                         ::testing::Values(CaptureCase{"window", true, 40, 40, 0x3366CC},
                                           CaptureCase{"rootWindow", false, 200, 40, 0xC08020},
                                           CaptureCase{"windowAtTheCorner", true, 1160, 720,
                                                       0x11EE77}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11DisplayTest, SnapshotOfARectangleLeavesTheRestAsItWas) {
    ASSERT_NE(CGDisplayBaseAddress(main), nullptr);
    fillRoot(400, 40, 200, 100, 0xFF0000);
    const CGRect whole = CGRectMake(400, 40, 200, 100);
    ASSERT_EQ(DisplaySnapshot(main, &whole, 1), kCGErrorSuccess);
    fillRoot(400, 40, 200, 100, 0x00FF00);
    const CGRect leftHalf = CGRectMake(400, 40, 100, 100);
    ASSERT_EQ(DisplaySnapshot(main, &leftHalf, 1), kCGErrorSuccess);
    EXPECT_EQ(framePixel(400, 40), 0x00FF00u);
    EXPECT_EQ(framePixel(499, 139), 0x00FF00u);
    EXPECT_EQ(framePixel(500, 40), 0xFF0000u);
    EXPECT_EQ(framePixel(599, 139), 0xFF0000u);
}

// Both ways of reading the server, driven directly: what the display calls see through either.
class X11ReadPathTest : public X11DisplayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(X11ReadPathTest, SharedAndPlainReadsGiveTheSamePixels) {
    ScreenServer::X11Options options;
    options.sharedMemory = GetParam();
    auto server = ScreenServer::X11Display::open(options);
    ASSERT_NE(server, nullptr);
    const std::vector<ScreenServer::Monitor> monitors = server->monitors();
    ASSERT_FALSE(monitors.empty());
    ScreenServer::FrameBuffer buffer;
    ASSERT_TRUE(server->frameBuffer(monitors[0].id, &buffer));
    const int x = GetParam() ? 40 : 200, y = 600;
    fillRoot(x, y, 64, 48, 0x336699);
    fillRoot(x + 16, y + 16, 8, 8, 0xFFEE00);
    const ScreenServer::ScreenRect part{x, y, 64, 48};
    ASSERT_TRUE(server->snapshot(monitors[0].id, &part, 1));
    auto pixel = [&](int px, int py) {
        std::uint32_t value = 0;
        std::memcpy(&value, buffer.base + std::size_t(py) * buffer.rowBytes + std::size_t(px) * 4,
                    4);
        return value & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(x, y), 0x336699u);
    EXPECT_EQ(pixel(x + 63, y + 47), 0x336699u);
    EXPECT_EQ(pixel(x + 16, y + 16), 0xFFEE00u);
    EXPECT_EQ(pixel(x + 23, y + 23), 0xFFEE00u);
    EXPECT_EQ(pixel(x + 24, y + 24), 0x336699u);
    ASSERT_TRUE(server->snapshot(monitors[0].id, nullptr, 0)); // the whole display too
    EXPECT_EQ(pixel(x + 20, y + 20), 0xFFEE00u);
}

INSTANTIATE_TEST_SUITE_P(Paths, X11ReadPathTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "sharedMemory" : "imageRequests");
                         });

struct Collected {
    std::vector<CGRect> rects;
};

void collect(CGRectCount count, const CGRect* rects, void* userInfo) {
    auto* c = static_cast<Collected*>(userInfo);
    c->rects.insert(c->rects.end(), rects, rects + count);
}

// Whether the reported rectangles together cover every pixel of the area.
bool covered(const std::vector<CGRect>& rects, int x, int y, int width, int height) {
    for (int py = y; py < y + height; ++py)
        for (int px = x; px < x + width; ++px) {
            bool inside = false;
            for (const CGRect& r : rects)
                inside = inside || (px >= r.origin.x && px < r.origin.x + r.size.width &&
                                    py >= r.origin.y && py < r.origin.y + r.size.height);
            if (!inside)
                return false;
        }
    return true;
}

TEST_F(X11DisplayTest, DrawingIsReportedAsRefreshedAreas) {
    Collected got;
    ASSERT_EQ(CGRegisterScreenRefreshCallback(collect, &got), kCGErrorSuccess);
    DisplayDispatchRefresh();
    got.rects.clear();
    fillRoot(700, 40, 50, 60, 0x808080);
    showWindow(800, 40, 30, 20, 0x202020);
    EXPECT_GT(DisplayDispatchRefresh(), 0u);
    EXPECT_TRUE(covered(got.rects, 700, 40, 50, 60));
    EXPECT_TRUE(covered(got.rects, 800, 40, 30, 20));

    // The reported areas are what a rectangle snapshot needs to bring the frame up to date.
    ASSERT_NE(CGDisplayBaseAddress(main), nullptr);
    ASSERT_EQ(DisplaySnapshot(main, got.rects.data(), CGRectCount(got.rects.size())),
              kCGErrorSuccess);
    EXPECT_EQ(framePixel(749, 99), 0x808080u);
    EXPECT_EQ(framePixel(800, 40), 0x202020u);

    CGUnregisterScreenRefreshCallback(collect, &got);
    got.rects.clear();
    fillRoot(700, 40, 50, 60, 0x404040);
    EXPECT_EQ(DisplayDispatchRefresh(), 0u);
    EXPECT_TRUE(got.rects.empty());
}

TEST_F(X11DisplayTest, CursorPlaceImageAndSeed) {
    XWarpPointer(dpy, None, root, 0, 0, 0, 0, 321, 123);
    XSync(dpy, False);
    CGPoint where{};
    ASSERT_EQ(CGSGetCurrentCursorLocation(CGSMainConnectionID(), &where), kCGErrorSuccess);
    EXPECT_EQ(where.x, 321);
    EXPECT_EQ(where.y, 123);

    std::int32_t size = 0;
    ASSERT_EQ(CGSGetGlobalCursorDataSize(CGSMainConnectionID(), &size), kCGErrorSuccess);
    ASSERT_GT(size, 0);
    std::vector<std::uint32_t> pixels(std::size_t(size) / 4);
    std::int32_t rowBytes = 0, depth = 0, components = 0, bits = 0;
    CGRect rect{};
    CGPoint hot{};
    ASSERT_EQ(CGSGetGlobalCursorData(CGSMainConnectionID(), pixels.data(), &size, &rowBytes, &rect,
                                     &hot, &depth, &components, &bits),
              kCGErrorSuccess);
    EXPECT_EQ(std::int64_t(rowBytes) * std::int64_t(rect.size.height), size);
    EXPECT_EQ(rect.origin.x, 321 - hot.x);

    const std::int32_t before = CGSCurrentCursorSeed();
    const Cursor watch = XCreateFontCursor(dpy, XC_watch);
    XDefineCursor(dpy, root, watch);
    XSync(dpy, False);
    EXPECT_NE(CGSCurrentCursorSeed(), before);
    XUndefineCursor(dpy, root);
    XFreeCursor(dpy, watch);
    XSync(dpy, False);
}

// A 4 x 4 cursor whose mask shows all its pixels, or none of them.
Cursor squareCursor(Display* dpy, Window root, bool shown, Pixmap* mask) {
    *mask = XCreatePixmap(dpy, root, 4, 4, 1);
    GC gc = XCreateGC(dpy, *mask, 0, nullptr);
    XSetForeground(dpy, gc, shown ? 1 : 0);
    XFillRectangle(dpy, *mask, gc, 0, 0, 4, 4);
    XFreeGC(dpy, gc);
    XColor black{};
    return XCreatePixmapCursor(dpy, *mask, *mask, &black, &black, 0, 0);
}

TEST_F(X11DisplayTest, CursorVisibilityFollowsItsImageAndItIsNeverInTheFrame) {
    XWarpPointer(dpy, None, root, 0, 0, 0, 0, 333, 155);
    Pixmap shownMask = 0, blankMask = 0;
    const Cursor shown = squareCursor(dpy, root, true, &shownMask);
    const Cursor blank = squareCursor(dpy, root, false, &blankMask);
    auto visible = [&](Cursor cursor) {
        XDefineCursor(dpy, root, cursor);
        XSync(dpy, False);
        bool answer = false;
        EXPECT_EQ(CGSGetCursorVisible(CGSMainConnectionID(), &answer), kCGErrorSuccess);
        return answer;
    };
    EXPECT_TRUE(visible(shown));
    EXPECT_FALSE(visible(blank)) << "the cursor programs set to make it vanish";
    ASSERT_EQ(CGDisplayHideCursor(main), kCGErrorSuccess);
    EXPECT_FALSE(visible(shown)) << "hidden by this process";
    ASSERT_EQ(CGDisplayShowCursor(main), kCGErrorSuccess);
    EXPECT_TRUE(visible(shown));

    bool drawn = true;
    ASSERT_EQ(CGSGetCursorDrawnInFramebuffer(CGSMainConnectionID(), &drawn), kCGErrorSuccess);
    EXPECT_FALSE(drawn);
    XUndefineCursor(dpy, root);
    XFreeCursor(dpy, shown);
    XFreeCursor(dpy, blank);
    XFreePixmap(dpy, shownMask);
    XFreePixmap(dpy, blankMask);
    XSync(dpy, False);
}

TEST_F(X11DisplayTest, OverlayWindowNeverShowsInTheFrame) {
    fillRoot(900, 40, 100, 100, 0x5A5A00);
    const Rect area{40, 900, 140, 1000};
    WindowRef overlay = nullptr;
    ASSERT_EQ(CreateNewWindow(kOverlayWindowClass, kWindowNoAttributes, &area, &overlay), noErr);
    ShowWindow(overlay);
    ASSERT_NE(CGDisplayBaseAddress(main), nullptr);
    const CGRect part = CGRectMake(900, 40, 100, 100);
    ASSERT_EQ(DisplaySnapshot(main, &part, 1), kCGErrorSuccess);
    EXPECT_EQ(framePixel(950, 90), 0x5A5A00u);
    DisposeWindow(overlay);
}

} // namespace
