#pragma once
// The run loop: timers in modes, delayed performs, work handed over from other threads, and a
// stack of modes for nested runs. One loop belongs to one thread (RunLoop::main() to the main
// thread); its functions are called on that thread unless a line says otherwise.
//
// The loop can run itself (runMode, run) or be hosted by another event loop, which asks
// nextFireDate(), watches wakeUpDescriptor() or the wake callback, and calls runDue().

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/RunLoopMode.h"
#include "Foundation/Timer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace Foundation {

class RunLoop {
public:
    // A loop for the calling thread. Without a clock it follows the process clock (Clock.h).
    explicit RunLoop(std::shared_ptr<Clock> clock = nullptr);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The main thread's loop (the thread that started the process). Any thread.
    static RunLoop& main();
    // Whether the caller runs on the thread that started the process. Any thread.
    static bool isMainThread();

    // Whether the caller runs on the loop's own thread. Any thread.
    bool ownsThread() const;

    // The loop's clock and its time. Any thread.
    std::shared_ptr<Clock> clock() const;
    Date now() const;
    // Replaces the clock (nullptr: follow the process clock again).
    void setClock(std::shared_ptr<Clock> clock);

    // Adds a timer for the given modes (adding it again adds modes). An invalid timer is ignored.
    void addTimer(const std::shared_ptr<Timer>& timer, ModeSet modes);
    // A timer due interval seconds from now, added for the given modes; a tolerance given
    // replaces the timer's usual one (see Timer).
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, ModeSet modes,
                                         Timer::Block block,
                                         std::optional<double> tolerance = std::nullopt);

    // Runs block after delay seconds in one of the modes, unless cancelled by target first.
    void performAfterDelay(const void* target, double delay, std::function<void()> block,
                           ModeSet modes = RunLoopMode::Default);
    void cancelPerforms(const void* target);

    // Hands block to the loop's thread; served at the next pass in every mode, also inside
    // nested runs, in the order handed over. With wait, returns once the block has run; on the
    // loop's own thread a waiting perform runs at once. A waiting caller blocks until the loop
    // serves it, so it must not hold anything the loop's thread is waiting for. Any thread.
    void perform(std::function<void()> block, bool waitUntilDone);

    // Runs in mode until the date has come or stop() is called; at least one pass. Returns
    // true when stopped, false when the date came. Nests: a block may run the loop again.
    bool runMode(RunLoopMode mode, Date until);
    // Runs in the default mode until stopped.
    void run();
    // Serves only work handed over from other threads, no timer: for a thread whose run has
    // ended and that lets the last of that work arrive. Returns once done() held before a batch
    // was served (what was handed over before it held has run), or when the date has come.
    void serveHandedOver(Date until, const std::function<bool()>& done);
    // Makes the innermost runMode return. Any thread.
    void stop();

    // The mode of the innermost run (or entered mode); Default when nothing runs.
    RunLoopMode currentMode() const;

    // For a hosting event loop: enter and leave a mode without running the loop (a modal
    // dialog or menu tracking of the host), and serve what is due in the current mode.
    void enterMode(RunLoopMode mode);
    void leaveMode();
    // After it, ask nextFireDate() again: the pass may have added or moved timers.
    void runDue();
    // When the next pass has work in the current mode: distantPast when handed-over work
    // waits, distantFuture when nothing is scheduled. Any thread.
    Date nextFireDate() const;
    // The same, for a host that sleeps until then, with timers that come due a little after
    // the next one served in the same pass: a repeating timer may fire up to a tenth of its
    // interval late (its later fire dates keep their phase), so that timers of nearby dates
    // wake the thread once. Any thread.
    Date nextCoalescedFireDate() const;
    // Readable when work was handed over or timers changed; runDue() clears it.
    int wakeUpDescriptor() const { return wakeFd_; }
    // Called (on any thread) whenever the descriptor is signalled.
    void setWakeCallback(std::function<void()> callback);

private:
    struct Perform {
        std::function<void()> block;
        bool done = false;
    };
    struct Level {
        RunLoopMode mode;
        bool stopped = false;
        bool runs = false; // a runMode level, not an entered mode
    };

    void wake();
    void drainWake();
    void pass(RunLoopMode mode);
    void runPerforms();
    void fireDueTimers(RunLoopMode mode);
    void beginFiring(Timer& timer, Date now);
    void finishFiring(const std::shared_ptr<Timer>& timer);
    void fireIfStillDue(const std::shared_ptr<Timer>& timer, Date now);
    void timerChanged();
    void timerInvalidated();
    void sweepInvalidTimers();
    Date nextTimerDate(RunLoopMode mode) const;
    Date coalescedTimerDate(RunLoopMode mode) const;

    friend class Timer;

    pid_t owner_; // kernel id of the loop's thread
    int wakeFd_ = -1;
    std::atomic<bool> wakeSignalled_{false}; // wake() wrote to the descriptor since the drain
    std::atomic<bool> hasClock_{false};      // a clock of its own, not the process clock
    std::atomic<bool> invalidated_{false};   // a timer was invalidated since the last sweep

    mutable std::mutex mutex_;
    std::shared_ptr<Clock> clock_;
    std::function<void()> wakeCallback_;
    std::vector<std::shared_ptr<Timer>> timers_;
    mutable std::vector<const Timer*> pending_; // coalescedTimerDate's list, kept between calls
    std::uint64_t nextSequence_ = 0;
    std::deque<std::shared_ptr<Perform>> performs_;
    std::condition_variable performDone_;
    std::vector<Level> levels_;
};

// RunLoop::main().perform(block, waitUntilDone). Any thread.
void performOnMainThread(std::function<void()> block, bool waitUntilDone);

} // namespace Foundation
