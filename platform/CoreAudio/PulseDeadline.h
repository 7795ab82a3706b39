#pragma once
// A limit on a wait for the sound server: the waiter holds a threaded main loop's lock and
// sleeps in the loop's wait until its condition holds or a timer of the loop says the limit
// has passed, so that a server that accepts a connection and never answers costs a caller only
// the limit. Made, waited on and destroyed with the loop's lock held, never on its thread.
// Also the pauses between attempts to connect again to a server that went away.

#include "CoreAudio/PulseCallback.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace CoreAudio {

class PulseDeadline {
public:
    // context: any context of the loop (its clock arms the timer).
    PulseDeadline(pa_threaded_mainloop* loop, pa_context* context, pa_usec_t limit)
        : mLoop(loop),
          mEvent(pa_context_rttime_new(context, pa_rtclock_now() + limit,
                                       PulseBoundary<&PulseDeadline::fired>::call, this)),
          mPassed(mEvent == nullptr) {}
    ~PulseDeadline() {
        if (mEvent)
            pa_threaded_mainloop_get_api(mLoop)->time_free(mEvent);
    }
    PulseDeadline(const PulseDeadline&) = delete;
    PulseDeadline& operator=(const PulseDeadline&) = delete;

    bool passed() const { return mPassed; }

private:
    static void fired(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto* deadline = static_cast<PulseDeadline*>(self);
        deadline->mPassed = true;
        pa_threaded_mainloop_signal(deadline->mLoop, 0);
    }

    pa_threaded_mainloop* mLoop;
    pa_time_event* mEvent;
    bool mPassed; // written on the loop's thread, read by the waiter, both under the lock
};

// Waits until done() holds, the limit passes or stop() holds; answers done(). Callbacks that
// change what done() reads signal the loop.
template <class Done, class Stop>
bool PulseWaitUntil(pa_threaded_mainloop* loop, pa_context* context, pa_usec_t limit, Done done,
                    Stop stop) {
    PulseDeadline deadline(loop, context, limit);
    while (!done() && !deadline.passed() && !stop())
        pa_threaded_mainloop_wait(loop);
    return done();
}

template <class Done>
bool PulseWaitUntil(pa_threaded_mainloop* loop, pa_context* context, pa_usec_t limit, Done done) {
    return PulseWaitUntil(loop, context, limit, done, [] { return false; });
}

// Waits until the context is ready or has failed, the limit passes or stop() holds; whether it
// is ready.
template <class Stop>
bool PulseWaitContextReady(pa_threaded_mainloop* loop, pa_context* context, pa_usec_t limit,
                           Stop stop) {
    return PulseWaitUntil(
        loop, context, limit,
        [context] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        stop);
}

// Waits for an operation until it ends, the limit passes or stop() holds, cancels it when it is
// still unanswered, and lets it go; whether it ended with its answer (not cancelled).
template <class Stop>
bool PulseWaitOperation(pa_threaded_mainloop* loop, pa_context* context, pa_usec_t limit,
                        pa_operation* op, Stop stop) {
    if (!op)
        return false;
    if (!PulseWaitUntil(
            loop, context, limit,
            [op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, stop))
        pa_operation_cancel(op);
    const bool answered = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return answered;
}

// The pause before each attempt to connect again doubles from the first to the longest; after
// the last attempt there is none.
class PulseRetryPauses {
public:
    static constexpr pa_usec_t kFirst = 100 * PA_USEC_PER_MSEC;
    static constexpr pa_usec_t kLongest = 5 * PA_USEC_PER_SEC;
    static constexpr int kAttempts = 60;

    // The pause before the next attempt, or PA_USEC_INVALID when none is left.
    pa_usec_t next() {
        if (mAttempt >= kAttempts)
            return PA_USEC_INVALID;
        ++mAttempt;
        const pa_usec_t pause = mPause;
        mPause = std::min(2 * mPause, kLongest);
        return pause;
    }
    void reset() { *this = PulseRetryPauses(); }

private:
    int mAttempt = 0;
    pa_usec_t mPause = kFirst;
};

} // namespace CoreAudio
