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

    // Fires every interval, within the run loop's usual tolerance (animations keep their pace).
    void start(double interval, Foundation::ModeSet modes, std::function<void()> action);
    // A refresh of what a view shows, which may come up to one interval late: it then fires in
    // the wake-up of another timer of the loop (the library's idle timer comes every 0.1 s), and
    // the refreshes of a window cost one wake-up between them, not one each.
    void startRefresh(double interval, Foundation::ModeSet modes, std::function<void()> action);
    void stop();
    bool isRunning() const { return timer_ && timer_->isValid(); }
    double interval() const { return timer_ ? timer_->timeInterval() : 0.0; }

private:
    void schedule(double interval, Foundation::ModeSet modes, std::function<void()> action,
                  bool refresh);

    std::shared_ptr<Foundation::Timer> timer_;
};
