#include "SRRepeatingTimer.h"

#include "Foundation/RunLoop.h"

void SRRepeatingTimer::start(double interval, Foundation::ModeSet modes,
                             std::function<void()> action) {
    schedule(interval, modes, std::move(action), false);
}

void SRRepeatingTimer::startRefresh(double interval, Foundation::ModeSet modes,
                                    std::function<void()> action) {
    schedule(interval, modes, std::move(action), true);
}

void SRRepeatingTimer::schedule(double interval, Foundation::ModeSet modes,
                                std::function<void()> action, bool refresh) {
    stop();
    // A refresh may wait a whole interval.
    timer_ = Foundation::RunLoop::main().scheduleTimer(
        interval, true, modes, [action = std::move(action)](Foundation::Timer&) { action(); },
        refresh ? std::optional<double>(interval) : std::nullopt);
}

void SRRepeatingTimer::stop() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}
