#include "ViewsFixture.h"

#include "AppKit/Screen.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Application/Views/SRControllerGeometry.h"
#include "Application/Views/SRDrawerView.h"
#include "Application/Views/SRImageRepository.h"
#include "Application/Views/SRMainView.h"
#include "Application/Views/SRMainWindow.h"
#include "Application/Views/SRResizeView.h"

#include <QApplication>
#include <QMouseEvent>

using namespace AppKit;

namespace {

// A mouse event as the window system delivers it to the widget under the pointer; Qt hands an
// event the widget ignores on to its parents.
void sendMouse(QWidget* target, QEvent::Type type, QPointF local) {
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

MouseEvent at(Point location, int clicks = 1, float screenY = 0) {
    MouseEvent event;
    event.location = location;
    event.clickCount = clicks;
    event.screenLocation = Point{0, screenY};
    return event;
}

const std::vector<Rect> kScreens{Rect(0, 0, 1280, 800), Rect(1280, 0, 1024, 768)};
const Rect kDefault(20, 800 - 201, 171, 161);

struct PlaceCase {
    const char* name;
    std::optional<std::string> stored;
    bool firstRun;
    Rect expected;
};
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class Placement : public testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, TheStoredFrameStandsOnlyWhenItIsUsable) {
    Rect current(300, 200, 171, 102);
    EXPECT_EQ(placeControllerWindow(GetParam().stored, current, kScreens, GetParam().firstRun),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Placement,
    testing::Values(
        PlaceCase{"NothingStored", std::nullopt, false, kDefault},
        PlaceCase{"StoredOnScreen", "{{400, 300}, {171, 102}}", false, Rect(400, 300, 171, 102)},
        PlaceCase{"StoredOnTheSecondScreen", "{{1500, 300}, {171, 161}}", false,
                  Rect(1500, 300, 171, 161)},
        PlaceCase{"FirstRunIgnoresTheStoredFrame", "{{400, 300}, {171, 102}}", true, kDefault},
        PlaceCase{"ScreenNoLongerAttached", "{{5000, 300}, {171, 102}}", false, kDefault},
        PlaceCase{"OnlyTheWindowsMarginTouches", "{{2294, 300}, {171, 102}}", false, kDefault},
        PlaceCase{"UnreadableTextCountsAsNone", "nonsense", false, kDefault}),
    SR_CASE_NAMES);

TEST(ControllerGeometry, DraggingStopsFourPointsAboveTheVisibleTop) {
    EXPECT_FLOAT_EQ(limitDraggedY(700, 161, 778), 778 + 4 - 161);
    EXPECT_FLOAT_EQ(limitDraggedY(500, 161, 778), 500);
    EXPECT_FLOAT_EQ(limitDraggedY(-300, 161, 778), -300) << "downward movement was limited";
    EXPECT_EQ(frameWithHeight(Rect(10, 100, 171, 161), 102), Rect(10, 159, 171, 102));
}

struct ClickCase {
    const char* name;
    bool option, active, floating;
    int clicks;
    SRBackgroundClick expected;
};
void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class BackgroundClicks : public testing::TestWithParam<ClickCase> {};

TEST_P(BackgroundClicks, DecideWhetherTheApplicationComesForward) {
    const ClickCase& c = GetParam();
    EXPECT_EQ(backgroundClick(c.option, c.active, c.floating, c.clicks), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, BackgroundClicks,
    testing::Values(ClickCase{"FloatingSingle", false, false, true, 1, {false, false}},
                    ClickCase{"FloatingDouble", false, false, true, 2, {true, false}},
                    ClickCase{"NotFloatingSingle", false, false, false, 1, {true, false}},
                    ClickCase{"OptionWhileInactive", true, false, false, 1, {false, true}},
                    ClickCase{"OptionWhileActive", true, true, true, 2, {false, false}}),
    SR_CASE_NAMES);

TEST(ResizeStrip, ADoubleClickTogglesBetweenTheTwoHeights) {
    SRResizeStrip strip;
    EXPECT_EQ(strip.mouseDown(2, 161, 0), std::optional<float>(102));
    EXPECT_EQ(strip.mouseDown(2, 130, 0), std::optional<float>(161));
    EXPECT_EQ(strip.mouseDown(1, 161, 0), std::nullopt);
}

struct DragCase {
    const char* name;
    std::vector<float> pointerYs; // after a press at y 500
    float start;
    float whileDragging;
    float settled;
    std::optional<bool> toolTips;
};
void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

class StripDrag : public testing::TestWithParam<DragCase> {};

TEST_P(StripDrag, FollowsThePointerAndSettlesByTheLastDirection) {
    const DragCase& c = GetParam();
    SRResizeStrip strip;
    strip.mouseDown(1, c.start, 500);
    float height = c.start;
    for (float y : c.pointerYs) {
        height = strip.mouseDragged(height, y);
    }
    EXPECT_FLOAT_EQ(height, c.whileDragging);
    auto release = strip.mouseUp(height, false);
    EXPECT_FLOAT_EQ(release.height, c.settled);
    EXPECT_EQ(release.toolTips, c.toolTips);
    EXPECT_FALSE(release.scheduleCycle);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, StripDrag,
    testing::Values(DragCase{"DownGrowsToTheLimit", {480, 400}, 102, 161, 161, true},
                    DragCase{"UpShrinksAndCollapses", {510}, 161, 151, 102, false},
                    DragCase{"DownThenUpSettlesByTheLastStep", {490, 495}, 120, 125, 102, false},
                    DragCase{
                        "NoVerticalMovementKeepsTheHeight", {500}, 130, 130, 130, std::nullopt}),
    SR_CASE_NAMES);

TEST(ResizeStrip, AClickOnTheStatusDisplayCyclesUnlessTheStripWasDragged) {
    SRResizeStrip strip;
    strip.mouseDown(1, 161, 0);
    EXPECT_TRUE(strip.mouseUp(161, true).scheduleCycle);
    EXPECT_TRUE(strip.cycleStatusDisplay());
    strip.mouseDown(1, 161, 0);
    strip.mouseDragged(161, 0);
    strip.mouseUp(161, true);
    EXPECT_FALSE(strip.cycleStatusDisplay()) << "a drag ending on the display cycled it";
    strip.mouseDown(1, 161, 0);
    strip.mouseUp(161, true);
    EXPECT_TRUE(strip.cycleStatusDisplay()) << "the drag flag outlived its swallowed cycle";
}

class ControllerWindowTest : public ViewsFixture {
protected:
    ControllerWindowTest() {
        window.setContentView(content);
        content->addSubview(strip);
        strip->addSubview(status);
        strip->setStatusView(status);
        strip->setCycleMessage([this] { ++cycles; });
        window.setFrame(Rect(100, 300, 171, 161));
        window.orderFront();
    }
    Foundation::UserDefaults& defaults() { return Foundation::UserDefaults::standard(); }

    bool firstRun = false;
    SRMainWindow window{Rect(100, 300, 171, 161), [this] { return firstRun; }};
    SRMainView* content = new SRMainView(Rect(0, 0, 171, 161));
    SRResizeView* strip = new SRResizeView(Rect(0, 60, 171, 40));
    View* status = new View(Rect(10, 5, 150, 20));
    int cycles = 0;
};

TEST_F(ControllerWindowTest, FloatingFollowsTheSettingAndCanBeSuspended) {
    defaults().setBool("FloatWindow", true);
    window.awakeFromNib();
    EXPECT_TRUE(window.isFloatingPanel());
    EXPECT_FALSE(window.canBecomeKeyWindow()) << "a floating controller became key";
    Foundation::NotificationCenter::defaultCenter().post("SR_Controller_Float_Suspend");
    EXPECT_FALSE(window.isFloatingPanel());
    EXPECT_TRUE(window.canBecomeKeyWindow());
    Foundation::NotificationCenter::defaultCenter().post("SRDefaultAudioSettingsChanged");
    EXPECT_TRUE(window.isFloatingPanel());
    EXPECT_FALSE(window.canBecomeMainWindow());
}

TEST_F(ControllerWindowTest, TheFrameIsStoredAtQuitAndRestoredAtLoad) {
    Foundation::NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
    auto stored = defaults().stringForKey("ControllerWindowRect");
    ASSERT_TRUE(stored);
    EXPECT_EQ(rectFromString(*stored), window.frame());
    defaults().setString("ControllerWindowRect", stringFromRect(Rect(40, 80, 171, 102)));
    window.setControllerWindowPos();
    EXPECT_EQ(window.frame(), Rect(40, 80, 171, 102));
    firstRun = true;
    window.setControllerWindowPos();
    EXPECT_EQ(window.frame().size.height, 161) << "a first run did not expand the window";
    EXPECT_EQ(window.frame().origin.x, 20);
}

TEST_F(ControllerWindowTest, AClickOnTheStatusDisplayCyclesAQuarterSecondLater) {
    Point onStatus{20, 15}; // in the strip's coordinates
    strip->mouseDown(at(onStatus));
    strip->mouseUp(at(onStatus));
    runFor(0.2, 0.05);
    EXPECT_EQ(cycles, 0) << "the display cycled before the delay";
    runFor(0.1, 0.05);
    EXPECT_EQ(cycles, 1);
    strip->mouseDown(at(Point{20, 35}));
    strip->mouseUp(at(Point{20, 35}));
    runFor(0.5, 0.05);
    EXPECT_EQ(cycles, 1) << "a click beside the display cycled it";
}

TEST_F(ControllerWindowTest, ClicksOnTheStatusDisplayItselfReachTheStrip) {
    const QPointF onStatus(20, 10); // in the status display's own widget
    sendMouse(status, QEvent::MouseButtonPress, onStatus);
    sendMouse(status, QEvent::MouseButtonRelease, onStatus);
    runFor(0.3, 0.05);
    EXPECT_EQ(cycles, 1) << "a click on the status display did not cycle the message";

    float top = window.frame().maxY();
    sendMouse(status, QEvent::MouseButtonPress, onStatus);
    sendMouse(status, QEvent::MouseButtonRelease, onStatus);
    sendMouse(status, QEvent::MouseButtonDblClick, onStatus);
    sendMouse(status, QEvent::MouseButtonRelease, onStatus);
    EXPECT_EQ(window.frame().size.height, 102) << "a double click did not collapse the window";
    EXPECT_FLOAT_EQ(window.frame().maxY(), top);
}

TEST_F(ControllerWindowTest, DraggingTheBackgroundMovesTheWindowButNotOffTheTop) {
    auto screens = Screen::screens();
    ASSERT_FALSE(screens.empty());
    float top = screens.front().visibleFrame.maxY();
    MouseEvent down = at(Point{50, 50});
    down.screenLocation = Point{150, 350};
    content->mouseDown(down);
    MouseEvent drag = down;
    drag.screenLocation = Point{180, 330};
    content->mouseDragged(drag);
    EXPECT_EQ(window.frame().origin, (Point{130, 280}));
    drag.screenLocation = Point{150, 350 + 5000};
    content->mouseDragged(drag);
    EXPECT_FLOAT_EQ(window.frame().maxY(), top + 4);
}

TEST_F(ControllerWindowTest, TheStripCollapsesTheWindowKeepingItsTopEdge) {
    float top = window.frame().maxY();
    strip->mouseDown(at(Point{20, 35}, 2));
    EXPECT_EQ(window.frame().size.height, 102);
    EXPECT_FLOAT_EQ(window.frame().maxY(), top);
}

TEST_F(ControllerWindowTest, ClicksUnderAModalWindowGoNowhere) {
    Window modal(Rect(0, 0, 50, 50), kTitledWindowMask);
    View* hitStrip = strip;
    View* hitContent = content;
    whenModal([&](QWidget*) {
        hitStrip = strip->hitTest(Point{20, 70});
        hitContent = content->hitTest(Point{20, 20});
        app->stopModal();
    });
    app->runModalForWindow(modal);
    EXPECT_EQ(hitStrip, nullptr);
    EXPECT_EQ(hitContent, nullptr);
    EXPECT_EQ(content->hitTest(Point{20, 20}), content);
    View* area = new View(Rect(0, 0, 30, 30));
    content->addSubview(area);
    content->setDoNotHitArea(area);
    EXPECT_EQ(content->hitTest(Point{20, 20}), nullptr);
}

TEST_F(ControllerWindowTest, TheBackgroundDimsWhileTheApplicationIsInactive) {
    content->awakeFromNib();
    EXPECT_TRUE(content->isLit());
    Foundation::NotificationCenter::defaultCenter().post(kApplicationDidResignActiveNotification);
    EXPECT_FALSE(content->isLit());
    Foundation::NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(content->isLit());
}

TEST_F(ControllerWindowTest, TheBackgroundLiesUnderTheTopOfTheExpandedWindow) {
    content->awakeFromNib();
    // The image's well of the status display lies behind the status display, 62 points down.
    const QImage lit = Image::named("controller")->bitmap();
    const QImage shot = content->grab().toImage();
    ASSERT_EQ(shot.height(), 161);
    EXPECT_EQ(shot.pixelColor(85, 74), lit.pixelColor(85, 74)) << "the image is not at the top";
    EXPECT_EQ(shot.pixelColor(85, 30), lit.pixelColor(85, 30));
    EXPECT_EQ(shot.pixelColor(85, 130).alpha(), 0) << "the drawer's place is not left clear";
}

// The drawer.

class DrawerTest : public ViewsFixture {
protected:
    DrawerTest() { drawer.awakeFromNib(161); }
    float opacity(TextField* label) { return label->textColor().alpha; }

    SRImageRepository images;
    SRDrawerView drawer{Rect(0, 0, 171, 59),
                        [this](const std::string& key) { return images.valueForKey(key); }};
};

TEST_F(DrawerTest, TheInputLabelFlashesAndThenEnablesPlayThroughForTheInputDevice) {
    drawer.micButton()->setState("MIC_AUDIO");
    drawer.fadeMicAudio();
    EXPECT_TRUE(drawer.isLabelShown(drawer.micAudioLabel()));
    EXPECT_FLOAT_EQ(opacity(drawer.micAudioLabel()), 0.5f);
    runFor(0.2);
    EXPECT_GT(opacity(drawer.micAudioLabel()), 0.75f);
    runFor(0.3);
    EXPECT_LT(opacity(drawer.micAudioLabel()), 1.0f) << "the label did not start fading";
    EXPECT_FALSE(drawer.playThruCheckBox()->isEnabled());
    runFor(0.7);
    EXPECT_FALSE(drawer.isLabelShown(drawer.micAudioLabel()));
    EXPECT_TRUE(drawer.playThruCheckBox()->isEnabled());
}

struct FlashCase {
    const char* name;
    void (SRDrawerView::*flash)();
    const char* state;
    bool macShown;
    bool micShown;
};
void PrintTo(const FlashCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawerFlash : public DrawerTest, public testing::WithParamInterface<FlashCase> {};

TEST_P(DrawerFlash, OtherFlashesLeaveTheCheckBoxDisabled) {
    drawer.micButton()->setState(GetParam().state);
    (drawer.*GetParam().flash)();
    runFor(2.0);
    EXPECT_FALSE(drawer.playThruCheckBox()->isEnabled());
    EXPECT_EQ(drawer.isLabelShown(drawer.macAudioLabel()), GetParam().macShown);
    EXPECT_EQ(drawer.isLabelShown(drawer.micAudioLabel()), GetParam().micShown);
}

INSTANTIATE_TEST_SUITE_P(
    Flashes, DrawerFlash,
    testing::Values(FlashCase{"MacAudio", &SRDrawerView::fadeMacAudio, "MAC_AUDIO", true, false},
                    FlashCase{"Both", &SRDrawerView::fadeBoth, "MAC_AND_MIC_AUDIO", true, true},
                    FlashCase{"InputWithBothSelected", &SRDrawerView::fadeMicAudio,
                              "MAC_AND_MIC_AUDIO", false, true}),
    SR_CASE_NAMES);

TEST_F(DrawerTest, ANewFlashRestartsFromHalfOpacityAndDisablesTheCheckBox) {
    drawer.micButton()->setState("MIC_AUDIO");
    drawer.fadeMicAudio();
    runFor(1.5);
    ASSERT_TRUE(drawer.playThruCheckBox()->isEnabled());
    drawer.fadeMacAudio();
    EXPECT_FALSE(drawer.playThruCheckBox()->isEnabled());
    EXPECT_FLOAT_EQ(opacity(drawer.macAudioLabel()), 0.5f);
    EXPECT_FALSE(drawer.isLabelShown(drawer.micAudioLabel()));
}

TEST_F(DrawerTest, ButtonsFollowModalSessionsAndRecording) {
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.post("SRAppBeginModal");
    EXPECT_FALSE(drawer.sessionsButton()->isEnabled());
    EXPECT_FALSE(drawer.prefsButton()->isEnabled());
    EXPECT_FALSE(drawer.settingsButton()->isEnabled());
    center.post("SRAppEndModal");
    EXPECT_TRUE(drawer.prefsButton()->isEnabled());
    drawer.setRecording(true);
    EXPECT_TRUE(drawer.sessionsButton()->isEnabled());
    EXPECT_FALSE(drawer.prefsButton()->isEnabled());
    EXPECT_FALSE(drawer.settingsButton()->isEnabled());
}

TEST_F(DrawerTest, ToolTipsGoWhileCollapsedAndComeBackWhenExpanded) {
    SRDrawerView collapsed(Rect(0, 0, 171, 59), {});
    std::string tip = collapsed.prefsButton()->toolTipText();
    collapsed.awakeFromNib(102);
    EXPECT_EQ(collapsed.prefsButton()->toolTipText(), "");
    EXPECT_EQ(collapsed.playThruCheckBox()->toolTipText(), "");
    collapsed.setToolTipsEnabled(true);
    EXPECT_EQ(collapsed.prefsButton()->toolTipText(), tip);
    EXPECT_FALSE(tip.empty());
}

TEST_F(DrawerTest, ButtonsGetTheirNamedImagesAndTheInputButtonItsStates) {
    EXPECT_EQ(drawer.sessionsButton()->image(), images.valueForKey("Sessions Lit"));
    EXPECT_EQ(drawer.playThruCheckBox()->alternateImage(), images.valueForKey("Playthru On"));
    EXPECT_EQ(drawer.micButton()->states(),
              (std::vector<std::string>{"MAC_AUDIO", "MIC_AUDIO", "MAC_AND_MIC_AUDIO"}));
    EXPECT_EQ(drawer.micButton()->state(), "MAC_AUDIO");
    EXPECT_TRUE(drawer.isLit());
    Foundation::NotificationCenter::defaultCenter().post(kApplicationDidResignActiveNotification);
    EXPECT_FALSE(drawer.isLit());
}

} // namespace
