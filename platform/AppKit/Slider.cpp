#include "AppKit/Slider.h"

#include <algorithm>
#include <cmath>

namespace AppKit {

Slider::Slider(const Rect& frame, float minValue, float maxValue, bool vertical)
    : View(frame), slider_(new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, this)),
      min_(minValue), max_(std::max(maxValue, minValue)) {
    slider_->setRange(0, kSteps);
    slider_->setGeometry(rect());
    // Changes made in code block the signal, so only the user's moves reach the action.
    QObject::connect(slider_, &QSlider::valueChanged, slider_, [this](int) {
        if (action_) {
            Action action = action_;
            action(*this);
        }
    });
}

float Slider::floatValue() const {
    return min_ + (max_ - min_) * float(slider_->value()) / float(kSteps);
}

void Slider::setFloatValue(float value) {
    float span = max_ - min_;
    float clamped = std::clamp(value, min_, max_);
    int position = span > 0 ? int(std::lround((clamped - min_) / span * kSteps)) : 0;
    QSignalBlocker block(slider_);
    slider_->setValue(position);
}

} // namespace AppKit
