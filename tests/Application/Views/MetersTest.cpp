#include "ViewsFixture.h"

#include "Application/Views/SRLedMeterModel.h"
#include "Application/Views/SRLineMeter.h"
#include "Application/Views/SRMeter.h"

#include <QImage>
#include <cmath>

using namespace AppKit;

namespace {

const Color kRed{1, 0, 0, 1};
const Color kBlack = Color::black();
const Color kOff{0.667f, 0.667f, 0.667f, 1};

struct LineCase {
    const char* name;
    float level;
    int lit;
    bool red;
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineMeterLevels : public ViewsFixture, public testing::WithParamInterface<LineCase> {};

TEST_P(LineMeterLevels, LightsTicksFromTheBottomOnALinearScale) {
    SRLineMeter meter(Rect(0, 0, 8, 12));
    meter.awakeFromNib();
    meter.setMaxValue(1.0f);
    meter.setLevel(GetParam().level);
    auto ticks = meter.ticks();
    ASSERT_EQ(ticks.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        Color expected = i < GetParam().lit ? (GetParam().red ? kRed : kBlack) : kOff;
        EXPECT_EQ(ticks[i].color, expected) << "tick " << i;
        EXPECT_EQ(ticks[i].rect, Rect(0, 2.0f * i, 8, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LineMeterLevels,
                         testing::Values(LineCase{"Silence", 0.0f, 0, false},
                                         LineCase{"JustBelowTheFloor", 0.049f, 0, false},
                                         LineCase{"AtTheFloor", 0.05f, 1, false},
                                         LineCase{"Half", 0.5f, 3, false},
                                         LineCase{"Full", 1.0f, 6, false},
                                         LineCase{"Over", 1.01f, 6, true}),
                         SR_CASE_NAMES);

TEST_F(ViewsFixture, AHiddenLineMeterDrawsNothingAndADisabledOneDrawsGrey) {
    SRLineMeter meter(Rect(0, 0, 8, 12));
    meter.awakeFromNib();
    meter.setMaxValue(1.0f);
    meter.setLevel(1.0f);
    QImage shown = meter.grab().toImage();
    EXPECT_EQ(shown.pixelColor(3, 11), QColor(Qt::black)) << "the lowest tick is not lit";
    meter.setMeterEnabled(false);
    EXPECT_EQ(meter.ticks().front().color, (Color{0.5f, 0.5f, 0.5f, 1}));
    meter.setMeterVisible(false);
    EXPECT_TRUE(meter.ticks().empty());
    QImage hidden = meter.grab().toImage();
    EXPECT_NE(hidden.pixelColor(3, 11), QColor(Qt::black));
    EXPECT_NE(hidden.pixelColor(3, 9), kOff.qt()) << "a hidden meter drew unlit ticks";
}

TEST_F(ViewsFixture, ALineMeterRedrawsOnlyWhenItsLitTicksChange) {
    SRLineMeter meter(Rect(0, 0, 8, 12));
    meter.awakeFromNib();
    meter.setMaxValue(1.0f);
    meter.setLevel(0.31f);
    meter.show();
    spinEvents();
    PaintCounter counter;
    meter.installEventFilter(&counter);
    struct Step {
        float level;
        int paints;
    };
    // 0.31 and 0.32 light two ticks of six; 0.5 three; 1.01 all six in red, as 1.2 does.
    for (Step step : {Step{0.32f, 0}, Step{0.5f, 1}, Step{1.01f, 2}, Step{1.2f, 2}, Step{0.0f, 3},
                      Step{0.01f, 3}}) {
        meter.setLevel(step.level);
        spinEvents();
        EXPECT_EQ(counter.paints, step.paints) << "after the level " << step.level;
    }
    EXPECT_EQ(meter.level(), 0.01f);
    meter.removeEventFilter(&counter);
}

TEST_F(ViewsFixture, AHorizontalLineMeterSpacesItsTicksAcrossTheWidth) {
    SRLineMeter meter(Rect(0, 0, 60, 10));
    meter.setLevel(0.7f);
    auto ticks = meter.ticks();
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_EQ(ticks[1].rect, Rect(10, 0, 5, 10));
    EXPECT_EQ(ticks[5].color, kBlack) << "the full scale of 0.7 did not light every tick";
}

using Led = SRLedMeterModel::Led;

TEST(LedMeterModel, TheHeldLevelIsThePeakSinceTheLastDrawing) {
    SRLedMeterModel meter;
    EXPECT_TRUE(meter.setLevel(0.2f));
    meter.setLevel(0.9f);
    meter.setLevel(0.3f);
    EXPECT_FLOAT_EQ(meter.heldLevel(), 0.9f);
    auto leds = meter.draw(150);
    // 0.9 of 150 points lights the LEDs whose left edge is below 135: 0 to 13.
    EXPECT_EQ(leds[12].led, Led::Lit);
    EXPECT_EQ(leds[13].led, Led::RedLit);
    EXPECT_EQ(leds[14].led, Led::RedDim);
    EXPECT_FLOAT_EQ(meter.heldLevel(), 0.0f);
    EXPECT_EQ(meter.maxTick(), 13u);
}

TEST(LedMeterModel, TopLedsAreRedAndTheLowMarkDimsWhatLiesLeftOfIt) {
    SRLedMeterModel meter;
    meter.setLowLevel(0.3f);
    meter.setLevel(1.0f);
    auto leds = meter.draw(150);
    for (int i = 0; i < 15; ++i) {
        Led expected = i < 5 ? Led::BelowMark : (i > 12 ? Led::RedLit : Led::Lit);
        EXPECT_EQ(leds[i].led, expected) << "LED " << i;
    }
}

// The session editor's meters: 225 points, the scale 0 to 1.16, fed the average power of the
// input as an amplitude. A sine's average power is 3 dB below its peak, and the scale is linear.
TEST(LedMeterModel, TheEditorsScaleLightsASinesLevelLinearly) {
    struct Case {
        float peakDecibels;
        unsigned lit;
    };
    for (Case c : {Case{-19.0f, 2}, Case{-10.0f, 3}, Case{-3.0f, 7}, Case{0.0f, 10}}) {
        SRLedMeterModel meter;
        meter.setMinValue(0.0f);
        meter.setMaxValue(1.16f);
        meter.setLevel(std::pow(10.0f, (c.peakDecibels - 3.01f) / 20.0f));
        auto leds = meter.draw(225);
        unsigned lit = 0;
        for (const auto& slot : leds) {
            lit += slot.led == Led::Lit || slot.led == Led::RedLit ? 1 : 0;
        }
        EXPECT_EQ(lit, c.lit) << "a sine of " << c.peakDecibels << " dBFS peak";
    }
}

TEST(LedMeterModel, ATinyLevelLightsNothingAndMovesNoPeak) {
    SRLedMeterModel meter;
    meter.setLevel(0.003f); // 0.45 points of 150
    auto leds = meter.draw(150);
    EXPECT_EQ(leds[0].led, Led::Dim);
    EXPECT_EQ(meter.maxTick(), 0u);
    EXPECT_FALSE(leds[0].peakOverlay) << "LED 0 was drawn as a fading peak";
}

TEST(LedMeterModel, ThePeakStaysLitAndFadesOutOnTheTwelfthStep) {
    SRLedMeterModel meter;
    meter.setLevel(0.65f);
    meter.draw(150);
    auto leds = meter.draw(150);
    ASSERT_TRUE(leds[9].peakOverlay);
    EXPECT_FLOAT_EQ(*leds[9].peakOverlay, 1.0f);
    const float expected[] = {0.985f, 0.9775f, 0.966f, 0.949f, 0.924f, 0.886f,
                              0.829f, 0.744f,  0.616f, 0.423f, 0.135f};
    for (float alpha : expected) {
        meter.dropTick();
        EXPECT_NEAR(meter.maxAlpha(), alpha, 0.001f);
    }
    meter.dropTick();
    EXPECT_EQ(meter.maxAlpha(), 0.0f);
    EXPECT_EQ(meter.maxTick(), 0u);
}

TEST_F(ViewsFixture, TheLedMeterKeepsOnePeakTimerInTheModalModes) {
    SRMeter meter(Rect(0, 0, 150, 10));
    meter.awakeFromNib();
    meter.setLevel(0.65f);
    QImage shot = meter.grab().toImage();
    EXPECT_NE(shot.pixelColor(3, 5), shot.pixelColor(143, 5)) << "lit and unlit LEDs look alike";
    meter.startAnimation();
    meter.startAnimation();
    runFor(0.3, 0.15, Foundation::RunLoopMode::ModalPanel);
    EXPECT_NEAR(meter.model().maxAlpha(), 0.9775f, 0.001f) << "not one timer under a modal panel";
    meter.stopAnimation();
    runFor(0.3, 0.15);
    EXPECT_NEAR(meter.model().maxAlpha(), 0.9775f, 0.001f) << "the peak fades after the stop";
}

} // namespace
