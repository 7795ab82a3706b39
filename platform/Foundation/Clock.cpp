#include "Foundation/Clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <poll.h>

namespace Foundation {

namespace {

constexpr double kUnixToReference = 978307200.0;

// Polls fd for input for at most timeoutMs (-1: no limit); returns whether it is readable.
bool pollReadable(int fd, int timeoutMs) {
    if (fd < 0) {
        if (timeoutMs != 0) {
            ::poll(nullptr, 0, timeoutMs);
        }
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

double systemNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) - kUnixToReference + double(ts.tv_nsec) * 1e-9;
}

std::mutex gClockMutex;
// Until a clock replaces it the process reads the system's: then asking the time takes no lock
// and touches no clock object, which counts in every wake-up of an idle program.
std::atomic<bool> gSystemClockOnly{true};
std::shared_ptr<Clock>& clockSlot() {
    static std::shared_ptr<Clock> slot = std::make_shared<SystemClock>();
    return slot;
}

} // namespace

double SystemClock::now() const {
    return systemNow();
}

void SystemClock::waitUntil(double deadline, int wakeFd) {
    double left = deadline - now();
    if (left <= 0) {
        return;
    }
    int timeoutMs = -1;
    if (std::isfinite(left)) {
        // Round up so that the deadline has passed when poll() returns.
        double ms = std::ceil(left * 1000.0);
        timeoutMs = ms > 86400000.0 ? 86400000 : int(ms);
    }
    pollReadable(wakeFd, timeoutMs);
}

void VirtualClock::waitUntil(double deadline, int wakeFd) {
    if (!std::isfinite(deadline)) {
        pollReadable(wakeFd, -1);
        return;
    }
    if (pollReadable(wakeFd, 0)) {
        return;
    }
    if (deadline > now_.load()) {
        now_.store(deadline);
    }
}

void VirtualClock::advance(double seconds) {
    double current = now_.load();
    while (!now_.compare_exchange_weak(current, current + seconds)) {
    }
}

std::shared_ptr<Clock> processClock() {
    std::lock_guard lock(gClockMutex);
    return clockSlot();
}

double processClockNow() {
    if (gSystemClockOnly.load(std::memory_order_acquire)) {
        return systemNow();
    }
    std::lock_guard lock(gClockMutex);
    return clockSlot()->now();
}

std::shared_ptr<Clock> setProcessClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(gClockMutex);
    auto before = clockSlot();
    gSystemClockOnly.store(clock == nullptr, std::memory_order_release);
    clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
    return before;
}

} // namespace Foundation
