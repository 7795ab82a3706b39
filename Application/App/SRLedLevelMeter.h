#pragma once
// The application's LED meter as the session editor drives it: the editor's gain meters are
// LED rows with the silence-trim level as their low mark. Main thread.

#include "Sessions/Editor/SRLevelMeterView.h"
#include "Application/Views/SRMeter.h"

class SRLedLevelMeter final : public SRMeter, public SRLevelMeterView {
public:
    // Loads the LED images at the meter's fixed size.
    SRLedLevelMeter();

    void setRange(float low, float high) override;
    void setLevel(float level) override { SRMeter::setLevel(level); }
    void setLowLevelMark(float level) override { model().setLowLevel(level); }
    void startAnimation() override { SRMeter::startAnimation(); }
    void stopAnimation() override { SRMeter::stopAnimation(); }
    void setNeedsDisplay() override { SRMeter::setNeedsDisplay(); }
};
