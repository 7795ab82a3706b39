#include "core/Runtime.h"

#include "tests/platform/Carbon/FakeTimerHost.h"
#include "Carbon/Gestalt.h"
#include "ChildProcess.h"
#include "FakeClock.h"
#include "core/Locks.h"
#include "core/Time.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

TEST(Startup, SecondCallChangesNothing) {
    ASSERT_EQ(Library_Startup(), kLibNoErr);
    EXPECT_TRUE(Library_IsStarted());
    EXPECT_TRUE(Library_IsMacOSX());
    std::uint64_t start = Library_StartMilliseconds();
    std::uint32_t seed = Library_SetSeed(77);
    Library_SetSeed(seed);
    EXPECT_EQ(Library_Startup(), kLibNoErr);
    EXPECT_EQ(Library_StartMilliseconds(), start);
    EXPECT_EQ(Library_SetSeed(seed), seed);
}

struct VersionCase {
    const char* name;
    SInt32 version;
    OSErr error;
    OSStatus status;
    bool macOSX;
};

class StartupVersion : public ::testing::TestWithParam<VersionCase> {};

// Older systems are reached through the system-version answer.
TEST_P(StartupVersion, ChecksTheSystemVersion) {
    const VersionCase& c = GetParam();
    ChildResult child = RunInChild([&] {
        Library_Stop(); // start afresh whatever the parent did
        Carbon::GestaltTesting::SetAnswer(gestaltSystemVersion, c.version, c.error);
        if (Library_Startup() != c.status || Library_IsMacOSX() != c.macOSX) {
            return 1;
        }
        return Library_IsStarted() == (c.status == kLibNoErr) ? 0 : 2;
    });
    EXPECT_EQ(child.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, StartupVersion,
    ::testing::Values(VersionCase{"Unreadable", 0, OSErr(-5551), kLibErrGeneral, false},
                      VersionCase{"BeforeSeven", 0x0607, 0, kLibErrUnsupported, false},
                      VersionCase{"Nine", 0x0922, 0, kLibNoErr, false},
                      VersionCase{"Ten", 0x1000, 0, kLibNoErr, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, SecondsSinceStartBeginAtOne) {
    ChildResult child = RunInChild([] {
        Library_Stop();
        FakeClock clock;
        if (Library_Startup() != kLibNoErr || Clock_SecondsSinceStart() != 1) {
            return 1;
        }
        clock.advanceMilliseconds(2500);
        return Clock_SecondsSinceStart() == 3 ? 0 : 2;
    });
    EXPECT_EQ(child.status, 0);
}

// Distinct procedures for filling the registries.
template <int N> void countingProc() {
    std::printf("%d,", N);
}

template <int... N> void addIdleProcs(std::integer_sequence<int, N...>) {
    (Library_AddIdleProc(countingProc<N>), ...);
}

TEST(IdleProcs, DuplicatesAndTheFiftyFirstAreIgnored) {
    ChildResult child = RunInChild([] {
        addIdleProcs(std::make_integer_sequence<int, 51>{});
        Library_AddIdleProc(countingProc<0>);
        Library_Idle();
        return 0;
    });
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        expected += std::to_string(i) + ",";
    }
    EXPECT_EQ(child.output, expected);
}

void reentrantIdle() {
    std::printf("outer(");
    Library_Idle();
    Library_Delay(1);
    std::printf(")");
}

void plainIdle() {
    std::printf("plain,");
}

TEST(IdleProcs, ProcedureIsNotReenteredButOthersRun) {
    ChildResult child = RunInChild([] {
        FakeClock clock;
        Library_AddIdleProc(reentrantIdle);
        Library_AddIdleProc(plainIdle);
        Library_Idle();
        return 0;
    });
    EXPECT_EQ(child.output, "outer(plain,plain,)plain,");
}

int gIdlePasses = 0;
void countIdle() {
    ++gIdlePasses;
}

TEST(IdleTimer, RunsAPassOnlyWhenMoreThanFiveTicksPassed) {
    ChildResult child = RunInChild([] {
        FakeClock clock;
        FakeTimerHost host;
        if (Library_Startup() != kLibNoErr || host.timers.size() != 1) {
            return 10;
        }
        const FakeTimerHost::Timer& timer = host.timers.begin()->second;
        if (timer.first != 0.1 || timer.period != 0.1) {
            return 11;
        }
        Library_AddIdleProc(countIdle);
        clock.fixedTicks = 1000;
        Library_Idle(); // the last pass, at tick 1000
        gIdlePasses = 0;
        clock.fixedTicks = 1005;
        host.fireAll();
        if (gIdlePasses != 0) {
            return 12;
        }
        clock.fixedTicks = 1006;
        host.fireAll();
        return gIdlePasses == 1 ? 0 : 13;
    });
    EXPECT_EQ(child.status, 0);
}

bool gQuiet = false;
bool quietTest() {
    return gQuiet;
}

// At rest nothing wakes the program every 0.1 s: once every idle procedure says it has nothing
// to do the timer is armed for nothing, and new work arms it again.
TEST(IdleTimer, IsHeldWhileEveryProcedureIsQuietAndArmedAgainForNewWork) {
    ChildResult child = RunInChild([] {
        FakeClock clock;
        FakeTimerHost host;
        if (Library_Startup() != kLibNoErr || host.timers.size() != 1) {
            return 10;
        }
        Library_AddIdleProc(countIdle);
        clock.fixedTicks = 1000;
        host.fireAll();
        if (host.timers.size() != 1) {
            return 11; // a procedure without a test may always have work
        }
        Library_SetIdleQuietTest(countIdle, quietTest);
        clock.fixedTicks = 1010;
        host.fireAll();
        if (host.timers.size() != 1) {
            return 12; // its test says it has work
        }
        gQuiet = true;
        gIdlePasses = 0;
        clock.fixedTicks = 1020;
        host.fireAll();
        if (gIdlePasses != 1 || !host.timers.empty()) {
            return 13; // the pass runs, then the timer is held
        }
        Library_WakeIdle();
        if (host.timers.size() != 1 || host.timers.begin()->second.first != 0.1 ||
            host.timers.begin()->second.period != 0.1) {
            return 14;
        }
        gQuiet = false;
        clock.fixedTicks = 1030;
        host.fireAll();
        host.fireAll();
        if (gIdlePasses != 2 || host.timers.size() != 1) {
            return 15;
        }
        Library_WakeIdle(); // a timer that runs is left as it is
        return host.timers.size() == 1 ? 0 : 16;
    });
    EXPECT_EQ(child.status, 0);
}

TEST(IdleTimer, RemovedTimerIsInstalledAgainByTheNextExitProc) {
    ChildResult child = RunInChild([] {
        FakeTimerHost host;
        if (Library_Startup() != kLibNoErr || host.timers.size() != 1) {
            return 10;
        }
        Library_RemoveIdleTimer();
        if (!host.timers.empty()) {
            return 11;
        }
        Library_AddExitProc(countingProc<7>);
        return host.timers.size() == 1 ? 0 : 12;
    });
    EXPECT_EQ(child.status, 0);
}

TEST(Delay, IdlesOncePerStepOfAtMostFiftyMilliseconds) {
    ChildResult child = RunInChild([] {
        FakeClock clock;
        Library_AddIdleProc(plainIdle);
        std::uint64_t start = clock.nanoseconds;
        Library_Delay(120);
        Library_Delay(0);
        std::printf("%llu", (unsigned long long)((clock.nanoseconds - start) / 1000000));
        return clock.sleeps.size() == 3 ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "plain,plain,plain,120");
}

void exitFirst() {
    std::printf("first,");
}
void exitSecond() {
    std::printf("second,");
}
void exitThird() {
    std::printf("third,");
}

struct ExitCase {
    const char* name;
    int signal; // 0: a normal exit
    int status;
};

class ExitProcs : public ::testing::TestWithParam<ExitCase> {};

// The exit procedures run newest first, once, however the process ends.
TEST_P(ExitProcs, RunNewestFirstExactlyOnce) {
    const ExitCase& c = GetParam();
    ChildResult child = RunInChild([&] {
        Library_AddExitProc(exitFirst);
        Library_AddExitProc(exitSecond);
        Library_AddExitProc(exitThird);
        Library_AddExitProc(exitSecond);
        if (c.signal != 0) {
            std::raise(c.signal);
            // The process ends from the watcher thread; this thread waits for it.
            for (;;) {
                pause();
            }
        }
        return 0;
    });
    EXPECT_EQ(child.status, c.status);
    EXPECT_EQ(child.output, "third,second,first,");
}

INSTANTIATE_TEST_SUITE_P(Endings, ExitProcs,
                         ::testing::Values(ExitCase{"NormalExit", 0, 0},
                                           ExitCase{"Interrupt", SIGINT, 128 + SIGINT},
                                           ExitCase{"Terminate", SIGTERM, 128 + SIGTERM},
                                           ExitCase{"SegmentationFault", SIGSEGV, 255},
                                           ExitCase{"BusError", SIGBUS, 255},
                                           ExitCase{"Abort", SIGABRT, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

volatile int gZero = 0;

TEST(Signals, HardwareFaultEndsTheProcessInsteadOfLooping) {
    ChildResult child = RunInChild([] {
        Library_AddExitProc(exitFirst);
        volatile int* nowhere = nullptr;
        return *nowhere + gZero;
    });
    EXPECT_EQ(child.status, 255);
    EXPECT_EQ(child.output, "first,");
}

// Hang-up and quit included: a program started from a terminal goes on when it closes.
TEST(Signals, OtherSignalsAreIgnored) {
    ChildResult child = RunInChild([] {
        Library_AddExitProc(exitFirst);
        std::raise(SIGHUP);
        std::raise(SIGQUIT);
        std::raise(SIGUSR1);
        std::raise(SIGPIPE);
        std::raise(SIGALRM);
        std::printf("alive,");
        return 3;
    });
    EXPECT_EQ(child.status, 3);
    EXPECT_EQ(child.output, "alive,first,");
}

// The signal mask of the thread named name, from the kernel's view of this process; 0 when
// no thread has that name.
unsigned long long BlockedSignalsOf(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) == 0) {
                return std::stoull(line.substr(7), nullptr, 16);
            }
        }
    }
    return 0;
}

// A process-directed ending signal that the kernel handed to the watcher itself would find no
// thread left to run the exit procedures: the watcher never takes them.
TEST(Signals, TheWatcherThreadNeverTakesAnEndingSignal) {
    ChildResult child = RunInChild([] {
        Library_AddExitProc(exitFirst);
        const unsigned long long mask = BlockedSignalsOf("signal-watcher");
        bool all = true;
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            all = all && (mask & (1ull << (number - 1))) != 0;
        }
        std::printf(all ? "blocked," : "open,");
        return 0;
    });
    EXPECT_EQ(child.output, "blocked,first,");
}

std::atomic<int> gQuitSignals{0};
std::atomic<bool> gQuitOnWatcher{true};

void recordQuit(int number) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    gQuitOnWatcher = gQuitOnWatcher && std::string(name) == "signal-watcher";
    gQuitSignals.fetch_add(number == SIGTERM ? 1 : number == SIGINT ? 100 : 10000);
}

// A program with a quit handler of its own is told of interrupt and terminate on the watcher
// thread and ends its own way: the library does not end it, and hang-up stays ignored.
TEST(Signals, QuitHandlerIsToldInsteadOfEnding) {
    ChildResult child = RunInChild([] {
        Library_AddExitProc(exitFirst);
        Library_SetQuitHandler(recordQuit);
        for (int number : {SIGTERM, SIGHUP, SIGINT}) {
            std::raise(number);
        }
        for (int i = 0; i < 1000 && gQuitSignals.load() < 101; ++i) {
            usleep(10000); // poll the signal count (bounded)
        }
        std::printf("told %d %s,", gQuitSignals.load(), gQuitOnWatcher ? "watcher" : "other");
        return 4;
    });
    EXPECT_EQ(child.status, 4);
    EXPECT_EQ(child.output, "told 101 watcher,first,");
}

// Without the handler the library ends the process again.
TEST(Signals, ClearedQuitHandlerGivesTheEndingBack) {
    ChildResult child = RunInChild([] {
        Library_AddExitProc(exitFirst);
        Library_SetQuitHandler(recordQuit);
        Library_SetQuitHandler(nullptr);
        std::raise(SIGTERM);
        for (;;) {
            pause();
        }
        return 0;
    });
    EXPECT_EQ(child.status, 128 + SIGTERM);
    EXPECT_EQ(child.output, "first,");
}

TEST(ExitProcs, StopRunsThemAndLaterExitDoesNotRunThemAgain) {
    ChildResult child = RunInChild([] {
        if (Library_Startup() != kLibNoErr) {
            return 1;
        }
        Library_AddExitProc(exitFirst);
        Library_Stop();
        std::printf("stopped,");
        return Library_IsStarted() ? 2 : 0;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "first,stopped,");
}

TEST(Interrupt, NestingIsCountedPerThreadAndTakesTheLock) {
    ASSERT_EQ(Library_Startup(), kLibNoErr);
    EXPECT_FALSE(Interrupt_IsActive());
    Interrupt_Enter(true);
    Interrupt_Enter(false);
    EXPECT_TRUE(Library_IsAtInterrupt());
    bool otherActive = true;
    bool otherGotLock = true;
    std::thread([&] {
        otherActive = Interrupt_IsActive();
        otherGotLock = CritRegion_Enter(GlobalLock_Region(), kDurationImmediate) == noErr;
    }).join();
    EXPECT_FALSE(otherActive);
    EXPECT_FALSE(otherGotLock);
    Interrupt_Leave(false);
    EXPECT_TRUE(Interrupt_IsActive());
    Interrupt_Leave(true);
    EXPECT_FALSE(Interrupt_IsActive());
    Interrupt_Leave(false); // an extra leave keeps the count at 0
    EXPECT_FALSE(Interrupt_IsActive());
}

struct RandomCase {
    const char* name;
    std::uint32_t seed;
    std::int32_t low, high;
    std::vector<std::int32_t> expected;
};

class Random : public ::testing::TestWithParam<RandomCase> {};

TEST_P(Random, FollowsTheSeedArithmetic) {
    const RandomCase& c = GetParam();
    std::uint32_t saved = Library_SetSeed(c.seed);
    std::vector<std::int32_t> values;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        values.push_back(Library_Random(c.low, c.high));
    }
    Library_SetSeed(saved);
    EXPECT_EQ(values, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, Random,
    ::testing::Values(RandomCase{"OneDraw", 1, 0, 10, {2, 7, 6, 3, 1}},
                      RandomCase{"TwoDraws", 12345, -1000, 1000000, {930363, 288152, 753111}},
                      RandomCase{"WideRangeFromTopSeed", 0xFFFFFFFFu, 0, 65536, {16807, 12328}},
                      RandomCase{"EmptyRange", 99, 5, 5, {5, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Random, StaysBelowHigh) {
    std::uint32_t saved = Library_SetSeed(4242);
    bool seen[10] = {};
    for (int i = 0; i < 2000; ++i) {
        std::int32_t value = Library_Random(0, 10);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 10);
        seen[value] = true;
    }
    Library_SetSeed(saved);
    for (bool each : seen) {
        EXPECT_TRUE(each);
    }
}

} // namespace
