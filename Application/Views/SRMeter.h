#pragma once
// An LED level meter drawn from images: a row of LEDs lit up to the level, the top LEDs red, a
// dimmed band below a low mark, and a peak LED that fades out on a 0.15 s timer (common modes,
// so it keeps fading under modal panels). The logic is SRLedMeterModel's. Main thread.

#include "AppKit/View.h"
#include "SRLedMeterModel.h"
#include "SRRepeatingTimer.h"

#include <memory>

class SRMeter : public AppKit::View {
public:
    static constexpr double kDropInterval = 0.15;

    explicit SRMeter(const AppKit::Rect& frame);
    // Loads the LED images and sizes them to three quarters of an LED's slot.
    void awakeFromNib();

    SRLedMeterModel& model() { return model_; }
    void setLevel(float level);
    void setMeterEnabled(bool enabled);
    void setMeterVisible(bool visible);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isRunning(); }

    void drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) override;

private:
    std::shared_ptr<AppKit::Image> load(const char* name) const;

    SRLedMeterModel model_;
    SRRepeatingTimer timer_;
    bool enabled_ = true;
    bool visible_ = true;
    std::shared_ptr<AppKit::Image> lit_, dim_, belowDim_, redLit_, redDim_;
};
