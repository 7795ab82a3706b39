#pragma once
// Clocks, calendar seconds and timer tasks of the common library. The clocks read the platform
// clock source (replaceable by tests) and never step back over short intervals. Calendar
// seconds count from 1 January 1970 00:00 as 32-bit unsigned values. Clocks and calendar calls:
// any thread.

#include "Carbon/MacTypes.h"

#include <cstdint>

std::uint64_t Clock_Milliseconds();
std::uint64_t Clock_Microseconds();
std::uint64_t Clock_MillisecondsOf();
std::uint64_t Clock_MicrosecondsOf();
// The platform tick count, 60 per second.
std::uint32_t Clock_Ticks();
std::uint32_t Clock_TicksPerSecond();
// Whole seconds since Library_Startup; 1 during the first second.
std::uint32_t Clock_SecondsSinceStart();

std::uint32_t Time_UTCSeconds();
std::uint32_t Time_LocalSeconds();
std::uint32_t Time_Now();
// Local time minus UTC in seconds (0 when either is unavailable); *outFlag (may be null) is 0.
std::int32_t Time_GMTDelta(std::uint8_t* outFlag);
// Splits calendar seconds into date and time fields; each out pointer may be null.
void Time_SplitSeconds(std::uint32_t seconds, std::uint32_t* outYear, std::uint32_t* outMonth,
                       std::uint32_t* outDay, std::uint32_t* outHour, std::uint32_t* outMinute,
                       std::uint32_t* outSecond);

// Time_Format flags: a time part, a date part, and how they look.
constexpr std::uint32_t kTimeFormatSeconds = 0x10000;  // h:mm:ss
constexpr std::uint32_t kTimeFormatMinutes = 0x20000;  // h:mm
constexpr std::uint32_t kTimeFormat24Hour = 0x1000000; // hh, no AM/PM
constexpr std::uint32_t kDateFormatShort = 1;          // m/d/yy
constexpr std::uint32_t kDateFormatShortYear = 2;      // m/d/yyyy
constexpr std::uint32_t kDateFormatAbbrev = 3;         // Dec 25, 2006
constexpr std::uint32_t kDateFormatMedium = 4;         // Sept 25, 2006
constexpr std::uint32_t kDateFormatLong = 5;           // December 25, 2006
constexpr std::uint32_t kDateFormatDayFirst = 0x100;
constexpr std::uint32_t kDateFormatDaySuffix = 0x200; // 25th (by the last digit: 11st)
// Room Time_Format needs in its buffer.
constexpr std::uint32_t kTimeFormatBufferSize = 64;

// Writes the time part, a space when both exist, then the date part ("3:05:09 PM 12/25/2006").
char* Time_Format(char* buffer, std::uint32_t seconds, std::uint32_t flags);

// Periodic timer tasks: a callback runs on the library's deferred-task thread some time after
// the task is primed, bracketed as interrupt level with the process-wide lock held. One timer
// thread counts the time; one deferred-task thread runs the callbacks one after another. A
// callback that wants to repeat primes its task again.
struct TimerTask;
struct TimerTaskRecord;
using TimerTaskProc = void (*)(TimerTask* task, void* refCon);

// Owned by the caller; zero while not installed.
struct TimerTask {
    TimerTaskRecord* record;
    TimerTaskProc callback;
    void* refCon;
};

// 0, or -7004 when memory runs out (the task is then removed again).
OSStatus TimerTask_Install(TimerTask* task, TimerTaskProc callback, void* refCon);
// Primes the task to fire in milliseconds (0: unprimed); returns what was left of the previous
// priming. With -1 it only asks: the milliseconds left (at least 1) or 0 when not primed.
std::int32_t TimerTask_Prime(TimerTask* task, std::int32_t milliseconds);
// Removes the task, waiting for a running callback of another thread to end; called from the
// task's own callback it does not wait. Returns the milliseconds that were left.
std::int32_t TimerTask_Remove(TimerTask* task);
void TimerTask_RemoveAll();
// Whether the task's callback has been taken to run and has not returned; it may still be
// waiting for the process-wide lock. Any thread.
bool TimerTask_IsRunning(const TimerTask* task);
// Wakes the timer thread to look at the clock again (after a test moved a virtual clock).
void TimerTask_ClockChanged();
