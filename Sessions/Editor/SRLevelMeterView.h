#pragma once
// A level meter as the session editor drives it: the application's LED meter implements it.
// Main thread.

class SRLevelMeterView {
public:
    virtual ~SRLevelMeterView() = default;
    virtual void setRange(float low, float high) = 0;
    virtual void setLevel(float level) = 0;
    // The silence-trim mark.
    virtual void setLowLevelMark(float level) = 0;
    // The meter's own peak-marker animation (its 0.15 s timer) while the meters run.
    virtual void startAnimation() = 0;
    virtual void stopAnimation() = 0;
    virtual void setNeedsDisplay() = 0;
};
