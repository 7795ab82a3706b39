#include "Carbon/Clocks.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

class SystemClockSource final : public Carbon::ClockSource {
public:
    std::uint64_t monotonicNanoseconds() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return std::uint64_t(now.tv_sec) * 1000000000ull + std::uint64_t(now.tv_nsec);
    }

    std::int64_t utcSeconds() override {
        timespec now{};
        if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
            return -1;
        }
        return now.tv_sec;
    }

    std::int64_t localOffsetSeconds(std::int64_t utc) override {
        time_t t = time_t(utc);
        tm local{};
        if (localtime_r(&t, &local) == nullptr) {
            return 0;
        }
        return local.tm_gmtoff;
    }

    void sleepUntil(std::uint64_t deadline) override {
        timespec until{};
        until.tv_sec = time_t(deadline / 1000000000ull);
        until.tv_nsec = long(deadline % 1000000000ull);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
};

SystemClockSource gSystemSource;
std::atomic<Carbon::ClockSource*> gSource{&gSystemSource};

} // namespace

namespace Carbon {

std::uint32_t ClockSource::ticks() {
    std::uint64_t ns = monotonicNanoseconds();
    return std::uint32_t(ns / 1000000000ull * 60ull + (ns % 1000000000ull) * 60ull / 1000000000ull);
}

void SetClockSource(ClockSource* source) {
    gSource.store(source != nullptr ? source : &gSystemSource);
}

ClockSource& CurrentClockSource() {
    return *gSource.load();
}

} // namespace Carbon

AbsoluteTime UpTime() {
    return Carbon::CurrentClockSource().monotonicNanoseconds();
}

Nanoseconds AbsoluteToNanoseconds(AbsoluteTime time) {
    return time;
}

AbsoluteTime NanosecondsToAbsolute(Nanoseconds ns) {
    return ns;
}

AbsoluteTime AddDurationToAbsolute(Duration duration, AbsoluteTime time) {
    if (duration == kDurationForever) {
        return ~AbsoluteTime(0);
    }
    if (duration >= 0) {
        return time + AbsoluteTime(duration) * 1000000ull;
    }
    return time + AbsoluteTime(-std::int64_t(duration)) * 1000ull;
}

UInt32 TickCount() {
    return Carbon::CurrentClockSource().ticks();
}

UInt64 MicrosecondsCount() {
    return Carbon::CurrentClockSource().monotonicNanoseconds() / 1000ull;
}

void GetDateTime(UInt32* seconds) {
    if (seconds == nullptr) {
        return;
    }
    Carbon::ClockSource& source = Carbon::CurrentClockSource();
    std::int64_t utc = source.utcSeconds();
    if (utc < 0) {
        *seconds = 0;
        return;
    }
    std::int64_t local = utc + source.localOffsetSeconds(utc);
    *seconds = UInt32(std::uint64_t(local) + kSecondsFrom1904To1970);
}
