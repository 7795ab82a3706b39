#include "core/Time.h"

#include "Foundation/TestSlowdown.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>
#include <vector>

#include "Carbon/Clocks.h"
#include "core/Format.h"
#include "core/Locks.h"
#include "core/RuntimeState.h"
#include "core/Status.h"

namespace {

// Guard of one clock against small steps back: the tick count of the last reading and the value
// returned then. Read and written by any thread without a lock, as the clocks always were.
struct ClockGuard {
    std::atomic<std::uint32_t> tick{0};
    std::atomic<std::uint64_t> last{0};

    std::uint64_t apply(std::uint64_t value) {
        std::uint32_t now = TickCount();
        std::uint32_t previous = tick.load(std::memory_order_relaxed);
        if (previous != 0) {
            std::int32_t elapsed = std::int32_t(now - previous);
            std::uint64_t returned = last.load(std::memory_order_relaxed);
            if (elapsed >= -2 && elapsed <= 2 && value < returned) {
                value = returned;
            }
        }
        tick.store(now, std::memory_order_relaxed);
        last.store(value, std::memory_order_relaxed);
        return value;
    }
};

ClockGuard gMilliseconds;
ClockGuard gMicroseconds;

constexpr std::uint32_t kMonthStart[13] = {0,   31,  59,  90,  120, 151, 181,
                                           212, 243, 273, 304, 334, 365};
const char* const kAbbrevMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMediumMonths[12] = {"Jan",  "Feb", "March", "April", "May", "June",
                                       "July", "Aug", "Sept",  "Oct",   "Nov", "Dec"};
const char* const kFullMonths[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
const char* const kDaySuffixes[10] = {"th", "st", "nd", "rd", "th", "th", "th", "th", "th", "th"};

// Gregorian rule: 2000 is a leap year, 2100 is not.
bool isLeapYear(std::uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

void store(std::uint32_t* out, std::uint32_t value) {
    if (out != nullptr) {
        *out = value;
    }
}

void formatTimePart(char* out, std::uint32_t flags, std::uint32_t hour, std::uint32_t minute,
                    std::uint32_t second) {
    out[0] = '\0';
    const char* suffix = "";
    int digits = 2;
    if (flags & kTimeFormat24Hour) {
        hour %= 24;
    } else {
        suffix = hour >= 12 ? " PM" : " AM";
        hour %= 12;
        if (hour == 0) {
            hour = 12;
        }
        digits = 1;
    }
    switch (flags & 0xF0000) {
    case kTimeFormatSeconds:
        CStr_FormatN(out, 256, "%.*ld:%.2ld:%.2ld%s", digits, long(hour), long(minute),
                     long(second), suffix);
        break;
    case kTimeFormatMinutes:
        CStr_FormatN(out, 256, "%.*ld:%.2ld%s", digits, long(hour), long(minute), suffix);
        break;
    default:
        break;
    }
}

void formatDatePart(char* out, std::uint32_t flags, std::uint32_t year, std::uint32_t month,
                    std::uint32_t day) {
    out[0] = '\0';
    bool dayFirst = (flags & kDateFormatDayFirst) != 0;
    const char* suffix = (flags & kDateFormatDaySuffix) ? kDaySuffixes[day % 10] : "";
    long first = long(dayFirst ? day : month);
    long second = long(dayFirst ? month : day);
    const char* const* names = nullptr;
    switch (flags & 0xF) {
    case kDateFormatShort:
        CStr_FormatN(out, 256, "%ld/%ld/%.2ld", first, second, long(year));
        return;
    case kDateFormatShortYear:
        CStr_FormatN(out, 256, "%ld/%ld/%.4ld", first, second, long(year));
        return;
    case kDateFormatAbbrev:
        names = kAbbrevMonths;
        break;
    case kDateFormatMedium:
        names = kMediumMonths;
        break;
    case kDateFormatLong:
        names = kFullMonths;
        break;
    default:
        return;
    }
    const char* name = names[month - 1];
    if (dayFirst) {
        CStr_FormatN(out, 256, "%ld%s %s %.4ld", long(day), suffix, name, long(year));
    } else {
        CStr_FormatN(out, 256, "%s %ld%s, %.4ld", name, long(day), suffix, long(year));
    }
}

// --- Timer tasks -----------------------------------------------------------------------------

} // namespace

struct TimerTaskRecord {
    TimerTask* task;
    bool disabled;
    bool running;
    bool queued;       // its deferred task waits on the deferred-task thread
    bool freeAfterRun; // removed by its own callback: freed once that returns
    std::int32_t period;
    std::uint32_t primedAt;
    std::uint64_t dueAt; // millisecond clock when it fires; 0 while not primed
};

namespace {

// The timer thread, the deferred-task thread and what they share. Made on first use and never
// destroyed, so that threads still waiting at process exit find it intact.
struct TimerService {
    std::mutex mutex;
    std::condition_variable timerWake;
    std::condition_variable deferredWake;
    std::condition_variable runEnded;
    std::vector<TimerTaskRecord*> records;
    std::deque<TimerTaskRecord*> deferred;
    std::thread::id deferredThread;
    bool callbackRunning = false;
};

std::atomic<TimerService*> gService{nullptr};
std::mutex gServiceStart;
// The installed tasks, changed under the process-wide lock.
std::vector<TimerTask*> gTasks;

void timerThreadMain(TimerService* service) {
    std::unique_lock<std::mutex> lock(service->mutex);
    for (;;) {
        std::uint64_t now = Clock_Milliseconds();
        std::uint64_t next = 0;
        for (TimerTaskRecord* record : service->records) {
            if (record->dueAt == 0) {
                continue;
            }
            if (record->dueAt <= now) {
                // The time procedure: the period ends and the deferred task is scheduled.
                record->dueAt = 0;
                record->period = 0;
                if (!record->queued) {
                    record->queued = true;
                    service->deferred.push_back(record);
                    service->deferredWake.notify_one();
                }
            } else if (next == 0 || record->dueAt < next) {
                next = record->dueAt;
            }
        }
        if (next == 0) {
            service->timerWake.wait(lock);
        } else {
            service->timerWake.wait_for(lock, std::chrono::milliseconds(next - now));
        }
    }
}

void deferredThreadMain(TimerService* service) {
    std::unique_lock<std::mutex> lock(service->mutex);
    service->deferredThread = std::this_thread::get_id();
    for (;;) {
        service->deferredWake.wait(lock, [service] { return !service->deferred.empty(); });
        lock.unlock();
        Foundation::testSlowdown();
        lock.lock();
        if (service->deferred.empty())
            continue;
        TimerTaskRecord* record = service->deferred.front();
        service->deferred.pop_front();
        record->queued = false;
        TimerTask* task = record->task;
        if (task == nullptr || task->callback == nullptr) {
            continue;
        }
        record->running = true;
        service->callbackRunning = true;
        bool disabled = record->disabled;
        TimerTaskProc callback = task->callback;
        void* refCon = task->refCon;
        lock.unlock();
        if (!disabled) {
            Interrupt_Enter(true);
            // Removed while this thread waited for the process-wide lock: not called.
            lock.lock();
            disabled = record->disabled;
            lock.unlock();
            if (!disabled) {
                callback(task, refCon);
            }
            Interrupt_Leave(true);
        }
        lock.lock();
        record->running = false;
        service->callbackRunning = false;
        if (record->freeAfterRun) {
            delete record;
        }
        service->runEnded.notify_all();
    }
}

void forgetServiceInChild() {
    // Threads do not survive fork: a child starts its own service when it needs one.
    gService.store(nullptr);
    gTasks.clear();
}

TimerService* service() {
    TimerService* current = gService.load();
    if (current != nullptr) {
        return current;
    }
    std::lock_guard<std::mutex> lock(gServiceStart);
    current = gService.load();
    if (current != nullptr) {
        return current;
    }
    static bool forkHandled = false;
    if (!forkHandled) {
        pthread_atfork(nullptr, nullptr, forgetServiceInChild);
        forkHandled = true;
    }
    auto* created = new (std::nothrow) TimerService;
    if (created == nullptr) {
        return nullptr;
    }
    try {
        std::thread(timerThreadMain, created).detach();
        std::thread(deferredThreadMain, created).detach();
    } catch (...) {
        return nullptr; // the half-made service is left behind: its thread may use it
    }
    gService.store(created);
    return created;
}

bool listed(TimerTask* task) {
    return std::find(gTasks.begin(), gTasks.end(), task) != gTasks.end();
}

std::int32_t millisecondsLeft(const TimerTaskRecord* record, std::uint64_t now) {
    if (record->dueAt == 0 || record->dueAt <= now) {
        return 0;
    }
    std::uint64_t left = record->dueAt - now;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : std::int32_t(left);
}

} // namespace

std::uint64_t Clock_Milliseconds() {
    auto ns = double(AbsoluteToNanoseconds(UpTime()));
    return gMilliseconds.apply(std::uint64_t(ns * 0.000001 + 0.5));
}

std::uint64_t Clock_Microseconds() {
    auto ns = double(AbsoluteToNanoseconds(UpTime()));
    return gMicroseconds.apply(std::uint64_t(ns * 0.001 + 0.5));
}

std::uint64_t Clock_MillisecondsOf() {
    return Clock_Milliseconds();
}

std::uint64_t Clock_MicrosecondsOf() {
    return Clock_Microseconds();
}

std::uint32_t Clock_Ticks() {
    return TickCount();
}

std::uint32_t Clock_TicksPerSecond() {
    return 60;
}

std::uint32_t Clock_SecondsSinceStart() {
    double elapsed = double(Clock_Milliseconds() - Library_StartMilliseconds());
    return std::uint32_t(elapsed / 1000.0);
}

std::uint32_t Time_UTCSeconds() {
    std::int64_t utc = Carbon::CurrentClockSource().utcSeconds();
    return utc < 0 ? 0 : std::uint32_t(utc);
}

std::uint32_t Time_LocalSeconds() {
    UInt32 platformSeconds = 0;
    GetDateTime(&platformSeconds);
    return platformSeconds + 0x83DA4F80u; // from 1904 to 1970, as a 32-bit addition
}

std::uint32_t Time_Now() {
    return Time_LocalSeconds();
}

std::int32_t Time_GMTDelta(std::uint8_t* outFlag) {
    if (outFlag != nullptr) {
        *outFlag = 0;
    }
    Carbon::ClockSource& source = Carbon::CurrentClockSource();
    std::int64_t utc = source.utcSeconds();
    if (utc < 0) {
        return 0;
    }
    return std::int32_t(source.localOffsetSeconds(utc));
}

void Time_SplitSeconds(std::uint32_t seconds, std::uint32_t* outYear, std::uint32_t* outMonth,
                       std::uint32_t* outDay, std::uint32_t* outHour, std::uint32_t* outMinute,
                       std::uint32_t* outSecond) {
    for (std::uint32_t* out : {outYear, outMonth, outDay, outHour, outMinute, outSecond}) {
        store(out, 0);
    }
    std::uint32_t year = 1970;
    for (;;) {
        std::uint32_t length = isLeapYear(year) ? 31622400u : 31536000u;
        if (seconds < length) {
            break;
        }
        seconds -= length;
        ++year;
    }
    std::uint32_t dayOfYear = seconds / 86400;
    std::uint32_t leap = isLeapYear(year) ? 1 : 0;
    std::uint32_t month = 1;
    while (month < 12 && dayOfYear >= kMonthStart[month] + (month >= 2 ? leap : 0)) {
        ++month;
    }
    std::uint32_t day = dayOfYear - (kMonthStart[month - 1] + (month > 2 ? leap : 0)) + 1;
    std::uint32_t secondOfDay = seconds % 86400;
    store(outYear, year);
    store(outMonth, month);
    store(outDay, day);
    store(outHour, secondOfDay / 3600);
    store(outMinute, secondOfDay / 60 % 60);
    store(outSecond, secondOfDay % 60);
}

char* Time_Format(char* buffer, std::uint32_t seconds, std::uint32_t flags) {
    if (buffer == nullptr) {
        return buffer;
    }
    buffer[0] = '\0';
    std::uint32_t year, month, day, hour, minute, second;
    Time_SplitSeconds(seconds, &year, &month, &day, &hour, &minute, &second);
    char timePart[256];
    char datePart[256];
    formatTimePart(timePart, flags, hour, minute, second);
    formatDatePart(datePart, flags, year, month, day);
    const char* between = (timePart[0] != '\0' && datePart[0] != '\0') ? " " : "";
    CStr_FormatN(buffer, kTimeFormatBufferSize, "%s%s%s", timePart, between, datePart);
    return buffer;
}

OSStatus TimerTask_Install(TimerTask* task, TimerTaskProc callback, void* refCon) {
    if (task == nullptr) {
        return kLibErrBadArgument;
    }
    *task = TimerTask{nullptr, callback, refCon};
    TimerService* timers = service();
    auto* record = new (std::nothrow) TimerTaskRecord{task, false, false, false, false, 0, 0, 0};
    if (timers == nullptr || record == nullptr) {
        delete record;
        *task = TimerTask{};
        return kLibErrNoMemory;
    }
    GlobalLock_Enter();
    try {
        gTasks.push_back(task);
    } catch (...) {
        GlobalLock_Leave();
        delete record;
        *task = TimerTask{};
        return kLibErrNoMemory;
    }
    GlobalLock_Leave();
    {
        std::lock_guard<std::mutex> lock(timers->mutex);
        task->record = record;
        timers->records.push_back(record);
    }
    Library_AddExitProc(TimerTask_RemoveAll);
    return kLibNoErr;
}

std::int32_t TimerTask_Prime(TimerTask* task, std::int32_t milliseconds) {
    TimerService* timers = gService.load();
    if (task == nullptr || task->record == nullptr || timers == nullptr) {
        return 0;
    }
    TimerTaskRecord* record = task->record;
    std::lock_guard<std::mutex> lock(timers->mutex);
    std::uint64_t now = Clock_Milliseconds();
    if (milliseconds == -1) {
        if (record->period == 0) {
            return 0;
        }
        std::int32_t left = record->period - std::int32_t(std::uint32_t(now) - record->primedAt);
        return left < 1 ? 1 : left;
    }
    if (milliseconds < 0) {
        milliseconds = 0;
    }
    std::int32_t left = 0;
    if (!record->disabled) {
        left = millisecondsLeft(record, now);
        record->dueAt = milliseconds != 0 ? now + std::uint64_t(milliseconds) : 0;
        timers->timerWake.notify_one();
    }
    record->period = milliseconds;
    record->primedAt = std::uint32_t(now);
    return left;
}

std::int32_t TimerTask_Remove(TimerTask* task) {
    if (task == nullptr) {
        return 0;
    }
    GlobalLock_Enter();
    bool installed = listed(task);
    TimerService* timers = gService.load();
    TimerTaskRecord* record = task->record;
    if (!installed || timers == nullptr || record == nullptr) {
        if (installed) {
            gTasks.erase(std::find(gTasks.begin(), gTasks.end(), task));
        }
        GlobalLock_Leave();
        *task = TimerTask{};
        return 0;
    }
    GlobalLock_Leave();

    std::int32_t left = 0;
    {
        std::unique_lock<std::mutex> lock(timers->mutex);
        record->disabled = true;
        // A callback runs holding the process-wide lock: with the caller holding it, a running
        // callback is still waiting to enter and will find itself removed, so it is not waited for.
        bool ownCallback = std::this_thread::get_id() == timers->deferredThread;
        if (!ownCallback && !GlobalLock_IsHeld()) {
            timers->runEnded.wait(lock, [record] { return !record->running; });
        }
        left = millisecondsLeft(record, Clock_Milliseconds());
        record->dueAt = 0;
        auto& records = timers->records;
        records.erase(std::remove(records.begin(), records.end(), record), records.end());
        auto& deferred = timers->deferred;
        deferred.erase(std::remove(deferred.begin(), deferred.end(), record), deferred.end());
        record->task = nullptr;
        if (record->running) {
            record->freeAfterRun = true; // the deferred-task thread frees it after the callback
        } else {
            delete record;
        }
    }

    GlobalLock_Enter();
    auto found = std::find(gTasks.begin(), gTasks.end(), task);
    if (found != gTasks.end()) {
        gTasks.erase(found);
    }
    GlobalLock_Leave();
    *task = TimerTask{};
    return left;
}

void TimerTask_RemoveAll() {
    for (;;) {
        GlobalLock_Enter();
        TimerTask* first = gTasks.empty() ? nullptr : gTasks.front();
        GlobalLock_Leave();
        if (first == nullptr) {
            return;
        }
        TimerTask_Remove(first);
    }
}

bool TimerTask_IsRunning(const TimerTask* task) {
    TimerService* timers = gService.load();
    if (task == nullptr || timers == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(timers->mutex);
    return task->record != nullptr && task->record->running;
}

void TimerTask_ClockChanged() {
    TimerService* timers = gService.load();
    if (timers != nullptr) {
        std::lock_guard<std::mutex> lock(timers->mutex);
        timers->timerWake.notify_one();
    }
}
