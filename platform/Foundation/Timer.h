#pragma once
// A one-shot or repeating timer of a run loop. Made with a fire date, added to a loop for a
// set of modes; fires on the loop's thread when its date has come and the loop runs in one of
// its modes. A repeating timer that missed several periods fires once and keeps its phase.
// A timer may fire up to its tolerance after its date, so that the loop serves timers that come
// due close together in one wake-up; a repeating timer's tolerance is a tenth of its interval
// unless set, a one-shot timer's none.
// Main thread (the loop's thread), except invalidate() and isValid(), which any thread may call.

#include "Foundation/Date.h"
#include "Foundation/RunLoopMode.h"

#include <atomic>
#include <functional>
#include <memory>

namespace Foundation {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    // A timer first due at fireDate, then every interval seconds when repeats.
    static std::shared_ptr<Timer> make(Date fireDate, double interval, bool repeats, Block block);

    // Stops the timer for good and drops it from its loop. Idempotent.
    void invalidate();
    // False after invalidate() and after a one-shot timer fired.
    bool isValid() const { return valid_.load(); }

    Date fireDate() const { return fireDate_; }
    // Moves the next firing; a date in the past fires on the loop's next pass.
    void setFireDate(Date date);
    double timeInterval() const { return interval_; }
    double tolerance() const { return tolerance_; }
    // Set before the timer is added to a loop.
    void setTolerance(double seconds) { tolerance_ = seconds > 0 ? seconds : 0.0; }
    bool repeats() const { return repeats_; }

    // Runs the block now, as a firing would (a one-shot timer is then invalid).
    void fire();

private:
    friend class RunLoop;
    Timer(Date fireDate, double interval, bool repeats, Block block);

    Date fireDate_;
    double interval_;
    bool repeats_;
    double tolerance_;
    Block block_;
    std::atomic<bool> valid_{true};
    bool firing_ = false;                 // inside its block; a nested run does not fire it again
    std::atomic<RunLoop*> loop_{nullptr}; // the loop it was added to
    ModeSet modes_;
    const void* target_ = nullptr; // for delayed performs cancelled by target
    std::uint64_t sequence_ = 0;   // order of adding, to break ties of equal dates
};

} // namespace Foundation
