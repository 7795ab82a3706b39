#pragma once
// The small LCD-like strip of the controller window that shows the recorder's status: the
// view of an SRStatusCycle, whose 0.07 s step timer runs on the main run loop in the common
// modes (so the display keeps moving under modal panels and menu tracking). While the steps
// would change nothing (a message at rest, a still display) the timer is held and one wake-up
// ends the rest. Clicks while a modal window runs only bring the application to the front.
// Main thread.

#include "AppKit/View.h"
#include "SRRepeatingTimer.h"
#include "SRStatusCycle.h"

#include <memory>

class SRStatusIndicator : public AppKit::View, private SRStatusCycleHost {
public:
    explicit SRStatusIndicator(const AppKit::Rect& frame);
    ~SRStatusIndicator() override;

    SRStatusCycle& cycle() { return cycle_; }
    const SRStatusCycle& cycle() const { return cycle_; }
    // The step timer runs, or is held for a rest of the cycle.
    bool timerRunning() const { return timer_.isRunning() || resting_; }
    // The timer is held for a rest of the cycle.
    bool resting() const { return resting_; }

    // An image drawn over the texts from the next redraw on.
    void setImage(std::shared_ptr<AppKit::Image> image, AppKit::Point position);
    void forceUpdate() { setNeedsDisplay(); }

    // Lucida Grande of 10 points (the system font when it is missing), near-black at 0.3.
    static std::shared_ptr<SRTextAttributes> defaultAttributes();

    void drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) override;
    AppKit::View* hitTest(AppKit::Point inSuperview) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // How far a line of that height is drawn above where the cycle puts it.
    float restingLift(float lineHeight) const;
    void startTimer() override;
    void stopTimer() override;
    void redraw() override { setNeedsDisplay(); }
    double now() const override;
    void rest(double seconds) override;
    void endWakeUp();

    SRStatusCycle cycle_;
    SRRepeatingTimer timer_;
    std::shared_ptr<Foundation::Timer> wakeUp_;
    bool resting_ = false;
    std::shared_ptr<AppKit::Image> image_;
    AppKit::Point imagePos_;
};
