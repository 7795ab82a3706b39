#include "core/ThreadKernel.h"

#include <atomic>
#include <vector>

#include "Carbon/Clocks.h"
#include "Carbon/Multiprocessing.h"
#include "core/Locks.h"
#include "core/Status.h"
#include "core/Time.h"

namespace {

constexpr std::uint32_t kKernelRunning = 1;
constexpr std::uint64_t kNoDeadline = ~std::uint64_t(0);

std::uint32_t gKernelWord = 0;
BlockQueue gFreeMutexes{};
BlockQueue gOwnedMutexes{};
BlockQueue gReadyThreads{};
BlockQueue gWaitingThreads{};
BlockQueue gExaminedThreads{};

// Handle table: a handle's upper 16 bits index a slot, its lower 16 bits must equal the slot's
// check value. No operation of this library fills it.
struct HandleSlot {
    void* record;
    std::uint16_t check;
};
std::vector<HandleSlot> gHandleTable;

std::uintptr_t testEach(std::uint32_t count, void* const* objects, bool (*ready)(void*)) {
    std::uintptr_t bits = 0;
    for (std::uint32_t i = 0; i < count && i < 64; ++i) {
        if (ready(objects[i])) {
            bits |= std::uintptr_t(1) << i;
        }
    }
    return bits;
}

std::uintptr_t allBits(std::uint32_t count) {
    return count >= 64 ? ~std::uintptr_t(0) : (std::uintptr_t(1) << count) - 1;
}

// Tries every object; with `all`, what was taken is given back unless everything was.
std::uintptr_t takeEach(std::uint32_t count, void* const* objects, bool all, bool (*take)(void*),
                        void (*giveBack)(void*)) {
    std::uintptr_t bits = testEach(count, objects, take);
    if (all && bits != allBits(count)) {
        for (std::uint32_t i = 0; i < count && i < 64; ++i) {
            if (bits & (std::uintptr_t(1) << i)) {
                giveBack(objects[i]);
            }
        }
        return 0;
    }
    return bits;
}

std::uintptr_t waitResult(std::intptr_t kind, std::uint32_t count, void* const* objects, bool all) {
    switch (kind) {
    case kWaitThreads:
        return testEach(count, objects, [](void* object) {
            return !Thread_IsValid(std::uint32_t(reinterpret_cast<std::uintptr_t>(object)));
        });
    case kWaitMutexes:
        return takeEach(
            count, objects, all, [](void* m) { return Mutex_TryLock(static_cast<Mutex*>(m)); },
            [](void* m) { Mutex_Unlock(static_cast<Mutex*>(m)); });
    case kWaitSemaphores:
        return takeEach(
            count, objects, all,
            [](void* s) { return Sema_TryWait(static_cast<Semaphore*>(s)) > 0; },
            [](void* s) { Sema_Signal(static_cast<Semaphore*>(s)); });
    case kWaitQueues:
        for (std::uint32_t i = 0; i < count; ++i) {
            if (void* element = BlockQueue_Get(static_cast<BlockQueue*>(objects[i]))) {
                return reinterpret_cast<std::uintptr_t>(element);
            }
        }
        return 0;
    case kWaitFlags:
        return testEach(count, objects, [](void* flag) {
            return std::atomic_ref<std::uint8_t>(*static_cast<std::uint8_t*>(flag)).load() != 0;
        });
    case kWaitIO:
        return testEach(count, objects, [](void* block) {
            auto* io = static_cast<ThreadIOParam*>(block);
            return std::atomic_ref<std::int32_t>(io->ioResult).load() <= 0;
        });
    case kWaitSleep:
        return 0;
    default:
        return reinterpret_cast<ThreadWaitProc>(kind)(count, objects, all);
    }
}

std::uint32_t currentOwner() {
    return MPCurrentTaskID();
}

OSStatus runSync(ThreadIOParam* block, ThreadIOProc call) {
    if (block == nullptr || call == nullptr) {
        return kLibErrBadArgument;
    }
    std::atomic_ref<std::int32_t>(block->ioResult).store(0);
    OSStatus status = call(block);
    if (status != noErr) {
        return status;
    }
    if (std::atomic_ref<std::int32_t>(block->ioResult).load() > 0) {
        Thread_WaitForIO(kWaitIO, block, kWaitForever);
    }
    return std::atomic_ref<std::int32_t>(block->ioResult).load();
}

} // namespace

std::uintptr_t Thread_WaitForObjects(std::intptr_t kind, std::uint32_t count, void* const* objects,
                                     std::uint32_t timeoutMilliseconds, bool all, bool failFast) {
    std::uint64_t deadline = timeoutMilliseconds == kWaitForever
                                 ? kNoDeadline
                                 : Clock_Microseconds() + std::uint64_t(timeoutMilliseconds) * 1000;
    for (;;) {
        if (std::uintptr_t result = waitResult(kind, count, objects, all)) {
            return result;
        }
        if (failFast || Clock_Microseconds() >= deadline) {
            return 0;
        }
        // Without kernel threads the caller polls, a millisecond at a time.
        AbsoluteTime next = AddDurationToAbsolute(kDurationMillisecond, UpTime());
        MPDelayUntil(&next);
    }
}

std::uintptr_t Thread_WaitForIO(std::intptr_t kind, void* parameterBlock,
                                std::uint32_t timeoutMilliseconds) {
    return Thread_WaitForObjects(kind, 1, &parameterBlock, timeoutMilliseconds, false, false);
}

void Thread_Yield() {}

std::uint32_t Thread_Sleep(std::uint32_t) {
    return 0;
}

std::uint32_t Thread_Current() {
    return 0;
}

std::uint32_t Thread_Suspend(std::uint32_t) {
    return 0;
}

std::uint32_t Thread_Resume(std::uint32_t) {
    return 0;
}

bool Thread_IsValid(std::uint32_t handle) {
    GlobalLock_Enter();
    std::uint32_t slot = handle >> 16;
    bool valid = slot < gHandleTable.size() && gHandleTable[slot].record != nullptr &&
                 gHandleTable[slot].check == (handle & 0xFFFF);
    GlobalLock_Leave();
    return valid;
}

std::uint32_t Thread_ReadyCount() {
    return BlockQueue_Count(&gReadyThreads);
}

std::uint32_t Thread_RunnableCount() {
    return BlockQueue_Count(&gReadyThreads) + BlockQueue_Count(&gWaitingThreads) +
           BlockQueue_Count(&gExaminedThreads) + 1;
}

void Thread_IdleShare() {
    // The switch step returns at once, so a running kernel would get nothing more than this.
    if (!Atomic_TestBit(&gKernelWord, kKernelRunning)) {
        return;
    }
}

OSStatus Mutex_Init(Mutex* mutex) {
    if (mutex == nullptr) {
        return kLibErrBadArgument;
    }
    *mutex = Mutex{};
    mutex->magic = kMutexMagic;
    BlockQueue_Put(&gFreeMutexes, &mutex->link);
    return kLibNoErr;
}

OSStatus Mutex_Dispose(Mutex* mutex) {
    if (mutex == nullptr || mutex->magic != kMutexMagic) {
        return kLibErrBadArgument;
    }
    GlobalLock_Enter();
    if (!Mutex_TryLock(mutex)) {
        GlobalLock_Leave();
        return kLibErrBadState;
    }
    BlockQueue_Remove(mutex->link.owner, &mutex->link);
    *mutex = Mutex{};
    GlobalLock_Leave();
    return kLibNoErr;
}

bool Mutex_TryLock(Mutex* mutex) {
    if (mutex == nullptr || mutex->magic != kMutexMagic) {
        return false;
    }
    std::uint32_t self = currentOwner();
    bool taken = false;
    GlobalLock_Enter();
    if (mutex->lockCount == 0) {
        BlockQueue_Remove(&gFreeMutexes, &mutex->link);
        BlockQueue_Put(&gOwnedMutexes, &mutex->link);
        mutex->owner = self;
        mutex->lockCount = 1;
        taken = true;
    } else if (mutex->owner == self) {
        ++mutex->lockCount;
        taken = true;
    }
    GlobalLock_Leave();
    return taken;
}

OSStatus Mutex_Unlock(Mutex* mutex) {
    if (mutex == nullptr || mutex->magic != kMutexMagic) {
        return kLibErrBadArgument;
    }
    OSStatus status = kLibNoErr;
    GlobalLock_Enter();
    if (mutex->lockCount == 0 || mutex->owner != currentOwner()) {
        status = kLibErrBadState;
    } else if (--mutex->lockCount == 0) {
        mutex->owner = 0;
        BlockQueue_Remove(&gOwnedMutexes, &mutex->link);
        BlockQueue_Put(&gFreeMutexes, &mutex->link);
    }
    GlobalLock_Leave();
    return status;
}

OSStatus Sema_Init(Semaphore* semaphore) {
    if (semaphore != nullptr) {
        *semaphore = Semaphore{};
    }
    return kLibNoErr;
}

OSStatus Sema_Dispose(Semaphore* semaphore) {
    return Sema_Init(semaphore);
}

std::uint32_t Sema_Signal(Semaphore* semaphore) {
    return semaphore != nullptr ? Atomic_Add(&semaphore->count, 1) : 0;
}

std::uint32_t Sema_TryWait(Semaphore* semaphore) {
    if (semaphore == nullptr) {
        return 0;
    }
    GlobalLock_Enter();
    std::atomic_ref<std::uint32_t> count(semaphore->count);
    std::uint32_t previous = count.load();
    if (previous > 0) {
        count.store(previous - 1);
    }
    GlobalLock_Leave();
    return previous;
}

std::uint32_t Sema_Pulse(Semaphore* semaphore) {
    std::uint32_t previous = Sema_Signal(semaphore);
    Thread_Yield();
    Sema_TryWait(semaphore);
    return previous;
}

OSStatus Thread_ReadSync(ThreadIOParam* block) {
    return runSync(block, block != nullptr ? block->readAsync : nullptr);
}

OSStatus Thread_WriteSync(ThreadIOParam* block) {
    return runSync(block, block != nullptr ? block->writeAsync : nullptr);
}
