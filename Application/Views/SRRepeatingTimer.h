#pragma once
// One repeating timer of the main run loop, held by a view: starting it again replaces the one
// before; it stops when stopped or destroyed. Main thread.

#include "Foundation/RunLoopMode.h"
#include "Foundation/Timer.h"

#include <functional>
#include <memory>

class SRRepeatingTimer {
public:
    SRRepeatingTimer() = default;
    ~SRRepeatingTimer() { stop(); }
    SRRepeatingTimer(const SRRepeatingTimer&) = delete;
    SRRepeatingTimer& operator=(const SRRepeatingTimer&) = delete;

    void start(double interval, Foundation::ModeSet modes, std::function<void()> action);
    void stop();
    bool isRunning() const { return timer_ && timer_->isValid(); }
    double interval() const { return timer_ ? timer_->timeInterval() : 0.0; }

private:
    std::shared_ptr<Foundation::Timer> timer_;
};
