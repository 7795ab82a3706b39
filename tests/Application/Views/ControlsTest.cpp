#include "ViewsFixture.h"

#include "AppKit/Menu.h"
#include "Application/Views/KVShapedButton.h"
#include "Application/Views/SRDot.h"
#include "Application/Views/SREQSlider.h"
#include "Application/Views/SRMultiStateButton.h"
#include "Application/Views/SRPanel.h"
#include "Application/Views/SRURLField.h"

#include <QImage>

using namespace AppKit;

namespace {

MouseEvent at(Point location) {
    MouseEvent event;
    event.location = location;
    return event;
}

// A 10 x 10 image: its top-left pixel has the given alpha, its centre is opaque, the rest
// clear.
std::shared_ptr<Image> cornerImage(int cornerAlpha, const char* name = "") {
    QImage pixels(10, 10, QImage::Format_RGBA8888);
    pixels.fill(Qt::transparent);
    pixels.setPixelColor(0, 0, QColor(200, 0, 0, cornerAlpha));
    pixels.setPixelColor(5, 5, QColor(200, 0, 0, 255));
    return Image::fromPixels(pixels, name);
}

struct HitCase {
    const char* name;
    int cornerAlpha;
    Point point; // in the superview's coordinates; the button sits at (20, 30)
    bool hit;
};
void PrintTo(const HitCase& c, std::ostream* os) {
    *os << c.name;
}

class ShapedHit : public ViewsFixture, public testing::WithParamInterface<HitCase> {};

TEST_P(ShapedHit, OnlyOpaquePixelsTakeTheClick) {
    View parent(Rect(0, 0, 100, 100));
    auto* button = new KVShapedButton(Rect(20, 30, 10, 10));
    parent.addSubview(button);
    button->setImage(cornerImage(GetParam().cornerAlpha));
    // The image's top-left pixel is at the button's upper-left corner (y up: y 9..10).
    EXPECT_EQ(button->hitTest(GetParam().point) == button, GetParam().hit);
}

INSTANTIATE_TEST_SUITE_P(Pixels, ShapedHit,
                         testing::Values(HitCase{"ClearCorner", 0, {20.5f, 39.5f}, false},
                                         HitCase{"AlphaAtHalf", 128, {20.5f, 39.5f}, true},
                                         HitCase{"AlphaJustBelowHalf", 127, {20.5f, 39.5f}, false},
                                         HitCase{"OpaqueCentre", 0, {25.5f, 34.5f}, true},
                                         HitCase{"OutsideTheButton", 255, {19.5f, 39.5f}, false}),
                         SR_CASE_NAMES);

TEST_F(ViewsFixture, AShapedButtonWithoutAlphaTakesItsWholeRectangle) {
    KVShapedButton button(Rect(0, 0, 10, 10));
    QImage opaque(10, 10, QImage::Format_RGB32);
    opaque.fill(Qt::blue);
    button.setImage(Image::fromPixels(opaque));
    EXPECT_EQ(button.hitTest(Point{0.5f, 0.5f}), &button);
    button.setImage(nullptr);
    EXPECT_EQ(button.hitTest(Point{9.5f, 9.5f}), &button);
}

TEST_F(ViewsFixture, AShapedButtonShowsItsStateAndPressedLooks) {
    KVShapedButton button(Rect(0, 0, 10, 10), KVShapedButton::Type::Toggle);
    auto normal = cornerImage(255, "normal");
    auto alternate = cornerImage(255, "recAquaLit");
    button.setImage(normal);
    button.setAlternateImage(alternate);
    EXPECT_EQ(button.imageBaseName(), "rec");
    float opacity = 0;
    EXPECT_EQ(button.imageToDraw(&opacity), normal);
    button.setState(kOnState);
    EXPECT_EQ(button.imageToDraw(&opacity), alternate) << "on did not show the alternate";
    button.mouseDown(at(Point{5, 5}));
    auto pressed = button.imageToDraw(&opacity);
    ASSERT_NE(pressed, nullptr);
    EXPECT_NE(pressed, alternate) << "the pressed toggle was not darkened";
    EXPECT_LT(pressed->bitmap().pixelColor(0, 0).red(), 200);
    int actions = 0;
    button.setAction([&](KVShapedButton&) { ++actions; });
    button.mouseUp(at(Point{5, 5}));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(button.state(), kOffState);
    button.setButtonEnabled(false);
    EXPECT_EQ(button.imageToDraw(&opacity), normal);
    EXPECT_FLOAT_EQ(opacity, 0.4f);
}

class MultiStateTest : public ViewsFixture {
protected:
    MultiStateTest() {
        for (const char* name : {"A", "B", "C"}) {
            button.addState(name, cornerImage(255, name));
        }
        button.setAction([this](SRMultiStateButton& b) { sent.push_back(b.state()); });
    }
    void click(Point release = Point{5, 5}) {
        button.mouseDown(at(Point{5, 5}));
        button.mouseUp(at(release));
    }
    SRMultiStateButton button{Rect(0, 0, 10, 10)};
    std::vector<std::string> sent;
};

TEST_F(MultiStateTest, ClicksStepRoundTheRingAndSendTheAction) {
    button.addState("A", cornerImage(255, "again"));
    EXPECT_EQ(button.states(), (std::vector<std::string>{"A", "B", "C"}));
    button.setState("C");
    click();
    click();
    EXPECT_EQ(sent, (std::vector<std::string>{"A", "B"}));
    float opacity = 0;
    EXPECT_EQ(button.imageToDraw(&opacity)->name(), "B");
    button.setState("unlisted");
    EXPECT_EQ(button.imageToDraw(&opacity), nullptr) << "a state without image drew something";
}

TEST_F(MultiStateTest, AReleaseOutsideOrADisabledButtonDoesNothing) {
    button.setState("A");
    click(Point{15, 5});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(button.state(), "A");
    button.setButtonEnabled(false);
    click();
    EXPECT_TRUE(sent.empty());
    float opacity = 0;
    button.imageToDraw(&opacity);
    EXPECT_FLOAT_EQ(opacity, 0.5f);
    button.setButtonEnabled(true);
    button.mouseDown(at(Point{5, 5}));
    button.imageToDraw(&opacity);
    EXPECT_FLOAT_EQ(opacity, 0.5f) << "the pressed look is missing";
    button.mouseExited(MouseEvent{});
    button.imageToDraw(&opacity);
    EXPECT_FLOAT_EQ(opacity, 1.0f);
}

TEST_F(ViewsFixture, TheLinkFieldOpensOnlyAValidAddress) {
    std::vector<std::string> opened;
    SRURLField field(Rect(0, 0, 100, 20), [&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    field.mouseDown(MouseEvent{});
    field.setLink("not an address");
    field.mouseDown(MouseEvent{});
    EXPECT_TRUE(opened.empty());
    field.setLink("https://example.com/update");
    field.mouseDown(MouseEvent{});
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/update"}));
}

TEST_F(ViewsFixture, TheBandSliderDimsItsKnobOutsideTheKeyWindow) {
    Window window(Rect(0, 0, 40, 120), kTitledWindowMask);
    auto* slider = new SREQSlider(Rect(0, 0, 20, 100), -5, 5);
    window.contentView()->addSubview(slider);
    auto knob = cornerImage(255, "knob");
    auto dimmed = cornerImage(255, "dimmed");
    slider->setKnobImage(knob);
    EXPECT_EQ(slider->knobImageToDraw(), knob) << "no dimmed image given: the knob stays";
    slider->setBackgroundKnobImage(dimmed);
    EXPECT_EQ(slider->knobImageToDraw(), dimmed);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(window.isKeyWindow());
    EXPECT_EQ(slider->knobImageToDraw(), knob);
}

TEST_F(ViewsFixture, TheBandSliderFollowsThePointerWithinItsRange) {
    SREQSlider slider(Rect(0, 0, 20, 100), -5, 5);
    slider.setKnobImage(cornerImage(255)); // a 14-point knob rectangle
    std::vector<float> values;
    slider.setAction([&](SREQSlider& s) { values.push_back(s.floatValue()); });
    slider.mouseDown(at(Point{5, 50}));
    slider.mouseDragged(at(Point{5, 500}));
    slider.mouseDragged(at(Point{5, 600}));
    EXPECT_EQ(values, (std::vector<float>{0.0f, 5.0f})) << "an unchanged value sent the action";
    EXPECT_EQ(slider.knobRect(), Rect(0, 86, 20, 14));
    slider.setFloatValue(-9);
    EXPECT_EQ(slider.floatValue(), -5);
    EXPECT_EQ(slider.knobRect().origin.y, 0);
}

// The recording dot.

bool dotIsLit(SRDot& dot) {
    return dot.grab().toImage().pixelColor(5, 5).red() == 64;
}

TEST_F(ViewsFixture, TheDotShowsInEveryOtherSecondAndStopsAtOnce) {
    SRDot dot(Rect(0, 0, 10, 10));
    dot.startAnimation();
    EXPECT_FALSE(dotIsLit(dot)) << "the dot showed right after the start";
    runFor(1.0, 0.5);
    EXPECT_TRUE(dotIsLit(dot));
    dot.startAnimation();
    runFor(1.0, 0.5);
    EXPECT_FALSE(dotIsLit(dot)) << "a second start changed the blink";
    runFor(1.0, 0.5);
    ASSERT_TRUE(dot.dotVisible());
    dot.stopAnimation();
    EXPECT_FALSE(dotIsLit(dot)) << "a stopped dot stayed lit";
    EXPECT_FALSE(dot.isBlinking());
    dot.startAnimation();
    EXPECT_FALSE(dotIsLit(dot)) << "a restart after a stop in the lit half showed at once";
}

TEST_F(ViewsFixture, TheDotRestsUnderAModalPanel) {
    SRDot dot(Rect(0, 0, 10, 10));
    dot.startAnimation();
    runFor(1.5, 0.5, Foundation::RunLoopMode::ModalPanel);
    EXPECT_FALSE(dot.dotVisible());
}

TEST_F(ViewsFixture, APanelThatMayNotBecomeMainStaysBehind) {
    SRPanel panel(Rect(0, 0, 50, 50), kTitledWindowMask);
    EXPECT_TRUE(panel.canBecomeKeyWindow());
    panel.setCanBecomeMainWindow(false);
    panel.orderFront();
    EXPECT_FALSE(panel.isVisible());
    panel.setCanBecomeMainWindow(true);
    panel.orderFront();
    EXPECT_TRUE(panel.isVisible());
}

} // namespace
