#include "SRLineMeter.h"

#include <cmath>

namespace {

constexpr float kLowestLitLevel = 0.05f;
const AppKit::Color kOverColor{1, 0, 0, 1};

} // namespace

SRLineMeter::SRLineMeter(const AppKit::Rect& frame) : View(frame) {}

void SRLineMeter::awakeFromNib() {
    direction_ = kVertical;
    setColor(AppKit::Color::black());
    setOffColor(AppKit::Color{0.667f, 0.667f, 0.667f, 1});
    setDisabledColor(AppKit::Color{0.5f, 0.5f, 0.5f, 1});
    setLevel(0.0f);
}

void SRLineMeter::setLevel(float level) {
    // A new level that lights the same ticks leaves the meter as it is drawn: no redraw.
    if (level != value_ && litTicks(level) != litTicks(value_)) {
        setNeedsDisplay();
    }
    value_ = level;
}

void SRLineMeter::setMeterEnabled(bool enabled) {
    if (enabled != enabled_) {
        setNeedsDisplay();
    }
    enabled_ = enabled;
}

void SRLineMeter::setMeterVisible(bool visible) {
    if (visible != visible_) {
        setNeedsDisplay();
    }
    visible_ = visible;
}

SRLineMeter::Lit SRLineMeter::litTicks(float value) const {
    float range = maxValue_ - minValue_;
    double scaled = range != 0 ? std::ceil(double(value) / range * numTicks_) : 0.0;
    unsigned lit =
        (value < kLowestLitLevel || !(scaled > 0)) ? 0u : unsigned(std::min(scaled, 1e9));
    bool over = lit > numTicks_;
    return Lit{over ? numTicks_ : lit, over};
}

std::vector<SRLineMeterTick> SRLineMeter::ticks() const {
    if (!visible_ || numTicks_ == 0) {
        return {};
    }
    auto [lit, over] = litTicks(value_);
    AppKit::Size size = bounds().size;
    AppKit::Color litColor = over ? kOverColor : (enabled_ ? lineColor_ : disabledLineColor_);
    std::vector<SRLineMeterTick> result;
    result.reserve(numTicks_);
    for (unsigned i = 0; i < numTicks_; ++i) {
        AppKit::Rect rect(0, 0, size.width * 0.5f / numTicks_, size.height);
        if (direction_ == kVertical) {
            rect = AppKit::Rect(0, 2.0f * i, size.width, 1.0f);
        } else if (direction_ == kHorizontal) {
            rect.origin.x = size.width / numTicks_ * i;
        }
        result.push_back(SRLineMeterTick{rect, i < lit ? litColor : offLineColor_});
    }
    return result;
}

void SRLineMeter::drawRect(AppKit::GraphicsContext& context, const AppKit::Rect&) {
    for (const SRLineMeterTick& tick : ticks()) {
        context.fillRect(tick.rect, tick.color);
    }
}
