#pragma once
// The equalizer window's band slider, drawn from images: a vertical track image on the view's
// bottom edge 4 points in from its left, and a knob image whose top-left corner sits 2 points
// right of and below the knob rectangle's; the knob shows its dimmed image while the slider's
// window is not the key window. Dragging or clicking moves the value and sends the action.
// Main thread.

#include "AppKit/View.h"

#include <functional>
#include <memory>

class SREQSlider : public AppKit::View {
public:
    using Action = std::function<void(SREQSlider&)>;

    SREQSlider(const AppKit::Rect& frame, float minValue, float maxValue);

    float floatValue() const { return value_; }
    // Clamped to the range; redraws, sends no action.
    void setFloatValue(float value);
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void setAction(Action action) { action_ = std::move(action); }
    void setSliderEnabled(bool enabled);

    void setBackgroundImage(std::shared_ptr<AppKit::Image> image);
    void setKnobImage(std::shared_ptr<AppKit::Image> image);
    void setBackgroundKnobImage(std::shared_ptr<AppKit::Image> image);

    // The knob's rectangle for the value now.
    AppKit::Rect knobRect() const;
    // The knob image drawn now: the dimmed one (when set) unless the window is key.
    std::shared_ptr<AppKit::Image> knobImageToDraw() const;

    void drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) override;
    void mouseDown(const AppKit::MouseEvent& event) override;
    void mouseDragged(const AppKit::MouseEvent& event) override;

private:
    float knobHeight() const;
    void track(float y);

    float min_;
    float max_;
    float value_;
    bool enabled_ = true;
    Action action_;
    std::shared_ptr<AppKit::Image> background_;
    std::shared_ptr<AppKit::Image> knob_;
    std::shared_ptr<AppKit::Image> dimmedKnob_;
};
