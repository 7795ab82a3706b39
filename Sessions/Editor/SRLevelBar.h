#pragma once
// A plain level bar for the editor's meters when the application lends no meter of its own:
// the level as a filled bar over the meter's range, and the silence-trim mark as a line.
// Main thread.

#include "SRLevelMeterView.h"

#include <QWidget>

class SRLevelBar : public QWidget, public SRLevelMeterView {
public:
    explicit SRLevelBar(QWidget* parent = nullptr);

    void setRange(float low, float high) override;
    void setLevel(float level) override;
    void setLowLevelMark(float level) override;
    void startAnimation() override { mAnimating = true; }
    void stopAnimation() override { mAnimating = false; }
    void setNeedsDisplay() override { update(); }

    float level() const { return mLevel; }
    float lowLevelMark() const { return mMark; }
    bool isAnimating() const { return mAnimating; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where a value of the range falls across the bar's width.
    int xFor(float value) const;

    float mLow = 0.0f;
    float mHigh = 1.0f;
    float mLevel = 0.0f;
    float mMark = 0.0f;
    bool mAnimating = false;
};
