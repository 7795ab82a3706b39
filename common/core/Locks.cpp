#include "core/Locks.h"

#include <new>

#include "Carbon/MacMemory.h"
#include "core/RuntimeState.h"
#include "core/Status.h"

namespace {

constexpr OSStatus kNotHeldErr = kMPInsufficientResourcesErr; // -29298
constexpr TaskStorageIndex kNoIndex = 0xFFFFFFFF;

std::atomic<CritRegion*> gProcessRegion{nullptr};
std::atomic<std::uint32_t> gGlobalDepth{0};

std::atomic<TaskStorageIndex> gNotifierIndex{kNoIndex};
std::atomic<NotifierEnterProc> gEnterNotifier{nullptr};
std::atomic<NotifierLeaveProc> gLeaveNotifier{nullptr};

// The word's mask for a bit number, or 0 when the number addresses nothing.
std::uint32_t maskOf(std::uint32_t bit) {
    bit %= 64;
    return bit < 32 ? (1u << bit) : 0;
}

bool heldBySomeTask(const CritRegion* region) {
    return region->owner.load() != 0 && region->depth.load() != 0;
}

bool ownsRegion(CritRegion* region) {
    return region->owner.load() == MPCurrentTaskID() && region->depth.load() != 0;
}

// The process-wide notifier nesting index, allocated the first time; false without storage.
bool notifierIndexReady() {
    if (!Library_IsMacOSX()) {
        gNotifierIndex.store(0);
        return true;
    }
    if (gNotifierIndex.load() != kNoIndex) {
        return true;
    }
    GlobalLock_Enter();
    bool ready = true;
    if (gNotifierIndex.load() == kNoIndex) {
        TaskStorageIndex index = 0;
        ready = MPAllocateTaskStorageIndex(&index) == noErr;
        if (ready) {
            gNotifierIndex.store(index);
        }
    }
    GlobalLock_Leave();
    return ready;
}

void addTaskNesting(std::int32_t delta) {
    TaskStorageIndex index = gNotifierIndex.load();
    if (index == kNoIndex || !Library_IsMacOSX()) {
        return;
    }
    TaskStorageValue count = MPGetTaskStorageValue(index);
    if (delta < 0 && count == 0) {
        return;
    }
    MPSetTaskStorageValue(index, count + TaskStorageValue(std::intptr_t(delta)));
}

} // namespace

OSStatus CritRegion_Create(CritRegion** outRegion) {
    if (outRegion == nullptr) {
        return paramErr;
    }
    *outRegion = nullptr;
    Ptr block = NewPtrClear(Size(sizeof(CritRegion)));
    if (block == nullptr) {
        return memFullErr;
    }
    auto* region = new (block) CritRegion{{0}, {0}, nullptr};
    OSStatus status = MPCreateSemaphore(1, 1, &region->semaphore);
    if (status != noErr) {
        region->~CritRegion();
        DisposePtr(block);
        return status;
    }
    *outRegion = region;
    return noErr;
}

OSStatus CritRegion_Delete(CritRegion* region) {
    if (region == nullptr) {
        return paramErr;
    }
    if (heldBySomeTask(region)) {
        return kNotHeldErr;
    }
    OSStatus status = MPDeleteSemaphore(region->semaphore);
    if (status != noErr) {
        return status;
    }
    region->~CritRegion();
    DisposePtr(reinterpret_cast<Ptr>(region));
    return noErr;
}

OSStatus CritRegion_Enter(CritRegion* region, Duration timeout) {
    if (region == nullptr) {
        return paramErr;
    }
    MPTaskID self = MPCurrentTaskID();
    if (region->owner.load() == self) {
        region->depth.fetch_add(1);
        return noErr;
    }
    OSStatus status = MPWaitOnSemaphore(region->semaphore, timeout);
    if (status != noErr) {
        return status;
    }
    region->owner.store(self);
    region->depth.store(1);
    return noErr;
}

OSStatus CritRegion_Exit(CritRegion* region) {
    if (region == nullptr) {
        return paramErr;
    }
    if (region->owner.load() != MPCurrentTaskID() || region->depth.load() == 0) {
        return kNotHeldErr;
    }
    if (region->depth.fetch_sub(1) != 1) {
        return noErr;
    }
    region->owner.store(0);
    return MPSignalSemaphore(region->semaphore);
}

OSStatus CritRegion_GetDepth(CritRegion* region, std::uint32_t* outDepth) {
    if (region == nullptr || outDepth == nullptr) {
        return paramErr;
    }
    *outDepth = region->owner.load() == MPCurrentTaskID() ? region->depth.load() : 0;
    return noErr;
}

CritRegion* GlobalLock_Region() {
    CritRegion* region = gProcessRegion.load();
    if (region != nullptr) {
        return region;
    }
    CritRegion* created = nullptr;
    if (CritRegion_Create(&created) != noErr) {
        return nullptr;
    }
    if (!gProcessRegion.compare_exchange_strong(region, created)) {
        CritRegion_Delete(created);
        return region;
    }
    return created;
}

bool GlobalLock_HasRegion() {
    return gProcessRegion.load() != nullptr;
}

OSStatus GlobalLock_DeleteRegion() {
    CritRegion* region = gProcessRegion.load();
    if (region == nullptr) {
        return noErr;
    }
    if (heldBySomeTask(region)) {
        return kNotHeldErr;
    }
    gProcessRegion.store(nullptr);
    return CritRegion_Delete(region);
}

void GlobalLock_Enter(void*) {
    if (!GlobalLock_IsHeld()) {
        CritRegion_Enter(GlobalLock_Region(), kDurationForever);
    }
    gGlobalDepth.fetch_add(1);
}

void GlobalLock_Leave(void*) {
    if (!GlobalLock_IsHeld()) {
        return; // a leave without an enter must not release another task's hold
    }
    if (gGlobalDepth.fetch_sub(1) == 1) {
        CritRegion_Exit(gProcessRegion.load());
    }
}

bool GlobalLock_IsHeld() {
    CritRegion* region = gProcessRegion.load();
    return gGlobalDepth.load() != 0 && region != nullptr && ownsRegion(region);
}

void GlobalLock_ResetDepth() {
    gGlobalDepth.store(0);
}

std::uint32_t Atomic_Add(std::uint32_t* word, std::int32_t delta) {
    GlobalLock_Enter();
    std::uint32_t previous = std::atomic_ref<std::uint32_t>(*word).fetch_add(std::uint32_t(delta));
    GlobalLock_Leave();
    return previous;
}

std::uint32_t Atomic_Swap(std::uint32_t* word, std::uint32_t newValue) {
    GlobalLock_Enter();
    std::uint32_t previous = std::atomic_ref<std::uint32_t>(*word).exchange(newValue);
    GlobalLock_Leave();
    return previous;
}

std::uint32_t Atomic_Exchange(std::uint32_t* word, std::uint32_t, std::uint32_t newValue) {
    return Atomic_Swap(word, newValue);
}

bool Atomic_SetBit(std::uint32_t* word, std::uint32_t bit) {
    std::uint32_t mask = maskOf(bit);
    if (mask == 0) {
        return false;
    }
    std::atomic_ref<std::uint32_t> shared(*word);
    if (shared.load() & mask) {
        return true;
    }
    GlobalLock_Enter();
    std::uint32_t previous = shared.fetch_or(mask);
    GlobalLock_Leave();
    return (previous & mask) != 0;
}

bool Atomic_ClearBit(std::uint32_t* word, std::uint32_t bit) {
    std::uint32_t mask = maskOf(bit);
    if (mask == 0) {
        return false;
    }
    std::atomic_ref<std::uint32_t> shared(*word);
    if ((shared.load() & mask) == 0) {
        return false;
    }
    GlobalLock_Enter();
    std::uint32_t previous = shared.fetch_and(~mask);
    GlobalLock_Leave();
    return (previous & mask) != 0;
}

bool Atomic_TestBit(const std::uint32_t* word, std::uint32_t bit) {
    std::uint32_t mask = maskOf(bit);
    std::atomic_ref<std::uint32_t> shared(*const_cast<std::uint32_t*>(word));
    return mask != 0 && (shared.load() & mask) != 0;
}

// Zeroes and tags the lock; without a provider it gets its own region on 10 or later.
static OSStatus initNotifierLock(NotifierLock* lock, void* provider) {
    if (lock == nullptr) {
        return kLibErrBadArgument;
    }
    *lock = NotifierLock{kNotifierLockMagic, nullptr, provider, 0, 0};
    bool needsRegion = provider == nullptr && Library_IsMacOSX();
    if (!notifierIndexReady() || (needsRegion && CritRegion_Create(&lock->region) != noErr)) {
        NotifierLock_Dispose(lock);
        return kLibErrNoMemory;
    }
    return kLibNoErr;
}

void NotifierLock_SetProviderProcs(NotifierEnterProc enter, NotifierLeaveProc leave) {
    gEnterNotifier.store(enter);
    gLeaveNotifier.store(leave);
}

OSStatus NotifierLock_InitForProvider(NotifierLock* lock, void* provider) {
    return initNotifierLock(lock, provider);
}

OSStatus NotifierLock_Init(NotifierLock* lock) {
    return initNotifierLock(lock, nullptr);
}

OSStatus NotifierLock_Dispose(NotifierLock* lock) {
    if (lock == nullptr) {
        return kLibErrBadArgument;
    }
    if (lock->region != nullptr && CritRegion_Delete(lock->region) != noErr) {
        return kLibErrBadState;
    }
    *lock = NotifierLock{};
    return kLibNoErr;
}

void NotifierLock_Enter(NotifierLock* lock) {
    if (lock->provider != nullptr) {
        NotifierEnterProc enter = gEnterNotifier.load();
        if (enter != nullptr && enter(lock->provider)) {
            lock->enteredNotifier = 1;
        }
        ++lock->nesting;
    } else if (Library_IsMacOSX()) {
        CritRegion_Enter(lock->region, kDurationForever);
    } else {
        GlobalLock_Enter();
    }
    addTaskNesting(1);
}

void NotifierLock_Leave(NotifierLock* lock) {
    addTaskNesting(-1);
    if (lock->provider != nullptr) {
        if (lock->nesting != 0 && --lock->nesting == 0 && lock->enteredNotifier) {
            lock->enteredNotifier = 0;
            NotifierLeaveProc leave = gLeaveNotifier.load();
            if (leave != nullptr) {
                leave(lock->provider);
            }
        }
    } else if (Library_IsMacOSX()) {
        CritRegion_Exit(lock->region);
    } else {
        GlobalLock_Leave();
    }
}

bool NotifierLock_IsInside() {
    TaskStorageIndex index = gNotifierIndex.load();
    if (index == kNoIndex) {
        return false;
    }
    if (!Library_IsMacOSX()) {
        return GlobalLock_IsHeld();
    }
    return MPGetTaskStorageValue(index) != 0;
}

void NotifierLock_ResetTask() {
    TaskStorageIndex index = gNotifierIndex.load();
    if (index == kNoIndex) {
        return;
    }
    if (!Library_IsMacOSX()) {
        GlobalLock_ResetDepth();
        return;
    }
    MPSetTaskStorageValue(index, 0);
}
