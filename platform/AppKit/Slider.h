#pragma once
// A slider over a range of floats (vertical or horizontal), with an action on every change made
// by the user. Values are kept to a thousandth of the range's span. Main thread.

#include "AppKit/View.h"

#include <QSlider>
#include <functional>

namespace AppKit {

class Slider : public View {
public:
    using Action = std::function<void(Slider&)>;

    Slider(const Rect& frame, float minValue, float maxValue, bool vertical);

    float floatValue() const;
    // Clamped to the range.
    void setFloatValue(float value);
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void setAction(Action action) { action_ = std::move(action); }
    QSlider* qtSlider() const { return slider_; }

private:
    static constexpr int kSteps = 1000;
    QSlider* slider_;
    float min_;
    float max_;
    Action action_;
};

} // namespace AppKit
