#include "core/Runtime.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "Carbon/Clocks.h"
#include "Carbon/EventLoopTimer.h"
#include "Carbon/Gestalt.h"
#include "Carbon/Multiprocessing.h"
#include "Carbon/Signals.h"
#include "core/Locks.h"
#include "core/TextEncoding.h"
#include "core/ThreadKernel.h"
#include "core/Time.h"

namespace {

constexpr int kMaxProcs = 50;
constexpr TaskStorageIndex kNoIndex = 0xFFFFFFFF;
constexpr std::uint32_t kIdleTicks = 5; // the timer idles only when more have passed
constexpr EventTimerInterval kIdleSeconds = 0.1; // the idle timer's first delay and period

struct ProcTable {
    LibraryProc procs[kMaxProcs] = {};
    int count = 0;

    bool contains(LibraryProc proc) const {
        for (int i = 0; i < count; ++i) {
            if (procs[i] == proc) {
                return true;
            }
        }
        return false;
    }
};

// Main-thread state, except the words that other threads read (timer callbacks and notifiers ask
// whether the library runs on 10 or later, the signal watcher runs the exit procedures).
struct RuntimeState {
    std::atomic<bool> started{false};
    std::atomic<bool> macOSX{false};
    bool threadManager = false;
    bool inIdleTimer = false;
    std::atomic<std::uint32_t> lastIdleTick{0};
    std::atomic<std::uint64_t> startMilliseconds{0};
    std::atomic<std::uint32_t> seed{0};
    std::atomic<TaskStorageIndex> taskStorageIndex{kNoIndex};
    std::uint32_t interruptCount = 0;
    ProcTable idleProcs;
    bool idleRunning[kMaxProcs] = {};
    LibraryQuietProc idleQuiet[kMaxProcs] = {};
    std::atomic<bool> idleHeld{false}; // the idle timer is installed but armed for nothing
    ProcTable exitProcs;
    std::atomic<bool> atexitRegistered{false};
    bool atexitHooked = false; // the C run time holds our handler (once per process)
    bool signalsInstalled = false;
    EventLoopTimerRef idleTimer = nullptr;
    EventLoopTimerUPP idleTimerUPP = nullptr;
    std::atomic<bool> inCleanup{false};
};

RuntimeState gState;

std::uint32_t rotateLeft(std::uint32_t value, std::uint32_t bits) {
    bits %= 32;
    return bits == 0 ? value : (value << bits) | (value >> (32 - bits));
}

bool systemVersion(SInt32* version) {
    return Gestalt(gestaltSystemVersion, version) == 0;
}

// Whether every registered idle procedure says it has nothing to do.
bool idleProcsQuiet() {
    const ProcTable& table = gState.idleProcs;
    for (int i = 0; i < table.count; ++i) {
        if (gState.idleQuiet[i] == nullptr || !gState.idleQuiet[i]()) {
            return false;
        }
    }
    return table.count > 0;
}

void idleTimerFired(EventLoopTimerRef timer, void*) {
    if (TickCount() - gState.lastIdleTick.load() > kIdleTicks) {
        gState.inIdleTimer = true;
        Library_Idle();
        gState.inIdleTimer = false;
    }
    if (idleProcsQuiet() && !gState.idleHeld.exchange(true)) {
        SetEventLoopTimerNextFireTime(timer, kEventDurationForever);
    }
}

// --- Signals ---------------------------------------------------------------------------------
//
// The handler does only what is safe in a signal context: it records the signal by writing its
// number to a pipe. A watcher thread reads it and ends the process from ordinary code, after the
// exit procedures, or hands an interrupt or terminate signal to the program's quit handler. A
// thread that took a hardware fault cannot go on, so it waits there for the watcher to end the
// process.

enum class SignalAction : std::uint8_t { Ignore, Terminate, Fault };

constexpr int kSignalSlots = 65;
constexpr int kFaultWaitSteps = 100; // 10 s in all before a fault gives up on the watcher
SignalAction gSignalActions[kSignalSlots] = {};
int gSignalPipe[2] = {-1, -1};
std::atomic<pid_t> gWatcherProcess{0};
thread_local bool tIsWatcher = false;
std::atomic<LibrarySignalProc> gQuitHandler{nullptr};

SignalAction actionFor(int number) {
    switch (number) {
    case SIGINT:
    case SIGTERM:
        return SignalAction::Terminate;
    case SIGILL:
    case SIGABRT:
    case SIGBUS:
    case SIGSEGV:
    case SIGFPE:
    case SIGSYS:
        return SignalAction::Fault;
    default:
        return SignalAction::Ignore;
    }
}

// Ending statuses: an interrupted or terminated process reports 128 + the signal, a fault -1.
int exitStatusFor(int number) {
    return actionFor(number) == SignalAction::Fault ? -1 : 128 + number;
}

void onSignal(int number) {
    int savedErrno = errno;
    SignalAction action =
        (number > 0 && number < kSignalSlots) ? gSignalActions[number] : SignalAction::Ignore;
    if (action == SignalAction::Ignore) {
        errno = savedErrno;
        return;
    }
    bool watched = gWatcherProcess.load() == getpid() && !tIsWatcher;
    if (!watched) {
        // No ordinary context is left to run the exit procedures in.
        _exit(exitStatusFor(number) & 0xFF);
    }
    auto byte = static_cast<unsigned char>(number);
    ssize_t written = write(gSignalPipe[1], &byte, 1);
    (void)written;
    if (action == SignalAction::Terminate) {
        errno = savedErrno;
        return;
    }
    for (int i = 0; i < kFaultWaitSteps; ++i) {
        timespec step{0, 100000000};
        nanosleep(&step, nullptr);
    }
    _exit(exitStatusFor(number) & 0xFF);
}

void* watchSignals(void*) {
    tIsWatcher = true;
    for (;;) {
        unsigned char byte = 0;
        ssize_t got = read(gSignalPipe[0], &byte, 1);
        if (got == 1) {
            bool fault = actionFor(byte) == SignalAction::Fault;
            if (LibrarySignalProc quit = gQuitHandler.load(); quit != nullptr && !fault) {
                quit(byte);
                continue;
            }
            Interrupt_Enter(!fault);
            Library_RunExitProcs();
            std::fflush(nullptr);
            _exit(exitStatusFor(byte) & 0xFF);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return nullptr;
    }
}

bool startWatcher() {
    if (gSignalPipe[0] >= 0) {
        close(gSignalPipe[0]);
        close(gSignalPipe[1]);
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
    if (pipe2(gSignalPipe, O_CLOEXEC) != 0) {
        return false;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The watcher is born with the ending signals blocked, so that the kernel always hands them
    // to a thread whose handler can pass them on to the watcher.
    sigset_t ending;
    sigset_t previous;
    sigemptyset(&ending);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&ending, number);
    }
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    pthread_t thread;
    bool started = pthread_create(&thread, &attributes, watchSignals, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    if (started) {
        pthread_setname_np(thread, "signal-watcher");
        gWatcherProcess.store(getpid());
    }
    return started;
}

// The handler for every signal of the platform's 1 to 31 but kill and stop, by name. Returns
// the errno of the last failure, 0 when all succeeded.
int installSignalHandlers() {
    if (gWatcherProcess.load() != getpid() && !startWatcher()) {
        return errno != 0 ? errno : EAGAIN;
    }
    int lastError = 0;
    for (const char* name : Carbon::kPlatformSignalNames) {
        int number = Carbon::SignalNumberByName(name);
        if (number <= 0 || number >= kSignalSlots) {
            continue;
        }
        gSignalActions[number] = actionFor(number);
        if (int error = Carbon::InstallSignalHandlerByName(name, onSignal); error != 0) {
            lastError = error;
        }
    }
    return lastError;
}

// --- Random numbers --------------------------------------------------------------------------

std::uint32_t draw() {
    std::uint64_t product = std::uint64_t(gState.seed.load()) * 16807u;
    auto next = std::uint32_t((product % 0x80000000u) + (product >> 31) + 0x80000001u);
    gState.seed.store(next);
    std::uint32_t value = next & 0xFFFF;
    return value == 0x8000 ? 0 : value;
}

} // namespace

OSStatus Library_Startup() {
    if (gState.started) {
        return kLibNoErr;
    }
    SInt32 version = 0;
    if (!systemVersion(&version)) {
        return kLibErrGeneral;
    }
    if (version <= 0x06FF) {
        return kLibErrUnsupported;
    }
    gState.macOSX = version > 0x0FFF;
    if (gState.macOSX) {
        if (GlobalLock_Region() == nullptr) {
            return kLibErrNoMemory;
        }
        if (gState.taskStorageIndex.load() == kNoIndex) {
            TaskStorageIndex index = 0;
            if (MPAllocateTaskStorageIndex(&index) != noErr) {
                return kLibErrNoMemory;
            }
            gState.taskStorageIndex.store(index);
        }
    }
    SInt32 threads = 0;
    gState.threadManager = Gestalt(gestaltThreadMgrAttr, &threads) == 0 &&
                           (threads & (1 << gestaltThreadMgrPresent)) != 0;
    gState.started = true;
    gState.startMilliseconds.store(Clock_Milliseconds() - 1000);
    gState.seed.store(rotateLeft(std::uint32_t(Clock_Microseconds()), TickCount() % 32));
    if (OSStatus status = TextEnc_Init(); status != kLibNoErr) {
        Library_Stop();
        return status;
    }
    return kLibNoErr;
}

void Library_Stop() {
    if (gState.started) {
        Library_RunExitProcs();
        gState.started = false;
    }
}

bool Library_IsStarted() {
    return gState.started;
}

bool Library_IsMacOSX() {
    if (gState.started) {
        return gState.macOSX;
    }
    SInt32 version = 0;
    return systemVersion(&version) && version > 0x0FFF;
}

std::uint64_t Library_StartMilliseconds() {
    return gState.startMilliseconds.load();
}

void Library_Idle() {
    for (int i = 0; i < gState.idleProcs.count; ++i) {
        if (!gState.idleRunning[i]) {
            gState.idleRunning[i] = true;
            gState.idleProcs.procs[i]();
            gState.idleRunning[i] = false;
        }
    }
    Thread_IdleShare();
    if (gState.inIdleTimer) {
        MPYield();
    }
    gState.lastIdleTick.store(TickCount());
}

void Library_IdleBrief() {
    if (Library_IsMacOSX()) {
        AbsoluteTime deadline = AddDurationToAbsolute(kDurationMillisecond, UpTime());
        MPDelayUntil(&deadline);
    }
    Library_Idle();
}

OSStatus Library_Delay(std::uint32_t milliseconds) {
    if (milliseconds == 0) {
        return kLibNoErr;
    }
    if (Library_IsMacOSX()) {
        while (milliseconds != 0) {
            std::uint32_t step = milliseconds < 50 ? milliseconds : 50;
            AbsoluteTime deadline = AddDurationToAbsolute(Duration(step), UpTime());
            Library_Idle();
            MPDelayUntil(&deadline);
            milliseconds -= step;
        }
        return kLibNoErr;
    }
    // Compared by difference, so a deadline past the 32-bit wrap still waits its time.
    auto deadline = std::uint32_t(Clock_Milliseconds()) + milliseconds;
    do {
        Library_Idle();
    } while (std::int32_t(std::uint32_t(Clock_Milliseconds()) - deadline) <= 0);
    return kLibNoErr;
}

void Library_AddIdleProc(LibraryProc proc) {
    ProcTable& table = gState.idleProcs;
    if (proc == nullptr || table.contains(proc) || table.count == kMaxProcs) {
        return;
    }
    table.procs[table.count++] = proc;
}

void Library_SetIdleQuietTest(LibraryProc proc, LibraryQuietProc quiet) {
    const ProcTable& table = gState.idleProcs;
    for (int i = 0; i < table.count; ++i) {
        if (table.procs[i] == proc) {
            gState.idleQuiet[i] = quiet;
        }
    }
}

void Library_WakeIdle() {
    if (gState.idleHeld.exchange(false) && gState.idleTimer != nullptr) {
        SetEventLoopTimerNextFireTime(gState.idleTimer, kIdleSeconds);
    }
}

void Library_AddExitProc(LibraryProc proc) {
    ProcTable& table = gState.exitProcs;
    if (proc == nullptr || table.contains(proc) || table.count == kMaxProcs) {
        return;
    }
    if (Library_InstallExitHandling() != kLibNoErr) {
        return;
    }
    table.procs[table.count++] = proc;
}

OSStatus Library_InstallExitHandling() {
    if (!Library_IsMacOSX()) {
        return kLibNoErr;
    }
    if (!gState.atexitRegistered) {
        if (!gState.atexitHooked) {
            if (std::atexit(Library_RunExitProcs) != 0) {
                return kLibErrNoMemory;
            }
            gState.atexitHooked = true;
        }
        gState.atexitRegistered = true;
    }
    // A forked child has no watcher thread of its own until it installs exit handling again;
    // until then a signal ends it at once.
    if (!gState.signalsInstalled || gWatcherProcess.load() != getpid()) {
        if (int error = installSignalHandlers(); error != 0) {
            return error;
        }
        gState.signalsInstalled = true;
    }
    if (gState.idleTimer == nullptr) {
        if (gState.idleTimerUPP == nullptr) {
            gState.idleTimerUPP = NewEventLoopTimerUPP(idleTimerFired);
            if (gState.idleTimerUPP == nullptr) {
                return kLibErrNoMemory;
            }
        }
        gState.idleHeld.store(false);
        if (InstallEventLoopTimer(GetMainEventLoop(), kIdleSeconds, kIdleSeconds,
                                  gState.idleTimerUPP, nullptr, &gState.idleTimer) != noErr) {
            gState.idleTimer = nullptr;
            return kLibErrGeneral;
        }
    }
    return kLibNoErr;
}

void Library_RemoveIdleTimer() {
    if (gState.idleTimer != nullptr) {
        RemoveEventLoopTimer(gState.idleTimer);
        gState.idleTimer = nullptr;
    }
    gState.idleHeld.store(false);
    if (gState.idleTimerUPP != nullptr) {
        DisposeEventLoopTimerUPP(gState.idleTimerUPP);
        gState.idleTimerUPP = nullptr;
    }
    gState.atexitRegistered = false;
}

void Library_SetQuitHandler(LibrarySignalProc handler) {
    gQuitHandler.store(handler);
}

void Library_RunExitProcs() {
    if (gState.inCleanup || (Library_IsMacOSX() && !gState.atexitRegistered)) {
        return;
    }
    if (gState.inCleanup.exchange(true)) {
        return; // another thread is already running them
    }
    std::atomic_ref<std::uint32_t>(gState.interruptCount).store(0);
    while (Interrupt_IsActive()) {
        Interrupt_Leave(true);
    }
    if (GlobalLock_IsHeld()) {
        GlobalLock_ResetDepth();
    }
    ProcTable& table = gState.exitProcs;
    while (table.count > 0) {
        LibraryProc proc = table.procs[--table.count];
        table.procs[table.count] = nullptr;
        if (proc != nullptr) {
            proc();
        }
    }
    if (Library_IsMacOSX()) {
        TaskStorageIndex index = gState.taskStorageIndex.exchange(kNoIndex);
        if (index != kNoIndex) {
            MPDeallocateTaskStorageIndex(index);
        }
        GlobalLock_DeleteRegion();
    }
    Library_RemoveIdleTimer();
    gState.inCleanup = false;
}

void Interrupt_Enter(bool takeLock) {
    if (!Library_IsMacOSX()) {
        Atomic_Add(&gState.interruptCount, 1);
        return;
    }
    TaskStorageIndex index = gState.taskStorageIndex.load();
    if (index != kNoIndex) {
        MPSetTaskStorageValue(index, MPGetTaskStorageValue(index) + 1);
    }
    if (takeLock && GlobalLock_HasRegion()) {
        CritRegion_Enter(GlobalLock_Region(), kDurationForever);
    }
}

void Interrupt_Leave(bool releaseLock) {
    if (!Library_IsMacOSX()) {
        if (std::atomic_ref<std::uint32_t>(gState.interruptCount).load() != 0) {
            Atomic_Add(&gState.interruptCount, -1);
        }
        return;
    }
    if (releaseLock && GlobalLock_HasRegion()) {
        CritRegion_Exit(GlobalLock_Region());
    }
    TaskStorageIndex index = gState.taskStorageIndex.load();
    if (index != kNoIndex) {
        TaskStorageValue count = MPGetTaskStorageValue(index);
        if (count > 0) {
            MPSetTaskStorageValue(index, count - 1);
        }
    }
}

bool Interrupt_IsActive() {
    if (!Library_IsMacOSX()) {
        return std::atomic_ref<std::uint32_t>(gState.interruptCount).load() > 0;
    }
    TaskStorageIndex index = gState.taskStorageIndex.load();
    return index != kNoIndex && MPGetTaskStorageValue(index) != 0;
}

bool Library_IsAtInterrupt() {
    return Interrupt_IsActive();
}

void Library_HoldHook() {}

void Library_ReleaseHook() {}

std::uint32_t Library_SetSeed(std::uint32_t seed) {
    return gState.seed.exchange(seed);
}

std::int32_t Library_Random(std::int32_t low, std::int32_t high) {
    std::uint32_t range = std::uint32_t(high) - std::uint32_t(low);
    std::uint64_t offset = 0;
    if (range <= 0xFFFF) {
        offset = (std::uint64_t(draw()) * range) >> 16;
    } else {
        std::uint32_t upper = draw();
        std::uint32_t value = (upper << 16) | draw();
        offset = (std::uint64_t(value) * range) >> 32;
    }
    return std::int32_t(std::uint32_t(low) + std::uint32_t(offset));
}
