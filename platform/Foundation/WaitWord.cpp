#include "WaitWord.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Foundation {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel sleeps on the atomic's own 32 bits");

namespace {

// The steady clock is CLOCK_MONOTONIC, which the absolute deadline of the wait is read on.
timespec MonotonicTime(std::chrono::steady_clock::time_point at) {
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    return timespec{time_t(nanos / 1000000000), long(nanos % 1000000000)};
}

} // namespace

bool waitWordUntil(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                   std::chrono::steady_clock::time_point deadline) {
    if (std::chrono::steady_clock::now() >= deadline)
        return false;
    if (word.load(std::memory_order_acquire) != expected)
        return true;
    const timespec until = MonotonicTime(deadline);
    // The kernel compares the word with `expected` itself, so a wake between the load above
    // and the sleep is never lost.
    const long result = syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word),
                                FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, &until, nullptr,
                                FUTEX_BITSET_MATCH_ANY);
    return !(result != 0 && errno == ETIMEDOUT);
}

void waitWord(const std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    if (word.load(std::memory_order_acquire) != expected)
        return;
    syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word),
            FUTEX_WAIT | FUTEX_PRIVATE_FLAG, expected, nullptr, nullptr, 0);
}

namespace {

void wake(std::atomic<std::uint32_t>& word, int count) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG,
            count, nullptr, nullptr, 0);
}

} // namespace

void wakeWordOne(std::atomic<std::uint32_t>& word) {
    wake(word, 1);
}

void wakeWord(std::atomic<std::uint32_t>& word) {
    wake(word, INT_MAX);
}

} // namespace Foundation
