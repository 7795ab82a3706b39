#include "core/Time.h"

#include "FakeClock.h"
#include "core/Runtime.h"

#include "core/Locks.h"
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

struct SplitCase {
    const char* name;
    std::uint32_t seconds;
    std::uint32_t year, month, day, hour, minute, second;
};

class SplitSeconds : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSeconds, GivesCalendarFields) {
    const SplitCase& c = GetParam();
    std::uint32_t y, mo, d, h, mi, s;
    Time_SplitSeconds(c.seconds, &y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(mo, c.month);
    EXPECT_EQ(d, c.day);
    EXPECT_EQ(h, c.hour);
    EXPECT_EQ(mi, c.minute);
    EXPECT_EQ(s, c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, SplitSeconds,
    ::testing::Values(SplitCase{"Epoch", 0, 1970, 1, 1, 0, 0, 0},
                      SplitCase{"EndOf1970", 31535999, 1970, 12, 31, 23, 59, 59},
                      SplitCase{"LeapDay2000", 951782400, 2000, 2, 29, 0, 0, 0},
                      SplitCase{"AfterLeapDay2000", 951782400 + 86400, 2000, 3, 1, 0, 0, 0},
                      SplitCase{"EndOfFeb2100", 4107456000u, 2100, 2, 28, 0, 0, 0},
                      // 2100 is no leap year: the day after 28 February is 1 March.
                      SplitCase{"AfterFeb2100", 4107456000u + 86400, 2100, 3, 1, 0, 0, 0},
                      SplitCase{"EndOf2100", 4133980799u, 2100, 12, 31, 23, 59, 59},
                      SplitCase{"LeapDay2104", 4233686400u, 2104, 2, 29, 0, 0, 0},
                      SplitCase{"Last", 0xFFFFFFFFu, 2106, 2, 7, 6, 28, 15}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitSeconds, NullOutputsAreSkipped) {
    std::uint32_t month = 99;
    Time_SplitSeconds(951782400, nullptr, &month, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(month, 2u);
}

struct FormatCase {
    const char* name;
    std::uint32_t seconds;
    std::uint32_t flags;
    const char* expected;
};

class TimeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TimeFormat, WritesTimeThenDate) {
    char buffer[kTimeFormatBufferSize];
    EXPECT_STREQ(Time_Format(buffer, GetParam().seconds, GetParam().flags), GetParam().expected);
}

constexpr std::uint32_t kChristmas = 1167058800; // 25 December 2006 15:00:00

INSTANTIATE_TEST_SUITE_P(
    Flags, TimeFormat,
    ::testing::Values(FormatCase{"TwelveHourWithShortDate", kChristmas, kTimeFormatSeconds | 2,
                                 "3:00:00 PM 12/25/2006"},
                      FormatCase{"DayFirstLongWithSuffix", kChristmas,
                                 kTimeFormat24Hour | kTimeFormatMinutes | kDateFormatDaySuffix | 5 |
                                     kDateFormatDayFirst,
                                 "15:00 25th December 2006"},
                      FormatCase{"ShortYearKeepsAllDigits", kChristmas, 1, "12/25/2006"},
                      FormatCase{"MidnightIsTwelveAM", 1167004800, kTimeFormatMinutes, "12:00 AM"},
                      FormatCase{"TwentyFourHourPadded", 1167004800 + 9 * 3600 + 5 * 60 + 9,
                                 kTimeFormatSeconds | kTimeFormat24Hour, "09:05:09"},
                      FormatCase{"Abbrev", kChristmas, kDateFormatAbbrev, "Dec 25, 2006"},
                      FormatCase{"MediumSeptember", 1158969600, kDateFormatMedium, "Sept 23, 2006"},
                      // The suffix follows the last digit only.
                      FormatCase{"EleventhIsSt", 1165795200, kDateFormatLong | kDateFormatDaySuffix,
                                 "December 11st, 2006"},
                      FormatCase{"TwelfthIsNd", 1165881600, kDateFormatLong | kDateFormatDaySuffix,
                                 "December 12nd, 2006"},
                      FormatCase{"NoParts", kChristmas, 0, ""},
                      FormatCase{"UnknownDateKind", kChristmas, kTimeFormatMinutes | 9, "3:00 PM"},
                      FormatCase{"March2100", 4107456000u + 86400, kDateFormatLong,
                                 "March 1, 2100"}),
    [](const auto& info) { return std::string(info.param.name); });

class LocalTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz = tz != nullptr;
        savedTz = hadTz ? tz : "";
    }
    void TearDown() override {
        if (hadTz) {
            setenv("TZ", savedTz.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

    bool hadTz = false;
    std::string savedTz;
    FakeClock clock;
};

TEST_F(LocalTime, LocalSecondsFollowTheZone) {
    useZone("UTC0");
    clock.utc = kChristmas;
    EXPECT_EQ(Time_UTCSeconds(), kChristmas);
    EXPECT_EQ(Time_LocalSeconds(), kChristmas);
    EXPECT_EQ(Time_GMTDelta(nullptr), 0);

    useZone("<+0530>-5:30");
    std::uint8_t flag = 7;
    EXPECT_EQ(Time_GMTDelta(&flag), 19800);
    EXPECT_EQ(flag, 0);
    char buffer[kTimeFormatBufferSize];
    EXPECT_STREQ(Time_Format(buffer, Time_Now(), kTimeFormatMinutes | 2), "8:30 PM 12/25/2006");

    useZone("EST5EDT,M3.2.0,M11.1.0");
    clock.utc = 1183300000; // July 2007, daylight saving
    EXPECT_EQ(Time_GMTDelta(nullptr), -4 * 3600);
    EXPECT_EQ(Time_LocalSeconds(), 1183300000u - 4 * 3600);
}

struct GuardCase {
    const char* name;
    std::uint32_t ticksLater;
    std::uint64_t expected;
};

class ClockGuard : public ::testing::TestWithParam<GuardCase> {};

// A reading a little behind the last one is held at the last value only within two ticks.
TEST_P(ClockGuard, HoldsSmallStepsBackOnly) {
    FakeClock clock;
    clock.fixedTicks = 1000;
    clock.setMilliseconds(5000);
    ASSERT_EQ(Clock_Milliseconds(), 5000u);
    clock.fixedTicks = 1000 + GetParam().ticksLater;
    clock.setMilliseconds(4999);
    EXPECT_EQ(Clock_Milliseconds(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockGuard,
                         ::testing::Values(GuardCase{"OneTick", 1, 5000},
                                           GuardCase{"TwoTicks", 2, 5000},
                                           GuardCase{"ThreeTicks", 3, 4999}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Clocks, RoundToNearestUnitAndTicksAreSixtyPerSecond) {
    FakeClock clock;
    clock.nanoseconds = 7200ull * 1000000000ull + 1500000ull - 1;
    clock.fixedTicks = 0;
    EXPECT_EQ(Clock_Milliseconds(), 7200001u);
    EXPECT_EQ(Clock_Microseconds(), 7200001500u);
    EXPECT_EQ(Clock_Ticks(), 7200u * 60u);
    EXPECT_EQ(Clock_TicksPerSecond(), 60u);
}

// Records the callbacks of timer tasks and lets the test wait for them without sleeping.
struct CallbackLog {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool atInterrupt = false;
    bool heldLock = false;
    std::int32_t removeResult = -1;

    [[nodiscard]] bool waitFor(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= count; });
    }
};

void recordCall(TimerTask*, void* refCon) {
    auto* log = static_cast<CallbackLog*>(refCon);
    std::lock_guard<std::mutex> lock(log->mutex);
    ++log->calls;
    log->atInterrupt = Interrupt_IsActive();
    log->changed.notify_all();
}

void removeSelf(TimerTask* task, void* refCon) {
    auto* log = static_cast<CallbackLog*>(refCon);
    std::int32_t left = TimerTask_Remove(task);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->removeResult = left;
    ++log->calls;
    log->changed.notify_all();
}

class TimerTasks : public ::testing::Test {
protected:
    void SetUp() override {
        Carbon::SetClockSource(&clock);
        ASSERT_EQ(Library_Startup(), kLibNoErr);
    }
    void TearDown() override { Carbon::SetClockSource(nullptr); }

    // The timer thread may still be reading the clock as a test ends, so the clock outlives it.
    static FakeClock& sharedClock() {
        static auto* clock = new FakeClock;
        return *clock;
    }

    FakeClock& clock = sharedClock();
    CallbackLog log;
};

TEST_F(TimerTasks, FiresOnceWhenPrimedTimeHasPassed) {
    TimerTask task{};
    ASSERT_EQ(TimerTask_Install(&task, recordCall, &log), kLibNoErr);
    EXPECT_EQ(TimerTask_Prime(&task, 100), 0);
    EXPECT_EQ(TimerTask_Prime(&task, -1), 100);
    clock.advanceMilliseconds(40);
    EXPECT_EQ(TimerTask_Prime(&task, -1), 60);
    clock.advanceMilliseconds(60);
    TimerTask_ClockChanged();
    ASSERT_TRUE(log.waitFor(1)) << "the callback was not called";
    EXPECT_TRUE(log.atInterrupt);
    EXPECT_EQ(TimerTask_Prime(&task, -1), 0); // the period ended when it fired
    EXPECT_EQ(TimerTask_Remove(&task), 0);
    EXPECT_EQ(task.record, nullptr);
    EXPECT_EQ(task.callback, nullptr);
}

// The callback waits for the process-wide lock that the remover holds: the remove returns at
// once and the callback is never called.
TEST_F(TimerTasks, RemoveUnderTheProcessWideLockNeitherWaitsNorCalls) {
    TimerTask task{};
    ASSERT_EQ(TimerTask_Install(&task, recordCall, &log), kLibNoErr);
    GlobalLock_Enter();
    TimerTask_Prime(&task, 1);
    clock.advanceMilliseconds(5);
    TimerTask_ClockChanged();
    // The callback is on its way: taken to run, waiting for the lock this thread holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!TimerTask_IsRunning(&task) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(TimerTask_IsRunning(&task)) << "the callback never started";
    TimerTask_Remove(&task);
    GlobalLock_Leave();
    // Callbacks run one after another on one thread: once a later task's has run, the removed
    // one's is over.
    TimerTask later{};
    CallbackLog laterLog;
    ASSERT_EQ(TimerTask_Install(&later, recordCall, &laterLog), kLibNoErr);
    TimerTask_Prime(&later, 1);
    clock.advanceMilliseconds(5);
    TimerTask_ClockChanged();
    ASSERT_TRUE(laterLog.waitFor(1)) << "the later task's callback was not called";
    TimerTask_Remove(&later);
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.calls, 0);
}

TEST_F(TimerTasks, RePrimingReportsWhatWasLeft) {
    TimerTask task{};
    ASSERT_EQ(TimerTask_Install(&task, recordCall, &log), kLibNoErr);
    TimerTask_Prime(&task, 500);
    clock.advanceMilliseconds(200);
    EXPECT_EQ(TimerTask_Prime(&task, 1000), 300);
    clock.advanceMilliseconds(250);
    EXPECT_EQ(TimerTask_Remove(&task), 750);
    EXPECT_EQ(log.calls, 0);
}

TEST_F(TimerTasks, CallbackCanRemoveItsOwnTask) {
    TimerTask task{};
    ASSERT_EQ(TimerTask_Install(&task, removeSelf, &log), kLibNoErr);
    TimerTask_Prime(&task, 10);
    clock.advanceMilliseconds(10);
    TimerTask_ClockChanged();
    ASSERT_TRUE(log.waitFor(1)) << "the callback was not called";
    EXPECT_EQ(log.removeResult, 0);
    EXPECT_EQ(task.record, nullptr);
    // Removing it again is harmless.
    EXPECT_EQ(TimerTask_Remove(&task), 0);
}

TEST_F(TimerTasks, RemoveAllEmptiesTheList) {
    TimerTask first{};
    TimerTask second{};
    ASSERT_EQ(TimerTask_Install(&first, recordCall, &log), kLibNoErr);
    ASSERT_EQ(TimerTask_Install(&second, recordCall, &log), kLibNoErr);
    TimerTask_Prime(&second, 50);
    TimerTask_RemoveAll();
    EXPECT_EQ(first.record, nullptr);
    EXPECT_EQ(second.record, nullptr);
    TimerTask never{};
    EXPECT_EQ(TimerTask_Remove(&never), 0);
}

} // namespace
