#include "Application/Dialogs/SRUtilsWindows.h"

#include "tests/platform/AppKit/AppKitTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

using AppKit::Point;
using AppKit::Rect;

namespace {

TEST(SRUtilsGeometryTest, MatchRectCenterKeepsTheSizeAroundThePoint) {
    EXPECT_EQ(SRUtils::matchRectCenter(Rect(7, 9, 100, 40), Point{50, 50}), Rect(0, 30, 100, 40));
    EXPECT_EQ(SRUtils::matchRectCenter(Rect(0, 0, 0, 0), Point{3, 4}), Rect(3, 4, 0, 0));
}

TEST(SRUtilsGeometryTest, CenteredOriginUsesTheVisibleFrame) {
    EXPECT_EQ(SRUtils::centeredOrigin({200, 100}, Rect(0, 40, 1000, 700)), (Point{400, 340}));
    EXPECT_EQ(SRUtils::centeredOrigin({200, 100}, Rect(1000, 0, 800, 600)), (Point{1300, 250}));
}

struct VisibleCase {
    const char* name;
    Rect rect;
    bool visible;
};

class SRUtilsVisibleTest : public ::testing::TestWithParam<VisibleCase> {};

// Two screens side by side, each with a visible frame of 1000 x 700 starting 40 points up.
TEST_P(SRUtilsVisibleTest, ARectIsVisibleWhenItMeetsAScreenAwayFromTopAndBottom) {
    const std::vector<Rect> screens{Rect(0, 40, 1000, 700), Rect(1000, 40, 1000, 700)};
    EXPECT_EQ(SRUtils::isVisibleOnScreens(GetParam().rect, screens), GetParam().visible);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SRUtilsVisibleTest,
    ::testing::Values(VisibleCase{"Inside", Rect(100, 100, 50, 50), true},
                      VisibleCase{"OnlyInTheTopStrip", Rect(100, 720, 300, 20), false},
                      VisibleCase{"OnlyInTheBottomStrip", Rect(100, 40, 300, 21), false},
                      VisibleCase{"ReachesBelowTheTopStrip", Rect(100, 715, 300, 20), true},
                      VisibleCase{"AtTheLeftEdge", Rect(-40, 300, 41, 10), true},
                      VisibleCase{"OnTheSecondScreen", Rect(1500, 300, 10, 10), true},
                      VisibleCase{"OffEveryScreen", Rect(2100, 300, 10, 10), false},
                      VisibleCase{"BelowEveryScreen", Rect(100, -200, 10, 10), false}),
    [](const auto& info) { return std::string(info.param.name); });

class SRUtilsWindowsTest : public ::testing::Test, protected AppFixtureBase {};

TEST_F(SRUtilsWindowsTest, CheckBoxStateIsOnlyTrueWhenOn) {
    AppKit::Button box(Rect(0, 0, 100, 20), AppKit::Button::Type::Switch);
    box.setAllowsMixedState(true);
    const std::pair<int, bool> cases[] = {
        {AppKit::kOnState, true}, {AppKit::kOffState, false}, {AppKit::kMixedState, false}};
    for (auto [state, expected] : cases) {
        box.setState(state);
        EXPECT_EQ(SRUtils::checkBoxState(box), expected) << "state " << state;
    }
    SRUtils::setCheckBox(box, true);
    EXPECT_EQ(box.state(), AppKit::kOnState);
    SRUtils::setCheckBox(box, false);
    EXPECT_EQ(box.state(), AppKit::kOffState);
}

TEST_F(SRUtilsWindowsTest, MoveWindowKeepsTheSize) {
    AppKit::Window window(Rect(10, 20, 300, 200), AppKit::kTitledWindowMask);
    SRUtils::moveWindow(window, Point{50, 60});
    EXPECT_EQ(window.frame(), Rect(50, 60, 300, 200));
    auto screen = AppKit::Screen::mainScreen();
    ASSERT_TRUE(screen.has_value());
    SRUtils::centerWindow(window, *screen);
    EXPECT_EQ(window.frame().origin, SRUtils::centeredOrigin({300, 200}, screen->visibleFrame));
    EXPECT_EQ(window.frame().size, (AppKit::Size{300, 200}));
}

TEST_F(SRUtilsWindowsTest, AlertPanelShowsItsPartsInOrderAndItsButtonRunsTheAction) {
    int pressed = 0;
    auto alert =
        SRUtils::alertPanelWithTitle("Waiting for iTunes", "It is starting up.",
                                     AppKit::Image::named("NSApplicationIcon"), [&] { ++pressed; });
    ASSERT_TRUE(alert.panel);
    EXPECT_FALSE(alert.panel->isVisible());
    EXPECT_TRUE(alert.panel->isFloatingPanel());
    EXPECT_EQ(alert.panel->title(), "");
    EXPECT_EQ(alert.panel->frame().size, (AppKit::Size{468, 145}));
    auto subviews = alert.panel->contentView()->subviews();
    ASSERT_EQ(subviews.size(), 4u);
    EXPECT_EQ(subviews[0], alert.imageView);
    EXPECT_EQ(subviews[1], alert.okButton);
    EXPECT_EQ(subviews[2], alert.titleField);
    EXPECT_EQ(subviews[3], alert.messageField);
    EXPECT_EQ(alert.imageView->frame(), Rect(20, 25, 77, 85));
    EXPECT_EQ(alert.okButton->frame(), Rect(350, 12, 104, 32));
    EXPECT_EQ(alert.titleField->frame(), Rect(102, 85, 414, 17));
    EXPECT_EQ(alert.messageField->frame(), Rect(102, 48, 349, 30));
    EXPECT_EQ(alert.okButton->title(), "OK");
    EXPECT_EQ(alert.titleField->stringValue(), "Waiting for iTunes");
    EXPECT_EQ(alert.messageField->stringValue(), "It is starting up.");
    EXPECT_FALSE(alert.titleField->isEditable());
    alert.okButton->performClick();
    EXPECT_EQ(pressed, 1);
}

TEST(SRUtilsUnexpectedErrorTest, TitleCarriesTheStatus) {
    EXPECT_EQ(SRUtils::unexpectedErrorTitle(-108), "Unexpected Error (-108)");
    EXPECT_EQ(SRUtils::unexpectedErrorTitle(0), "Unexpected Error (0)");
}

// Shows the alert, presses its one button and checks that the process ends right after.
void pressQuitOnTheUnexpectedErrorAlert() {
    TestHome home;
    TestArguments arguments;
    AppKit::Application app(arguments.argc, arguments.pointers.data());
    whenModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr || box->text() != "Unexpected Error (-108)") {
            std::_Exit(3);
        }
        auto buttons = box->buttons();
        if (buttons.size() != 1 || buttons[0]->text() != "Quit") {
            std::_Exit(4);
        }
        buttons[0]->click();
    });
    SRUtils::unexpectedError(-108);
}

TEST(SRUtilsUnexpectedErrorDeathTest, ShowsTheStatusAndEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(pressQuitOnTheUnexpectedErrorAlert(), ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

} // namespace
