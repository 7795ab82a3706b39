#pragma once
// Hosts the event-loop timers of the Carbon stand-in on a run loop (the main one), in the
// common modes, so they keep firing under modal panels and menu tracking. Main thread.

#include "Carbon/EventLoopTimer.h"
#include "Foundation/RunLoop.h"

#include <memory>
#include <unordered_map>

namespace Carbon {

class RunLoopTimerHost : public EventLoopTimerHost {
public:
    explicit RunLoopTimerHost(Foundation::RunLoop& loop = Foundation::RunLoop::main());
    // Invalidates every timer it still holds.
    ~RunLoopTimerHost() override;

    // firstFireSeconds from now, then every periodSeconds (0: once). A negative first fire
    // (kEventDurationForever) arms nothing until rescheduled.
    std::uint64_t addTimer(double firstFireSeconds, double periodSeconds,
                           std::function<void()> fire) override;
    void removeTimer(std::uint64_t id) override;
    // The next firing nextFireSeconds from now; negative: not until rescheduled again. A
    // one-shot timer that has fired can be armed again this way.
    void rescheduleTimer(std::uint64_t id, double nextFireSeconds) override;

private:
    struct Slot {
        double period;
        std::shared_ptr<std::function<void()>> fire;
        std::shared_ptr<Foundation::Timer> timer;
    };
    void arm(Slot& slot, double fromNowSeconds);

    Foundation::RunLoop& loop_;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, Slot> slots_;
};

} // namespace Carbon
