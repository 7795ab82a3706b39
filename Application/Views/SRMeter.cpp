#include "SRMeter.h"

SRMeter::SRMeter(const AppKit::Rect& frame) : View(frame) {}

std::shared_ptr<AppKit::Image> SRMeter::load(const char* name) const {
    auto path = AppKit::Image::pathForResource(name, "png");
    auto image = path ? AppKit::Image::fromFile(*path) : nullptr;
    if (image && model_.numTicks() > 0) {
        AppKit::Size size = bounds().size;
        image->setSize(AppKit::Size{size.width * 0.75f / model_.numTicks(), size.height});
    }
    return image;
}

void SRMeter::awakeFromNib() {
    lit_ = load("led_lit");
    dim_ = load("led_dim");
    belowDim_ = load("led_below_dim");
    redLit_ = load("red_lit");
    redDim_ = load("red_dim");
}

void SRMeter::setLevel(float level) {
    if (model_.setLevel(level)) {
        setNeedsDisplay();
    }
}

void SRMeter::setMeterEnabled(bool enabled) {
    if (enabled != enabled_) {
        setNeedsDisplay();
    }
    enabled_ = enabled;
}

void SRMeter::setMeterVisible(bool visible) {
    if (visible != visible_) {
        setNeedsDisplay();
    }
    visible_ = visible;
}

void SRMeter::startAnimation() {
    timer_.startRefresh(kDropInterval, Foundation::kCommonModes, [this] { model_.dropTick(); });
}

void SRMeter::stopAnimation() {
    timer_.stop();
}

void SRMeter::drawRect(AppKit::GraphicsContext& context, const AppKit::Rect&) {
    // The meter always asks to be redrawn whole, so the area is the view.
    float width = bounds().size.width;
    auto leds = model_.draw(width, redLit_ != nullptr);
    if (!visible_) {
        return;
    }
    float step = leds.empty() ? 0.0f : width / leds.size();
    using Led = SRLedMeterModel::Led;
    for (std::size_t i = 0; i < leds.size(); ++i) {
        const auto& s = leds[i];
        const std::shared_ptr<AppKit::Image>* image = &dim_;
        switch (s.led) {
        case Led::BelowMark:
            image = &belowDim_;
            break;
        case Led::Lit:
            image = &lit_;
            break;
        case Led::Dim:
            image = &dim_;
            break;
        case Led::RedLit:
            image = &redLit_;
            break;
        case Led::RedDim:
            image = &redDim_;
            break;
        }
        AppKit::Point at{i * step, 0};
        if (*image) {
            context.drawImage(**image, at);
        }
        const auto& overlay = s.peakRed ? redLit_ : lit_;
        if (s.peakOverlay && overlay) {
            context.drawImage(*overlay, at, *s.peakOverlay);
        }
    }
}
