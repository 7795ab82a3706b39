#pragma once
// The controller window's recording dot: dark red in every other second while blinking, on a
// 1 s timer of the default run-loop mode alone (so it rests while a menu is tracked or a modal
// panel runs). Its oval is the view's bounds at creation. Main thread.

#include "AppKit/View.h"
#include "SRRepeatingTimer.h"

class SRDot : public AppKit::View {
public:
    static constexpr double kBlinkInterval = 1.0;

    explicit SRDot(const AppKit::Rect& frame);

    // Enables the dot in its dark half and starts blinking; nothing while it blinks already.
    void startAnimation();
    // Stops blinking; the dot disappears at once.
    void stopAnimation();
    void toggleVisible() { setDotVisible(!visible_); }
    void setDotVisible(bool visible);
    void setDotEnabled(bool enabled);
    bool dotVisible() const { return visible_; }
    bool dotEnabled() const { return enabled_; }
    bool isBlinking() const { return timer_.isRunning(); }

    void drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) override;

private:
    AppKit::Rect path_;
    bool visible_ = false;
    bool enabled_ = false;
    SRRepeatingTimer timer_;
};
