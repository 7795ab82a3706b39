#pragma once
// The controller window's small level meter: a row (direction 0) or stack (direction 2) of flat
// tick lines, as many lit as the level reaches on a linear scale, all red when the level is
// over the top. It redraws only when its level, visibility or enabled state changes, and a new
// level only when it lights other ticks. Main thread.

#include "AppKit/View.h"

#include <vector>

// What a line meter draws: each tick's rectangle and colour, lit ticks first.
struct SRLineMeterTick {
    AppKit::Rect rect;
    AppKit::Color color;
};

class SRLineMeter : public AppKit::View {
public:
    static constexpr unsigned kHorizontal = 0;
    static constexpr unsigned kVertical = 2;

    explicit SRLineMeter(const AppKit::Rect& frame);
    // As loaded from the window's layout: a vertical stack, black on light grey, level 0.
    void awakeFromNib();

    void setMinValue(float value) { minValue_ = value; }
    void setMaxValue(float value) { maxValue_ = value; }
    void setLevel(float level);
    float level() const { return value_; }
    void setMeterEnabled(bool enabled);
    void setMeterVisible(bool visible);
    bool meterVisible() const { return visible_; }
    void setDirection(unsigned direction) { direction_ = direction; }
    void setNumTicks(unsigned count) { numTicks_ = count; }
    void setColor(AppKit::Color color) { lineColor_ = color; }
    void setOffColor(AppKit::Color color) { offLineColor_ = color; }
    void setDisabledColor(AppKit::Color color) { disabledLineColor_ = color; }

    // The ticks for the view's size (none while hidden).
    std::vector<SRLineMeterTick> ticks() const;
    void drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) override;

private:
    // How many ticks a level lights, and whether it is over the top of the scale.
    struct Lit {
        unsigned count;
        bool over;
        bool operator==(const Lit&) const = default;
    };
    Lit litTicks(float value) const;

    float minValue_ = 0.0f;
    float maxValue_ = 0.7f;
    float value_ = 0.0f;
    unsigned numTicks_ = 6;
    unsigned direction_ = kHorizontal;
    bool enabled_ = true;
    bool visible_ = true;
    AppKit::Color disabledLineColor_{0.5f, 0.5f, 0.5f, 1};
    AppKit::Color lineColor_ = AppKit::Color::black();
    AppKit::Color offLineColor_{0.667f, 0.667f, 0.667f, 1};
};
