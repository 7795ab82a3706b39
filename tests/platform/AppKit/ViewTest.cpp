#include "AppKitTestSupport.h"

#include "AppKit/GraphicsContext.h"
#include "AppKit/View.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace AppKit;

namespace {

class Painted : public View {
public:
    using View::View;
    std::function<void(GraphicsContext&)> paint;
    std::vector<Point> downs;
    bool takesClicks = true;
    void drawRect(GraphicsContext& context, const Rect&) override {
        if (paint) {
            paint(context);
        }
    }
    void mouseDown(const MouseEvent& event) override { downs.push_back(event.location); }
    View* hitTest(Point inSuperview) override {
        return takesClicks ? View::hitTest(inSuperview) : nullptr;
    }
};

class ViewTest : public testing::Test, protected AppFixtureBase {
protected:
    static bool isColor(const QImage& image, int x, int y, QColor color) {
        return image.pixelColor(x, y).rgb() == color.rgb();
    }
};

TEST_F(ViewTest, RectanglesAreDrawnFromTheLowerLeftCorner) {
    Painted view(Rect(0, 0, 20, 20));
    view.paint = [](GraphicsContext& c) {
        c.fillRect(Rect(0, 0, 20, 20), Color{1, 1, 1, 1});
        c.fillRect(Rect(0, 0, 10, 5), Color{1, 0, 0, 1});
    };
    QImage shot = view.grab().toImage();
    EXPECT_TRUE(isColor(shot, 2, 18, Qt::red)) << "the lower-left corner is not red";
    EXPECT_TRUE(isColor(shot, 2, 2, Qt::white)) << "the upper-left corner was painted";
    EXPECT_TRUE(isColor(shot, 15, 18, Qt::white));
}

// A line of text in one style is drawn as the same text in several runs is: a fitting line in
// one style takes the quicker way.
TEST_F(ViewTest, ALineInOneStyleLooksAsTheSameLineInRunsDoes) {
    const TextAttributes style{Font::system(11), Color{0.1f, 0.1f, 0.1f, 0.6f}, 0};
    auto shot = [&](const AttributedString& text) {
        Painted view(Rect(0, 0, 120, 20));
        view.paint = [&](GraphicsContext& c) {
            c.fillRect(Rect(0, 0, 120, 20), Color{1, 1, 1, 1});
            c.drawText(text, Rect(4, 2, 110, 16));
        };
        return view.grab().toImage();
    };
    AttributedString runs("Mac Audio", style);
    runs.append(" & more", style);
    const QImage quick = shot(AttributedString("Mac Audio & more", style));
    const QImage laidOut = shot(runs);
    int dark = 0, differing = 0;
    for (int y = 0; y < quick.height(); ++y) {
        for (int x = 0; x < quick.width(); ++x) {
            dark += quick.pixelColor(x, y).lightness() < 200;
            differing += quick.pixel(x, y) != laidOut.pixel(x, y);
        }
    }
    EXPECT_GT(dark, 20) << "the text is not to be seen";
    EXPECT_EQ(differing, 0);
}

// A redraw asked for on another thread is reported, and the redraw is still done on the main
// thread; one asked for on the main thread is not reported.
TEST_F(ViewTest, RedrawAskedOffTheMainThreadIsReported) {
    std::atomic<int> reported{0};
    SetOffMainThreadViewHandler([&](const View&) { ++reported; });
    Painted view(Rect(0, 0, 20, 20));
    std::atomic<int> painted{0};
    view.paint = [&](GraphicsContext&) { ++painted; };
    view.show();
    QCoreApplication::processEvents();
    view.setNeedsDisplay();
    EXPECT_EQ(reported.load(), 0);
    const int before = painted.load();
    std::thread([&] { view.setNeedsDisplay(); }).join();
    std::thread([&] { view.update(); }).join();
    EXPECT_EQ(reported.load(), 2);
    for (int i = 0; i < 100 && painted.load() == before; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(painted.load(), before) << "the redraw happens on the main thread all the same";
    SetOffMainThreadViewHandler(nullptr);
}

TEST_F(ViewTest, ImagesAreDrawnUpright) {
    QImage pixels(4, 4, QImage::Format_RGBA8888);
    pixels.fill(Qt::blue);
    for (int x = 0; x < 4; ++x) {
        pixels.setPixelColor(x, 0, Qt::red); // the image's top row
    }
    auto image = Image::fromPixels(pixels);
    Painted view(Rect(0, 0, 8, 8));
    view.paint = [&](GraphicsContext& c) {
        c.fillRect(Rect(0, 0, 8, 8), Color{1, 1, 1, 1});
        c.drawImage(*image, Point{0, 0});
    };
    QImage shot = view.grab().toImage();
    EXPECT_TRUE(isColor(shot, 1, 4, Qt::red)) << "the image's top row is not on top";
    EXPECT_TRUE(isColor(shot, 1, 7, Qt::blue));
    EXPECT_TRUE(isColor(shot, 1, 1, Qt::white)) << "the image is not at the bottom";
}

TEST_F(ViewTest, SubviewsKeepTheirDistanceFromTheBottomEdge) {
    View parent(Rect(0, 0, 100, 100));
    auto* child = new View(Rect(10, 0, 30, 20));
    parent.addSubview(child);
    EXPECT_EQ(child->geometry(), QRect(10, 80, 30, 20));
    parent.setFrameSize(Size{100, 160});
    EXPECT_EQ(child->geometry(), QRect(10, 140, 30, 20));
    EXPECT_EQ(child->superview(), &parent);
    child->removeFromSuperview();
    EXPECT_EQ(child->superview(), nullptr);
    delete child;
}

// A 30 x 20 subview at (10, 10) of a 100 x 100 view that grows to 160 x 140.
struct AutoresizeCase {
    const char* name;
    unsigned mask;
    Rect after;
};

class AutoresizeTest : public testing::TestWithParam<AutoresizeCase>, protected AppFixtureBase {};

TEST_P(AutoresizeTest, TheMaskedPartsTakeUpTheGrowth) {
    View parent(Rect(0, 0, 100, 100));
    auto* child = new View(Rect(10, 10, 30, 20));
    child->setAutoresizingMask(GetParam().mask);
    parent.addSubview(child);
    parent.setFrameSize(Size{160, 140});
    EXPECT_EQ(child->frame(), GetParam().after);
    parent.setFrameSize(Size{100, 100});
    EXPECT_EQ(child->frame(), Rect(10, 10, 30, 20)) << "shrinking back does not restore it";
}

INSTANTIATE_TEST_SUITE_P(
    Masks, AutoresizeTest,
    testing::Values(
        AutoresizeCase{"Fixed", kViewNotSizable, Rect(10, 10, 30, 20)},
        AutoresizeCase{"Filling", kViewWidthSizable | kViewHeightSizable, Rect(10, 10, 90, 60)},
        AutoresizeCase{"PinnedTopRight", kViewMinXMargin | kViewMinYMargin, Rect(70, 50, 30, 20)},
        AutoresizeCase{"PinnedTop", kViewMinYMargin, Rect(10, 50, 30, 20)},
        AutoresizeCase{"Centred",
                       kViewMinXMargin | kViewMaxXMargin | kViewMinYMargin | kViewMaxYMargin,
                       Rect(40, 30, 30, 20)},
        AutoresizeCase{"WideAtTheTop", kViewWidthSizable | kViewMinYMargin, Rect(10, 50, 90, 20)}),
    [](const testing::TestParamInfo<AutoresizeCase>& info) { return info.param.name; });

TEST_F(ViewTest, SubviewsStayPutWhenTheViewDoesNotAutoresizeThem) {
    View parent(Rect(0, 0, 100, 100));
    parent.setAutoresizesSubviews(false);
    auto* child = new View(Rect(10, 10, 30, 20));
    child->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    parent.addSubview(child);
    parent.setFrameSize(Size{160, 140});
    EXPECT_EQ(child->frame(), Rect(10, 10, 30, 20));
}

TEST_F(ViewTest, ClicksArriveInYUpCoordinatesAndHitTestingCanLetThemThrough) {
    Painted parent(Rect(0, 0, 100, 100));
    auto* child = new Painted(Rect(0, 0, 50, 50));
    parent.addSubview(child);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 40), QPointF(5, 90), QPointF(5, 90),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(child, &press);
    ASSERT_EQ(child->downs.size(), 1u);
    EXPECT_EQ(child->downs[0], (Point{5, 10}));

    child->takesClicks = false;
    QMouseEvent again(QEvent::MouseButtonPress, QPointF(5, 40), QPointF(5, 90), QPointF(5, 90),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(child, &again);
    EXPECT_EQ(child->downs.size(), 1u);
    ASSERT_EQ(parent.downs.size(), 1u) << "the click did not go through to the view beneath";
    EXPECT_EQ(parent.downs[0], (Point{5, 10}));
}

TEST(ImageTest, NamedImagesAreSharedAndMissingOnesAreNone) {
    TestArguments arguments;
    Application app(arguments.argc, arguments.pointers.data());
    auto stop = Image::named("AlertStopIcon");
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->hasPixels());
    stop->setSize(Size{32, 32});
    EXPECT_EQ(Image::named("AlertStopIcon")->size(), (Size{32, 32}));
    EXPECT_EQ(Image::named("no such image"), nullptr);
    EXPECT_EQ(Image::named("../etc/passwd"), nullptr);
    EXPECT_EQ(Image::empty()->size(), (Size{0, 0}));
}

} // namespace
