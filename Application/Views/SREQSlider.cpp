#include "SREQSlider.h"

#include "AppKit/Window.h"

#include <algorithm>

namespace {

constexpr float kTrackInset = 4.0f;
constexpr float kKnobInset = 2.0f;
constexpr float kPlainKnobHeight = 12.0f;

} // namespace

SREQSlider::SREQSlider(const AppKit::Rect& frame, float minValue, float maxValue)
    : View(frame), min_(minValue), max_(std::max(minValue, maxValue)), value_(minValue) {}

void SREQSlider::setFloatValue(float value) {
    value_ = std::clamp(value, min_, max_);
    setNeedsDisplay();
}

void SREQSlider::setSliderEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

void SREQSlider::setBackgroundImage(std::shared_ptr<AppKit::Image> image) {
    background_ = std::move(image);
    setNeedsDisplay();
}

void SREQSlider::setKnobImage(std::shared_ptr<AppKit::Image> image) {
    knob_ = std::move(image);
    setNeedsDisplay();
}

void SREQSlider::setBackgroundKnobImage(std::shared_ptr<AppKit::Image> image) {
    dimmedKnob_ = std::move(image);
    setNeedsDisplay();
}

float SREQSlider::knobHeight() const {
    return knob_ ? knob_->size().height + 2 * kKnobInset : kPlainKnobHeight;
}

AppKit::Rect SREQSlider::knobRect() const {
    AppKit::Size size = bounds().size;
    float travel = std::max(0.0f, size.height - knobHeight());
    float fraction = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f;
    return AppKit::Rect(0, travel * fraction, size.width, knobHeight());
}

std::shared_ptr<AppKit::Image> SREQSlider::knobImageToDraw() const {
    AppKit::Window* window = this->window();
    bool key = window != nullptr && window->isKeyWindow();
    return (!key && dimmedKnob_) ? dimmedKnob_ : knob_;
}

void SREQSlider::drawRect(AppKit::GraphicsContext& context, const AppKit::Rect&) {
    if (background_) {
        context.drawImage(*background_, AppKit::Point{kTrackInset, 0});
    }
    if (auto knob = knobImageToDraw()) {
        AppKit::Rect k = knobRect();
        // Top-left corner 2 points right of and below the knob rectangle's.
        context.drawImage(*knob, AppKit::Point{k.minX() + kKnobInset,
                                               k.maxY() - kKnobInset - knob->size().height});
    }
}

void SREQSlider::track(float y) {
    if (!enabled_) {
        return;
    }
    float travel = bounds().size.height - knobHeight();
    float fraction = travel > 0 ? (y - knobHeight() * 0.5f) / travel : 0.0f;
    float value = min_ + std::clamp(fraction, 0.0f, 1.0f) * (max_ - min_);
    if (value != value_) {
        setFloatValue(value);
        if (action_) {
            action_(*this);
        }
    }
}

void SREQSlider::mouseDown(const AppKit::MouseEvent& event) {
    track(event.location.y);
}

void SREQSlider::mouseDragged(const AppKit::MouseEvent& event) {
    track(event.location.y);
}
