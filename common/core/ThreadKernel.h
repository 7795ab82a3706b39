#pragma once
// The library's cooperative thread kernel: objects a caller can wait on (threads, mutexes,
// semaphores, block queues, flag bytes, asynchronous I/O blocks) with a time-out, its mutexes and
// counting semaphores, and blocking wrappers for asynchronous I/O. This library creates no kernel
// threads and never switches the kernel on, so a wait polls its objects until they are ready or
// the deadline passes. Any thread.

#include "Carbon/MacTypes.h"
#include "core/BlockQueue.h"

#include <cstdint>

// Wait kinds; any other value is a ThreadWaitProc cast to the kind.
constexpr std::intptr_t kWaitThreads = -1;
constexpr std::intptr_t kWaitMutexes = -2;
constexpr std::intptr_t kWaitSemaphores = -3;
constexpr std::intptr_t kWaitQueues = -4;
constexpr std::intptr_t kWaitFlags = -5;
constexpr std::intptr_t kWaitIO = -100;
constexpr std::intptr_t kWaitSleep = 0;
constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;

// A caller's readiness test: a bit set of the ready objects (bit i for object i), or for queues
// the element got. It may take what it tests (a mutex, a unit).
using ThreadWaitProc = std::uintptr_t (*)(std::uint32_t count, void* const* objects, bool all);

// The result of the wait function, or 0 when the time-out passed first (or at once with
// failFast). timeoutMilliseconds kWaitForever waits without limit.
std::uintptr_t Thread_WaitForObjects(std::intptr_t kind, std::uint32_t count, void* const* objects,
                                     std::uint32_t timeoutMilliseconds, bool all, bool failFast);
std::uintptr_t Thread_WaitForIO(std::intptr_t kind, void* parameterBlock,
                                std::uint32_t timeoutMilliseconds);
void Thread_Yield();
std::uint32_t Thread_Sleep(std::uint32_t handle);
std::uint32_t Thread_Current();
std::uint32_t Thread_Suspend(std::uint32_t handle);
std::uint32_t Thread_Resume(std::uint32_t handle);
bool Thread_IsValid(std::uint32_t handle);
std::uint32_t Thread_ReadyCount();
std::uint32_t Thread_RunnableCount();
// The kernel's share of an idle pass (Library_Idle); nothing while the kernel is off.
void Thread_IdleShare();

constexpr std::uint32_t kMutexMagic = 0xDEADBEEF;

struct Mutex {
    BlockQueueElement link; // in the free list or its owner's list
    std::uint32_t magic;
    std::uint32_t lockCount;
    std::uint32_t owner; // the owning task's id, 0 when free
};

OSStatus Mutex_Init(Mutex* mutex);
// -7002 when it cannot be taken (another task holds it).
OSStatus Mutex_Dispose(Mutex* mutex);
// True when the caller now holds it (first lock, or again by its owner).
bool Mutex_TryLock(Mutex* mutex);
// -7002 when the caller does not own it.
OSStatus Mutex_Unlock(Mutex* mutex);

struct Semaphore {
    std::uint32_t count;
};

OSStatus Sema_Init(Semaphore* semaphore);
OSStatus Sema_Dispose(Semaphore* semaphore);
// Each returns the count before the call.
std::uint32_t Sema_Signal(Semaphore* semaphore);
std::uint32_t Sema_TryWait(Semaphore* semaphore);
std::uint32_t Sema_Pulse(Semaphore* semaphore);

// An asynchronous I/O request: ioResult is positive while it is pending and the status (0 or
// less) once done; the calls start the request and return at once.
struct ThreadIOParam;
using ThreadIOProc = OSStatus (*)(ThreadIOParam* block);
struct ThreadIOParam {
    std::int32_t ioResult;
    ThreadIOProc readAsync;
    ThreadIOProc writeAsync;
    void* refCon;
};

// Start the read or write and wait for it: the request's status.
OSStatus Thread_ReadSync(ThreadIOParam* block);
OSStatus Thread_WriteSync(ThreadIOParam* block);
