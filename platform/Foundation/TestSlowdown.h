#pragma once
// A seeded slowdown that proves the tests: with SONAREL_TEST_SLOWDOWN_MS set to a number of
// milliseconds, the main run loop, the timer tasks' thread and the encoder's reads stall that
// long at each pass, so that a test which waits a fixed time instead of for a condition fails
// instead of passing by luck. Unset (as on a user's machine) it costs one load of a flag.
// Any thread.

#include <chrono>
#include <cstdlib>
#include <thread>

namespace Foundation {

inline void testSlowdown() {
    static const long milliseconds = [] {
        const char* text = std::getenv("SONAREL_TEST_SLOWDOWN_MS");
        const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
        return value > 0 && value <= 10000 ? value : 0;
    }();
    if (milliseconds != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Foundation
