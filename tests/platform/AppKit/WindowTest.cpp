#include "AppKitTestSupport.h"

#include "AppKit/Screen.h"
#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>

using namespace AppKit;

namespace {

class WindowTest : public testing::Test, protected AppFixtureBase {
protected:
    float screenHeight() const { return Screen::mainScreen()->frame.size.height; }
};

TEST_F(WindowTest, FrameIsKeptInYUpScreenCoordinates) {
    Window window(Rect(20, 40, 100, 50), kTitledWindowMask);
    QRect qt = window.widget()->geometry();
    EXPECT_EQ(qt.x(), 20);
    EXPECT_EQ(qt.y(), int(screenHeight()) - 40 - 50);
    EXPECT_EQ(qt.size(), QSize(100, 50));
    EXPECT_EQ(window.frame(), Rect(20, 40, 100, 50));
    window.setFrameOrigin(Point{5, 6});
    EXPECT_EQ(window.frame(), Rect(5, 6, 100, 50));
}

TEST_F(WindowTest, AFrameBelowTheMinimumSizeGrowsDownwardKeepingItsTop) {
    Window window(Rect(20, 300, 200, 150), kTitledWindowMask);
    window.setContentMinSize(Size{180, 120});
    window.setFrame(Rect(20, 340, 100, 110));
    EXPECT_EQ(window.frame(), Rect(20, 330, 180, 120)) << "the top edge stays at 450";
    EXPECT_EQ(window.contentView()->frame().size, (Size{180, 120}));
    window.setFrame(Rect(20, 300, 200, 150));
    EXPECT_EQ(window.frame(), Rect(20, 300, 200, 150));

    window.setContentMinSize(Size{180, 200});
    EXPECT_EQ(window.frame(), Rect(20, 250, 200, 200)) << "a larger minimum grows the window";
}

TEST_F(WindowTest, CenterPlacesTheWindowInTheMiddleOfTheVisibleFrame) {
    Window window(Rect(0, 0, 100, 50), kTitledWindowMask);
    window.center();
    Rect visible = Screen::mainScreen()->visibleFrame;
    EXPECT_FLOAT_EQ(window.frame().origin.x, visible.origin.x + visible.size.width / 2 - 50);
    EXPECT_FLOAT_EQ(window.frame().origin.y, visible.origin.y + visible.size.height / 2 - 25);
}

TEST_F(WindowTest, LevelsAboveNormalStayOnTop) {
    Window panel(Rect(0, 0, 100, 50), kTitledWindowMask, Window::Kind::Panel);
    auto onTop = [&] { return panel.widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
    panel.setFloatingPanel(true);
    EXPECT_TRUE(panel.isFloatingPanel());
    EXPECT_TRUE(onTop());
    panel.setFloatingPanel(false);
    EXPECT_FALSE(onTop());
    panel.setLevel(WindowLevel::Status);
    EXPECT_TRUE(onTop());
    EXPECT_EQ(panel.frame(), Rect(0, 0, 100, 50)) << "changing the level moved the window";
}

class NeverKey : public Window {
public:
    using Window::Window;
    bool canBecomeKeyWindow() const override { return false; }
};

TEST_F(WindowTest, OnlyWindowsThatMayBecomeKeyDo) {
    Window titled(Rect(0, 0, 100, 50), kTitledWindowMask);
    Window borderless(Rect(0, 0, 100, 50), kBorderlessWindowMask);
    NeverKey refusing(Rect(0, 0, 100, 50), kTitledWindowMask, Window::Kind::Panel);
    titled.makeKeyAndOrderFront();
    EXPECT_TRUE(titled.isKeyWindow());
    borderless.makeKeyAndOrderFront();
    refusing.makeKeyAndOrderFront();
    EXPECT_EQ(Window::keyWindow(), &titled);
    EXPECT_TRUE(refusing.isVisible());
    EXPECT_FALSE(borderless.canBecomeMainWindow());
    titled.orderOut();
    EXPECT_EQ(Window::keyWindow(), nullptr);
}

TEST_F(WindowTest, AutosavedFrameIsStoredAndRestoredByName) {
    {
        Window window(Rect(10, 20, 300, 200), kTitledWindowMask);
        window.setFrameAutosaveName("TestWindow");
        window.setFrame(Rect(30, 40, 320, 210));
        window.orderFront();
        window.orderOut();
    }
    EXPECT_EQ(Foundation::UserDefaults::standard().stringForKey("NSWindow Frame TestWindow"),
              "{{30, 40}, {320, 210}}");
    Window again(Rect(0, 0, 100, 100), kTitledWindowMask);
    again.setFrameAutosaveName("TestWindow");
    EXPECT_EQ(again.frame(), Rect(30, 40, 320, 210));
}

TEST_F(WindowTest, DelegateMayKeepTheWindowOpen) {
    struct Keeper : WindowDelegate {
        bool allow = false;
        int closed = 0;
        bool windowShouldClose(Window&) override { return allow; }
        void windowWillClose(Window&) override { ++closed; }
    } keeper;
    Window window(Rect(0, 0, 100, 50), kTitledWindowMask | kClosableWindowMask);
    window.setDelegate(&keeper);
    window.orderFront();
    window.performClose();
    EXPECT_TRUE(window.isVisible());
    keeper.allow = true;
    window.performClose();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(keeper.closed, 1);
}

struct RectText {
    const char* name;
    const char* text;
    std::optional<Rect> rect;
};

class RectStringTest : public testing::TestWithParam<RectText> {};

TEST_P(RectStringTest, ParsesThePlatformForm) {
    EXPECT_EQ(rectFromString(GetParam().text), GetParam().rect);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RectStringTest,
    testing::Values(RectText{"Stored", "{{20, 40}, {171, 161}}", Rect(20, 40, 171, 161)},
                    RectText{"NoBlanks", "{{-5.5,0},{1,2}}", Rect(-5.5f, 0, 1, 2)},
                    RectText{"OuterBlanks", " {{1, 2}, {3, 4}} ", Rect(1, 2, 3, 4)},
                    RectText{"MissingNumber", "{{1, 2}, {3}}", std::nullopt},
                    RectText{"Empty", "", std::nullopt},
                    RectText{"TrailingText", "{{1, 2}, {3, 4}} x", std::nullopt},
                    RectText{"NotANumber", "{{nan, 2}, {3, 4}}", std::nullopt},
                    RectText{"OutOfRange", "{{1e40, 2}, {3, 4}}", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RectString, WritesShortestNumbers) {
    EXPECT_EQ(stringFromRect(Rect(20, 40.5f, 171, 161)), "{{20, 40.5}, {171, 161}}");
}

} // namespace
