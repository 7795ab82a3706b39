#pragma once
// The boundary of the functions libpulse calls back: an exception must never unwind through its
// C frames. PulseBoundary<&f>::call is f behind a noexcept boundary that stops whatever f
// throws (an allocation that failed, say); the one event is lost and the sound server's loop
// goes on. Every wait on such a callback is bounded, so a lost answer only ends a wait early.

namespace CoreAudio {

template <auto Callback> struct PulseBoundary;

template <typename... Args, void (*Callback)(Args...)> struct PulseBoundary<Callback> {
    static void call(Args... args) noexcept {
        try {
            Callback(args...);
        } catch (...) {
            // Nothing to unwind into: the caller is C.
        }
    }
};

} // namespace CoreAudio
