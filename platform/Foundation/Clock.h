#pragma once
// Where the run loop and Date::now() read the time, and how the run loop waits for its next
// event. Tests replace the process clock with a VirtualClock that they advance themselves.

#include <atomic>
#include <memory>
#include <mutex>

namespace Foundation {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 2001-01-01 00:00:00 UTC. Any thread.
    virtual double now() const = 0;
    // Returns when the time has reached deadline (seconds as now(); +infinity for never) or
    // wakeFd has become readable, whichever comes first. Called by the run loop's thread.
    virtual void waitUntil(double deadline, int wakeFd) = 0;
};

// The wall clock; waiting sleeps in poll().
class SystemClock : public Clock {
public:
    double now() const override;
    void waitUntil(double deadline, int wakeFd) override;
};

// A clock that only moves when told to. Waiting for a finite deadline jumps there at once
// (unless work is already waiting on wakeFd), so a run loop driven by it passes through its
// timers in date order without sleeping; waiting for ever blocks on wakeFd alone.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(double start = 0.0) : now_(start) {}
    double now() const override { return now_.load(); }
    void waitUntil(double deadline, int wakeFd) override;
    void advance(double seconds);
    void set(double seconds) { now_.store(seconds); }

private:
    std::atomic<double> now_;
};

// The clock of the process: what Date::now() and the main run loop read. Any thread.
std::shared_ptr<Clock> processClock();
// The process clock's time, read without taking a reference to the clock. Any thread.
double processClockNow();
// Replaces the process clock (nullptr restores the system clock). Returns the one before.
std::shared_ptr<Clock> setProcessClock(std::shared_ptr<Clock> clock);

} // namespace Foundation
