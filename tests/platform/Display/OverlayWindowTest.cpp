#include "Display/OverlayWindow.h"

#include "FakeDisplayFixture.h"

namespace {

using OverlayWindowTest = FakeDisplayTest;

TEST_F(OverlayWindowTest, ShownWhenAskedAndGoneWhenDisposed) {
    const Rect area{0, 0, 800, 1280};
    WindowRef window = nullptr;
    ASSERT_EQ(CreateNewWindow(kOverlayWindowClass, kWindowNoAttributes, &area, &window), noErr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(fake->overlayCount(), 0u);
    ShowWindow(window);
    EXPECT_EQ(fake->overlayCount(), 1u);
    DisposeWindow(window);
    EXPECT_EQ(fake->overlayCount(), 0u);
}

TEST_F(OverlayWindowTest, OtherClassesAndEmptyAreasAreRefused) {
    const Rect area{0, 0, 10, 10}, empty{0, 0, 0, 10};
    WindowRef window = reinterpret_cast<WindowRef>(1);
    EXPECT_EQ(CreateNewWindow(6, kWindowNoAttributes, &area, &window),
              errUnsupportedWindowAttributesForClass);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(CreateNewWindow(kOverlayWindowClass, kWindowNoAttributes, &empty, &window), paramErr);
    EXPECT_EQ(CreateNewWindow(kOverlayWindowClass, kWindowNoAttributes, &area, nullptr), paramErr);
}

TEST_F(OverlayWindowTest, WindowOutlivingItsServerIsDisposedSafely) {
    const Rect area{0, 0, 10, 10};
    WindowRef window = nullptr;
    ASSERT_EQ(CreateNewWindow(kOverlayWindowClass, kWindowNoAttributes, &area, &window), noErr);
    ScreenServer::ResetBackend();
    ShowWindow(window);
    DisposeWindow(window);
    EXPECT_EQ(ScreenServer::CurrentFakeDisplay()->overlayCount(), 0u);
}

} // namespace
