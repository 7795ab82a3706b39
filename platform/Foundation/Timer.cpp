#include "Foundation/Timer.h"

#include "Foundation/RunLoop.h"

namespace Foundation {

namespace {
// The shortest period of a repeating timer, so a zero interval cannot spin the loop.
constexpr double kMinimumInterval = 0.0001;
constexpr double kToleranceOfInterval = 0.1;
} // namespace

Timer::Timer(Date fireDate, double interval, bool repeats, Block block)
    : fireDate_(fireDate),
      interval_(repeats && interval < kMinimumInterval ? kMinimumInterval : interval),
      repeats_(repeats), tolerance_(repeats ? interval_ * kToleranceOfInterval : 0.0),
      block_(std::move(block)) {}

std::shared_ptr<Timer> Timer::make(Date fireDate, double interval, bool repeats, Block block) {
    return std::shared_ptr<Timer>(new Timer(fireDate, interval, repeats, std::move(block)));
}

void Timer::invalidate() {
    // The loop is read after the flag: a loop that adds the timer meanwhile either is seen
    // here or sees the timer invalid once it holds it (RunLoop::addTimer), so it is swept.
    if (valid_.exchange(false)) {
        if (RunLoop* loop = loop_.load()) {
            loop->timerInvalidated();
        }
    }
}

void Timer::setFireDate(Date date) {
    if (RunLoop* loop = loop_.load()) {
        {
            std::lock_guard lock(loop->mutex_);
            fireDate_ = date;
        }
        loop->timerChanged();
    } else {
        fireDate_ = date;
    }
}

void Timer::fire() {
    if (!isValid()) {
        return;
    }
    auto keep = shared_from_this();
    if (block_) {
        block_(*this);
    }
    if (!repeats_) {
        invalidate();
    }
}

} // namespace Foundation
