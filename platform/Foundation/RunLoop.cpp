#include "Foundation/RunLoop.h"

#include "Foundation/TestSlowdown.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Foundation {

namespace {

// The calling thread's kernel id. The thread that started the process has the process's id,
// whoever loads this code and on whichever thread.
pid_t currentThreadId() {
    return pid_t(::syscall(SYS_gettid));
}

} // namespace

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : owner_(currentThreadId()), hasClock_(clock != nullptr), clock_(std::move(clock)) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

RunLoop::~RunLoop() {
    {
        // Release threads that still wait for a perform this loop will never serve.
        std::lock_guard lock(mutex_);
        for (auto& perform : performs_) {
            perform->done = true;
        }
        performs_.clear();
        for (auto& timer : timers_) {
            timer->loop_ = nullptr;
        }
    }
    performDone_.notify_all();
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = [] {
        auto* made = new RunLoop();
        made->owner_ = ::getpid();
        return made;
    }();
    return *loop;
}

bool RunLoop::isMainThread() {
    return currentThreadId() == ::getpid();
}

bool RunLoop::ownsThread() const {
    return currentThreadId() == owner_;
}

std::shared_ptr<Clock> RunLoop::clock() const {
    std::lock_guard lock(mutex_);
    return clock_ ? clock_ : processClock();
}

Date RunLoop::now() const {
    // A loop without a clock of its own (every loop of the program) reads the time unlocked.
    if (!hasClock_.load(std::memory_order_acquire)) {
        return Date(processClockNow());
    }
    {
        std::lock_guard lock(mutex_);
        if (clock_) {
            return Date(clock_->now());
        }
    }
    return Date(processClockNow());
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    {
        std::lock_guard lock(mutex_);
        hasClock_.store(clock != nullptr, std::memory_order_release);
        clock_ = std::move(clock);
    }
    wake();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, ModeSet modes) {
    if (!timer || !timer->isValid()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (timer->loop_.load() == this) {
            timer->modes_ = timer->modes_ | modes;
        } else {
            timer->loop_.store(this);
            timer->modes_ = modes;
            timer->sequence_ = nextSequence_++;
            timers_.push_back(timer);
        }
    }
    if (!timer->isValid()) {
        invalidated_.store(true, std::memory_order_release); // invalidated while being added
    }
    wake();
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, ModeSet modes,
                                              Timer::Block block, std::optional<double> tolerance) {
    auto timer =
        Timer::make(now().addingTimeInterval(interval), interval, repeats, std::move(block));
    if (tolerance) {
        timer->setTolerance(*tolerance);
    }
    addTimer(timer, modes);
    return timer;
}

void RunLoop::performAfterDelay(const void* target, double delay, std::function<void()> block,
                                ModeSet modes) {
    auto timer = Timer::make(now().addingTimeInterval(delay), 0, false,
                             [block = std::move(block)](Timer&) { block(); });
    timer->target_ = target;
    addTimer(timer, modes);
}

void RunLoop::cancelPerforms(const void* target) {
    std::vector<std::shared_ptr<Timer>> cancelled;
    {
        std::lock_guard lock(mutex_);
        for (auto& timer : timers_) {
            if (timer->target_ && timer->target_ == target) {
                cancelled.push_back(timer);
            }
        }
    }
    for (auto& timer : cancelled) {
        timer->invalidate();
    }
}

void RunLoop::perform(std::function<void()> block, bool waitUntilDone) {
    if (waitUntilDone && ownsThread()) {
        block();
        return;
    }
    auto item = std::make_shared<Perform>();
    item->block = std::move(block);
    {
        std::lock_guard lock(mutex_);
        performs_.push_back(item);
    }
    wake();
    if (waitUntilDone) {
        std::unique_lock lock(mutex_);
        performDone_.wait(lock, [&] { return item->done; });
    }
}

void RunLoop::wake() {
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        callback = wakeCallback_;
    }
    if (wakeFd_ >= 0) {
        std::uint64_t one = 1;
        ssize_t rc;
        do {
            rc = ::write(wakeFd_, &one, sizeof one);
        } while (rc < 0 && errno == EINTR);
    }
    // Set after the write: whenever the descriptor is readable, the flag is (or is about to
    // be) set, so drainWake() never leaves it readable for good.
    wakeSignalled_.store(true, std::memory_order_release);
    if (callback) {
        callback();
    }
}

void RunLoop::drainWake() {
    // A pass that nobody woke (a timer came due) reads nothing.
    if (wakeFd_ >= 0 && wakeSignalled_.exchange(false, std::memory_order_acquire)) {
        std::uint64_t count;
        while (::read(wakeFd_, &count, sizeof count) > 0) {
        }
    }
}

void RunLoop::setWakeCallback(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    wakeCallback_ = std::move(callback);
}

void RunLoop::timerChanged() {
    wake();
}

void RunLoop::timerInvalidated() {
    invalidated_.store(true, std::memory_order_release);
    wake();
}

RunLoopMode RunLoop::currentMode() const {
    std::lock_guard lock(mutex_);
    return levels_.empty() ? RunLoopMode::Default : levels_.back().mode;
}

void RunLoop::enterMode(RunLoopMode mode) {
    {
        std::lock_guard lock(mutex_);
        levels_.push_back(Level{mode, false, false});
    }
    wake();
}

void RunLoop::leaveMode() {
    {
        std::lock_guard lock(mutex_);
        if (!levels_.empty() && !levels_.back().runs) {
            levels_.pop_back();
        }
    }
    wake();
}

void RunLoop::runDue() {
    drainWake();
    pass(currentMode());
    // What the pass itself changed is in nextFireDate(); only work handed over meanwhile must
    // keep the descriptor signalled.
    drainWake();
    bool pending;
    {
        std::lock_guard lock(mutex_);
        pending = !performs_.empty();
    }
    if (pending) {
        wake();
    }
}

void RunLoop::runPerforms() {
    {
        // Most passes have nothing handed over: they make no batch.
        std::lock_guard lock(mutex_);
        if (performs_.empty()) {
            return;
        }
    }
    std::deque<std::shared_ptr<Perform>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(performs_);
    }
    for (auto& item : batch) {
        item->block();
        {
            std::lock_guard lock(mutex_);
            item->done = true;
        }
        performDone_.notify_all();
    }
}

void RunLoop::sweepInvalidTimers() {
    // Most passes invalidate nothing: they neither lock nor look at the list. A timer that is
    // invalidated meanwhile sets the flag again for the next pass; until then every scan skips it.
    if (!invalidated_.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    std::vector<std::shared_ptr<Timer>> dropped; // released outside the lock
    std::lock_guard lock(mutex_);
    auto keep = std::stable_partition(timers_.begin(), timers_.end(),
                                      [](const auto& timer) { return timer->isValid(); });
    for (auto it = keep; it != timers_.end(); ++it) {
        (*it)->loop_ = nullptr;
        dropped.push_back(std::move(*it));
    }
    timers_.erase(keep, timers_.end());
}

// Under the lock: the timer is now firing, and a repeating one is due again a period on.
void RunLoop::beginFiring(Timer& timer, Date now) {
    if (timer.repeats_) {
        // Once for every missed period, keeping the phase of the original fire date.
        double late = now.timeIntervalSince(timer.fireDate_);
        double periods = std::floor(late / timer.interval_) + 1;
        timer.fireDate_ = timer.fireDate_.addingTimeInterval(periods * timer.interval_);
    }
    timer.firing_ = true;
}

// After beginFiring, unlocked: runs the block.
void RunLoop::finishFiring(const std::shared_ptr<Timer>& timer) {
    if (timer->block_) {
        timer->block_(*timer);
    }
    {
        std::lock_guard lock(mutex_);
        timer->firing_ = false;
    }
    if (!timer->repeats_) {
        timer->invalidate();
    }
}

void RunLoop::fireIfStillDue(const std::shared_ptr<Timer>& timer, Date now) {
    // An earlier block may have invalidated or moved this one, or fired it in a nested run.
    bool stillDue;
    {
        std::lock_guard lock(mutex_);
        stillDue =
            timer->isValid() && !timer->firing_ && timer->loop_ == this && timer->fireDate_ <= now;
        if (stillDue) {
            beginFiring(*timer, now);
        }
    }
    if (stillDue) {
        finishFiring(timer);
    }
}

void RunLoop::fireDueTimers(RunLoopMode mode) {
    Date now = this->now();
    // Most passes fire one timer or none: only more than one makes a list to sort. One alone
    // starts firing under the lock of the scan that found it, as nothing ran in between.
    std::shared_ptr<Timer> first;
    std::vector<std::shared_ptr<Timer>> due;
    {
        std::lock_guard lock(mutex_);
        for (auto& timer : timers_) {
            if (timer->isValid() && !timer->firing_ && timer->modes_.contains(mode) &&
                timer->fireDate_ <= now) {
                if (!first) {
                    first = timer;
                } else {
                    if (due.empty()) {
                        due.push_back(first);
                    }
                    due.push_back(timer);
                }
            }
        }
        if (first && due.empty()) {
            beginFiring(*first, now);
        }
    }
    if (due.empty()) {
        if (first) {
            finishFiring(first);
        }
        return;
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        if (a->fireDate_ != b->fireDate_) {
            return a->fireDate_ < b->fireDate_;
        }
        return a->sequence_ < b->sequence_;
    });
    for (auto& timer : due) {
        fireIfStillDue(timer, now);
    }
}

void RunLoop::pass(RunLoopMode mode) {
    testSlowdown();
    runPerforms();
    fireDueTimers(mode);
    sweepInvalidTimers();
}

Date RunLoop::nextTimerDate(RunLoopMode mode) const {
    Date next = Date::distantFuture();
    for (const auto& timer : timers_) {
        if (timer->isValid() && !timer->firing_ && timer->modes_.contains(mode)) {
            next = std::min(next, timer->fireDate_);
        }
    }
    return next;
}

Date RunLoop::coalescedTimerDate(RunLoopMode mode) const {
    // Called under the lock, which guards the list kept from call to call: asking costs no
    // allocation.
    std::vector<const Timer*>& pending = pending_;
    pending.clear();
    for (const auto& timer : timers_) {
        if (timer->isValid() && !timer->firing_ && timer->modes_.contains(mode)) {
            pending.push_back(timer.get());
        }
    }
    if (pending.empty()) {
        return Date::distantFuture();
    }
    std::sort(pending.begin(), pending.end(),
              [](const Timer* a, const Timer* b) { return a->fireDate_ < b->fireDate_; });
    auto latest = [&](const Timer* timer) {
        return timer->fireDate_.addingTimeInterval(timer->tolerance_);
    };
    // Each timer taken into the pass moves it to its own date, and none may be later than the
    // latest date of any timer taken.
    Date when = pending.front()->fireDate_;
    Date bound = latest(pending.front());
    for (std::size_t i = 1; i < pending.size() && !(bound < pending[i]->fireDate_); ++i) {
        when = pending[i]->fireDate_;
        bound = std::min(bound, latest(pending[i]));
    }
    return when;
}

Date RunLoop::nextFireDate() const {
    std::lock_guard lock(mutex_);
    if (!performs_.empty()) {
        return Date::distantPast();
    }
    RunLoopMode mode = levels_.empty() ? RunLoopMode::Default : levels_.back().mode;
    return nextTimerDate(mode);
}

Date RunLoop::nextCoalescedFireDate() const {
    std::lock_guard lock(mutex_);
    if (!performs_.empty()) {
        return Date::distantPast();
    }
    return coalescedTimerDate(levels_.empty() ? RunLoopMode::Default : levels_.back().mode);
}

bool RunLoop::runMode(RunLoopMode mode, Date until) {
    std::size_t depth;
    {
        std::lock_guard lock(mutex_);
        levels_.push_back(Level{mode, false, true});
        depth = levels_.size();
    }
    auto stopped = [&] {
        std::lock_guard lock(mutex_);
        return levels_.size() >= depth && levels_[depth - 1].stopped;
    };
    bool wasStopped = false;
    for (;;) {
        drainWake();
        pass(mode);
        if ((wasStopped = stopped())) {
            break;
        }
        auto clock = this->clock();
        if (Date(clock->now()) >= until) {
            break;
        }
        Date deadline;
        {
            std::lock_guard lock(mutex_);
            deadline =
                performs_.empty() ? std::min(until, nextTimerDate(mode)) : Date::distantPast();
        }
        if (deadline > Date(clock->now())) {
            clock->waitUntil(deadline.timeIntervalSinceReferenceDate(), wakeFd_);
        }
    }
    {
        std::lock_guard lock(mutex_);
        levels_.resize(depth - 1);
    }
    return wasStopped;
}

void RunLoop::run() {
    while (!runMode(RunLoopMode::Default, Date::distantFuture())) {
    }
}

void RunLoop::serveHandedOver(Date until, const std::function<bool()>& done) {
    for (;;) {
        const bool last = done();
        drainWake();
        runPerforms();
        if (last || now() >= until) {
            return;
        }
        clock()->waitUntil(until.timeIntervalSinceReferenceDate(), wakeFd_);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
            if (it->runs) {
                it->stopped = true;
                break;
            }
        }
    }
    wake();
}

void performOnMainThread(std::function<void()> block, bool waitUntilDone) {
    RunLoop::main().perform(std::move(block), waitUntilDone);
}

} // namespace Foundation
