#include "SRStatusIndicator.h"

#include "Foundation/Date.h"
#include "Foundation/RunLoop.h"

#include "SRModalClicks.h"
#include <cmath>

#include <algorithm>

SRStatusIndicator::SRStatusIndicator(const AppKit::Rect& frame)
    : View(frame), cycle_(*this, frame.size) {}

SRStatusIndicator::~SRStatusIndicator() {
    // A pending wake-up must not reach a view that is gone.
    endWakeUp();
}

void SRStatusIndicator::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    cycle_.setBounds(bounds().size);
}

void SRStatusIndicator::startTimer() {
    endWakeUp();
    timer_.start(SRStatusCycle::kStepInterval, Foundation::kCommonModes,
                 [this] { cycle_.animate(); });
}

void SRStatusIndicator::stopTimer() {
    endWakeUp();
    timer_.stop();
}

void SRStatusIndicator::endWakeUp() {
    resting_ = false;
    if (wakeUp_) {
        wakeUp_->invalidate();
        wakeUp_.reset();
    }
}

void SRStatusIndicator::rest(double seconds) {
    if (seconds <= 0) {
        // The cycle changed during a rest: the steps go on.
        if (resting_) {
            startTimer();
        }
        return;
    }
    if (!timer_.isRunning()) {
        return;
    }
    timer_.stop();
    resting_ = true;
    if (std::isfinite(seconds)) {
        wakeUp_ = Foundation::RunLoop::main().scheduleTimer(
            seconds, false, Foundation::kCommonModes, [this](Foundation::Timer&) {
                wakeUp_.reset();
                cycle_.wake();
                startTimer();
            });
    }
}

double SRStatusIndicator::now() const {
    return Foundation::Date::now().timeIntervalSinceReferenceDate();
}

void SRStatusIndicator::setImage(std::shared_ptr<AppKit::Image> image, AppKit::Point position) {
    image_ = std::move(image);
    imagePos_ = position;
}

std::shared_ptr<SRTextAttributes> SRStatusIndicator::defaultAttributes() {
    auto attributes = std::make_shared<SRTextAttributes>();
    attributes->font = AppKit::Font::named("Lucida Grande", 10, false);
    attributes->color = AppKit::Color{0.075f, 0.075f, 0.075f, 0.3f};
    return attributes;
}

// The cycle rests a line with its bottom on its baseline, one point below the view; drawn there,
// a line of this platform's fonts sits on the bottom edge of the well and loses its descenders.
// Every line is drawn lifted so that a resting line is centred in the view; lines in motion keep
// their distance, so a line still leaves at the top as the next one arrives from below.
float SRStatusIndicator::restingLift(float lineHeight) const {
    return std::max(0.0f, (float(height()) - lineHeight) * 0.5f - SRStatusCycle::kBaseline);
}

void SRStatusIndicator::drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) {
    if (cycle_.mode() == SRStatusCycle::kModeProgressBar) {
        AppKit::Rect frame = cycle_.progressFrame();
        AppKit::Rect bar = frame;
        bar.size.width *= cycle_.progress();
        context.strokeRect(frame, AppKit::Color::black());
        if (!bar.isEmpty()) {
            context.fillRect(bar, AppKit::Color::black());
        }
    } else {
        for (const SRStatusCycle::Line& line : cycle_.linesToDraw(dirty.maxX())) {
            AppKit::Size size = line.message->size();
            AppKit::Rect into(line.position.x, line.position.y + restingLift(size.height),
                              size.width + 1, size.height);
            context.drawText(line.message->attributedString(), into);
        }
    }
    if (image_) {
        context.drawImage(*image_, imagePos_);
    }
}

AppKit::View* SRStatusIndicator::hitTest(AppKit::Point inSuperview) {
    return swallowClickWhileModal() ? nullptr : View::hitTest(inSuperview);
}
