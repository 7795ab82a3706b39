#pragma once
// A limit on a wait for the sound server: the waiter holds a threaded main loop's lock and
// sleeps in the loop's wait until its condition holds or a timer of the loop says the limit
// has passed, so that a server that accepts a connection and never answers costs a caller only
// the limit. Made, waited on and destroyed with the loop's lock held, never on its thread.

#include <pulse/pulseaudio.h>

namespace CoreAudio {

class PulseDeadline {
public:
    // context: any context of the loop (its clock arms the timer).
    PulseDeadline(pa_threaded_mainloop* loop, pa_context* context, pa_usec_t limit)
        : mLoop(loop), mEvent(pa_context_rttime_new(context, pa_rtclock_now() + limit,
                                                    &PulseDeadline::fired, this)),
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

} // namespace CoreAudio
