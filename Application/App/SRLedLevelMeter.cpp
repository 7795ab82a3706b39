#include "SRLedLevelMeter.h"

namespace {
// Fifteen LEDs of 15 points; the images are scaled to the size once, so it stays fixed.
constexpr float kWidth = 225.0f;
constexpr float kHeight = 12.0f;
} // namespace

SRLedLevelMeter::SRLedLevelMeter() : SRMeter(AppKit::Rect(0, 0, kWidth, kHeight)) {
    setFixedSize(int(kWidth), int(kHeight));
    awakeFromNib();
}

void SRLedLevelMeter::setRange(float low, float high) {
    model().setMinValue(low);
    model().setMaxValue(high);
}
