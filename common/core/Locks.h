#pragma once
// Locks of the common library: a recursive critical region owned by one task (thread) at a
// time, the process-wide lock that serialises the library's shared words, queues and lists,
// atomic word operations over it, and the notifier lock that a network endpoint embeds to keep
// its notifier out while the client works on it. Every function here may be called on any
// thread, including timer callbacks and network notifiers.

#include "Carbon/MacTypes.h"
#include "Carbon/Multiprocessing.h"

#include <atomic>
#include <cstdint>

// Recursive critical region. Owner and depth are read by other tasks without the semaphore.
struct CritRegion {
    std::atomic<MPTaskID> owner;
    std::atomic<std::uint32_t> depth;
    MPSemaphoreID semaphore;
};

// -50 for a null out pointer, -108 when the block cannot be allocated, the semaphore's error.
OSStatus CritRegion_Create(CritRegion** outRegion);
// -50 for none, -29298 while some task holds it (the region is kept).
OSStatus CritRegion_Delete(CritRegion* region);
// timeout in Duration units; kDurationForever (0x7FFFFFFF) waits without limit. The owner
// entering again only deepens; a time-out returns the wait's error.
OSStatus CritRegion_Enter(CritRegion* region, Duration timeout);
// -29298 when the caller is not the owner.
OSStatus CritRegion_Exit(CritRegion* region);
// Stores the depth when the caller owns the region, else 0.
OSStatus CritRegion_GetDepth(CritRegion* region, std::uint32_t* outDepth);

// The process-wide recursive lock. The state word is the caller's and is neither read nor
// written. Library_Startup creates its region; a lock taken before that creates it on demand.
void GlobalLock_Enter(void* state = nullptr);
void GlobalLock_Leave(void* state = nullptr);
bool GlobalLock_IsHeld();
// Forgets the caller's nesting without leaving the region (used on the way out of the process).
void GlobalLock_ResetDepth();
// The region of the process-wide lock, creating it when none exists; null without memory.
CritRegion* GlobalLock_Region();
// Deletes the region unless some task holds it (then it stays): 0 or the delete error.
OSStatus GlobalLock_DeleteRegion();
bool GlobalLock_HasRegion();

// Word operations under the process-wide lock; the bit tests read without it. Bit numbers count
// from the least significant bit; a number whose value modulo 64 is 32 or more addresses nothing.
std::uint32_t Atomic_Add(std::uint32_t* word, std::int32_t delta);
std::uint32_t Atomic_Swap(std::uint32_t* word, std::uint32_t newValue);
std::uint32_t Atomic_Exchange(std::uint32_t* word, std::uint32_t unused, std::uint32_t newValue);
bool Atomic_SetBit(std::uint32_t* word, std::uint32_t bit);
bool Atomic_ClearBit(std::uint32_t* word, std::uint32_t bit);
bool Atomic_TestBit(const std::uint32_t* word, std::uint32_t bit);

// The notifier of a network provider: the Open Transport service registers these so that a
// notifier lock in provider mode can keep the provider's notifier out. Enter answers whether it
// entered.
using NotifierEnterProc = bool (*)(void* provider);
using NotifierLeaveProc = void (*)(void* provider);
void NotifierLock_SetProviderProcs(NotifierEnterProc enter, NotifierLeaveProc leave);

constexpr std::uint32_t kNotifierLockMagic = 0xDEAD1CE5;

// Embedded in its owner's structure; zero until initialised.
struct NotifierLock {
    std::uint32_t magic;
    CritRegion* region;
    void* provider;
    std::uint16_t nesting;
    std::uint8_t enteredNotifier;
};

// 0, or -7004 when the per-task storage cannot be had (the lock is then disposed).
OSStatus NotifierLock_InitForProvider(NotifierLock* lock, void* provider);
// 0, or -7004 when the per-task storage or the region cannot be created.
OSStatus NotifierLock_Init(NotifierLock* lock);
// -7002 when the region cannot be deleted (lock untouched), else 0 and the lock zeroed.
OSStatus NotifierLock_Dispose(NotifierLock* lock);
void NotifierLock_Enter(NotifierLock* lock);
void NotifierLock_Leave(NotifierLock* lock);
// The calling task is inside some notifier lock.
bool NotifierLock_IsInside();
void NotifierLock_ResetTask();
