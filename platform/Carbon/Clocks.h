#pragma once
// The system clocks: up-time in nanoseconds, the 60 Hz tick count, the microsecond counter and
// the calendar clock, all read from one replaceable source so that tests can drive time.
// Any thread.

#include "Carbon/MacTypes.h"

// Seconds from 1 January 1904 to 1 January 1970.
constexpr UInt32 kSecondsFrom1904To1970 = 2082844800u;

AbsoluteTime UpTime();
Nanoseconds AbsoluteToNanoseconds(AbsoluteTime time);
AbsoluteTime NanosecondsToAbsolute(Nanoseconds ns);
AbsoluteTime AddDurationToAbsolute(Duration duration, AbsoluteTime time);
// Ticks (1/60 s) since system start, low 32 bits.
UInt32 TickCount();
// Microseconds since system start.
UInt64 MicrosecondsCount();
// Local time in seconds since 1904 (low 32 bits), as the platform's date calls count.
void GetDateTime(UInt32* seconds);

namespace Carbon {

// Where the clocks come from. The default reads CLOCK_MONOTONIC, CLOCK_REALTIME and the local
// time zone; tests install their own.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual std::uint64_t monotonicNanoseconds() = 0;
    // Ticks (1/60 s) since system start; by default derived from the monotonic clock.
    virtual std::uint32_t ticks();
    // Seconds since 1970 UTC, or -1 when unavailable.
    virtual std::int64_t utcSeconds() = 0;
    // Local time minus UTC at the given UTC seconds, in seconds.
    virtual std::int64_t localOffsetSeconds(std::int64_t utcSeconds) = 0;
    // Blocks the caller until the monotonic clock reads at least deadline (a virtual clock
    // simply moves there).
    virtual void sleepUntil(std::uint64_t deadlineNanoseconds) = 0;
};

// Installs source (nullptr: the system's). The caller keeps it alive while installed.
void SetClockSource(ClockSource* source);
ClockSource& CurrentClockSource();

} // namespace Carbon
