#include "SRRepeatingTimer.h"

#include "Foundation/RunLoop.h"

void SRRepeatingTimer::start(double interval, Foundation::ModeSet modes,
                             std::function<void()> action) {
    stop();
    timer_ = Foundation::RunLoop::main().scheduleTimer(
        interval, true, modes, [action = std::move(action)](Foundation::Timer&) { action(); });
}

void SRRepeatingTimer::stop() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}
