#include "SRDot.h"

SRDot::SRDot(const AppKit::Rect& frame) : View(frame), path_(bounds()) {}

void SRDot::startAnimation() {
    if (timer_.isRunning()) {
        return;
    }
    // Always from the dark half, also after a stop in the lit half.
    visible_ = false;
    setDotEnabled(true);
    timer_.startRefresh(kBlinkInterval, Foundation::RunLoopMode::Default, [this] { toggleVisible(); });
}

void SRDot::stopAnimation() {
    if (!timer_.isRunning()) {
        return;
    }
    timer_.stop();
    setDotEnabled(false);
}

void SRDot::setDotVisible(bool visible) {
    visible_ = visible;
    setNeedsDisplay();
}

void SRDot::setDotEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

void SRDot::drawRect(AppKit::GraphicsContext& context, const AppKit::Rect&) {
    if (visible_ && enabled_) {
        context.fillOval(path_, AppKit::Color{0.25f, 0, 0, 1});
    } else {
        context.clearRect(bounds());
    }
}
