#include "SRLedMeterModel.h"

namespace {

constexpr float kSmallestLitWidth = 0.5f;
constexpr float kPeakFadeRate = 0.5f;

} // namespace

bool SRLedMeterModel::setLevel(float level) {
    bool changed = level != value_;
    if (level > value_) {
        value_ = level;
    }
    return changed;
}

std::vector<SRLedMeterModel::Slot> SRLedMeterModel::draw(float width, bool hasRedImage) {
    float range = maxValue_ - minValue_;
    float litWidth = range != 0 ? width * value_ / range : 0.0f;
    if (litWidth < kSmallestLitWidth) {
        litWidth = 0;
    }
    float belowWidth = range != 0 ? width * lowValue_ / range : 0.0f;
    float slot = numTicks_ ? width / numTicks_ : 0.0f;
    std::vector<Slot> leds;
    for (unsigned i = 0; i < numTicks_; ++i) {
        float x = i * slot;
        bool red = i > kLastNormalLed;
        if (x < belowWidth) {
            leds.push_back(Slot{Led::BelowMark, std::nullopt});
        } else if (litWidth > 0 && x < litWidth) {
            leds.push_back(Slot{red ? Led::RedLit : Led::Lit, std::nullopt});
            if (i > maxTick_) {
                maxTick_ = i;
                maxAlpha_ = 1.0f;
            }
        } else {
            Slot s{red ? Led::RedDim : Led::Dim, std::nullopt};
            if (i == maxTick_ && i != 0) {
                s.peakOverlay = maxAlpha_;
                s.peakRed = red && hasRedImage;
            }
            leds.push_back(s);
        }
    }
    value_ = 0;
    return leds;
}

void SRLedMeterModel::dropTick() {
    if (maxAlpha_ == 1.0f) {
        maxAlpha_ = 0.99f;
    }
    if (maxAlpha_ > 0) {
        maxAlpha_ -= (1.0f - maxAlpha_) * kPeakFadeRate;
    }
    if (maxAlpha_ <= 0) {
        maxAlpha_ = 0;
        maxTick_ = 0;
    }
}
