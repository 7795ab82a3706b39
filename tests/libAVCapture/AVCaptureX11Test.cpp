// Against a running X server ($DISPLAY; the test command starts one): a window drawn with
// known content is captured, coded into a spool file, replayed and compared pixel by pixel.
#include "VideoCaptureFixture.h"

#include "Display/Displays.h"

#include <gtest/gtest.h>
// Last: the X headers define macros (None, Bool, Status) that clash with names above.
#include <X11/Xlib.h>

namespace {

class X11ScreenCapture : public VideoCaptureFixture {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server: DISPLAY is not set";
        VideoCaptureFixture::SetUp();
        setenv("SONAREL_DISPLAY_BACKEND", "x11", 1);
        ScreenServer::ResetBackend();
        ASSERT_EQ(ScreenServer::CurrentFakeDisplay(), nullptr) << "the X server did not open";
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x000000;
        window = XCreateWindow(dpy, DefaultRootWindow(dpy), kX, kY, kW, kH, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                               &attributes);
        gc = XCreateGC(dpy, window, 0, nullptr);
        XMapRaised(dpy, window);
        XSync(dpy, False);
    }
    void TearDown() override {
        if (dpy != nullptr) {
            XFreeGC(dpy, gc);
            XDestroyWindow(dpy, window);
            XCloseDisplay(dpy);
        }
        VideoCaptureFixture::TearDown();
    }

    // Paints a part of the window and waits until the server has drawn it.
    void Paint(int x, int y, int w, int h, unsigned long rgb) {
        XSetForeground(dpy, gc, rgb);
        XFillRectangle(dpy, window, gc, x, y, unsigned(w), unsigned(h));
        XSync(dpy, False);
    }

    static constexpr int kX = 40, kY = 600, kW = 96, kH = 64;
    ::Display* dpy = nullptr;
    Window window = 0;
    GC gc = nullptr;
};

TEST_F(X11ScreenCapture, AWindowPlaysBackPixelForPixel) {
    const Rect bounds{kY, kX, kY + kH, kX + kW};
    ASSERT_EQ(AVCapture::CreateVideoWithStore(&capture, spool().c_str(), nullptr, nullptr, nullptr,
                                              8, bounds, 0x21),
              kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    // Each frame: the window in one colour with a block of another at a known place.
    const struct {
        unsigned long background, block;
        int x, y, w, h;
    } frames[] = {{0x102030, 0xFF0000, 5, 7, 20, 11},
                  {0x102030, 0x00FF00, 50, 30, 33, 21},
                  {0xFFFFFF, 0x0000FF, 0, 0, 96, 1}};
    for (const auto& f : frames) {
        Paint(0, 0, kW, kH, f.background);
        Paint(f.x, f.y, f.w, f.h, f.block);
        Frame(0.125);
    }
    Clock() += 0.125;
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    ASSERT_EQ(capture->Detach(), kLibNoErr);
    delete capture;
    capture = nullptr;

    std::vector<PlayedFrame> played;
    ASSERT_EQ(PlayFile(&played), kLibNoErr);
    ASSERT_EQ(played.size(), std::size(frames));
    for (std::size_t k = 0; k < played.size(); ++k) {
        const auto& f = frames[k];
        std::size_t wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inBlock = x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h;
                const UInt32 want = UInt32(inBlock ? f.block : f.background);
                wrong += played[k].pixels[std::size_t(y) * kW + x] != want;
            }
        EXPECT_EQ(wrong, 0u) << "frame " << k;
        EXPECT_EQ(played[k].duration, 125000u);
    }
}

TEST_F(X11ScreenCapture, GrabScreenReadsTheWindow) {
    Paint(0, 0, kW, kH, 0x336699);
    Paint(10, 10, 4, 4, 0xFFFF00);
    const Rect area{kY + 8, kX + 8, kY + 16, kX + 16};
    GWorldPtr picture = AVCapture::GrabScreen(area, 32);
    ASSERT_NE(picture, nullptr);
    PixMapHandle pm = GetGWorldPixMap(picture);
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const UInt32*>(GetPixBaseAddr(pm) + y * GetPixRowBytes(pm))[x] &
               0xFFFFFF;
    };
    EXPECT_EQ(pixel(0, 0), 0x336699u);
    EXPECT_EQ(pixel(2, 2), 0xFFFF00u);
    EXPECT_EQ(pixel(5, 5), 0xFFFF00u);
    EXPECT_EQ(pixel(6, 6), 0x336699u);
    DisposeGWorld(picture);
}

} // namespace
