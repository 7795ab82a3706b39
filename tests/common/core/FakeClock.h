#pragma once
// A virtual clock for tests: time moves only when the test (or a sleep) moves it. Local time
// follows the process's TZ, so tests fix TZ with setenv and tzset.

#include "Carbon/Clocks.h"

#include <atomic>
#include <ctime>
#include <vector>

class FakeClock final : public Carbon::ClockSource {
public:
    // Each clock starts later than the one before, as real time would, so that the library's
    // guard against clocks stepping back never sees the change of clocks between tests.
    FakeClock() : nanoseconds(nextStart()) { Carbon::SetClockSource(this); }
    ~FakeClock() override { Carbon::SetClockSource(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    std::uint64_t monotonicNanoseconds() override { return nanoseconds.load(); }
    std::uint32_t ticks() override {
        return fixedTicks != 0 ? fixedTicks : Carbon::ClockSource::ticks();
    }
    std::int64_t utcSeconds() override { return utc; }
    std::int64_t localOffsetSeconds(std::int64_t seconds) override {
        time_t t = time_t(seconds);
        tm local{};
        localtime_r(&t, &local);
        return local.tm_gmtoff;
    }
    void sleepUntil(std::uint64_t deadline) override {
        sleeps.push_back(deadline);
        if (deadline > nanoseconds.load()) {
            nanoseconds.store(deadline);
        }
    }

    void advanceMilliseconds(std::uint64_t ms) { nanoseconds += ms * 1000000ull; }
    void setMilliseconds(std::uint64_t ms) { nanoseconds = ms * 1000000ull; }

    static std::uint64_t nextStart() {
        static std::atomic<std::uint64_t> start{3600ull * 1000000000ull};
        return start.fetch_add(1000ull * 1000000000ull);
    }

    std::atomic<std::uint64_t> nanoseconds;
    std::uint32_t fixedTicks = 0; // 0: derived from the monotonic clock
    std::int64_t utc = 1167058800;
    std::vector<std::uint64_t> sleeps;
};
