#include "Carbon/Multiprocessing.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <sched.h>

#include "Carbon/Clocks.h"

struct OpaqueMPSemaphoreID {
    std::mutex mutex;
    std::condition_variable available;
    MPSemaphoreCount count;
    MPSemaphoreCount maximum;
};

namespace {

constexpr TaskStorageIndex kStorageSlots = 64;

std::atomic<MPTaskID> gNextTaskID{1};
thread_local MPTaskID tTaskID = 0;

// An index is valid in a thread while the thread's generation of it matches the global one, so
// a freed and reallocated index reads 0 everywhere.
std::mutex gStorageMutex;
std::array<bool, kStorageSlots> gStorageUsed{};
std::array<std::atomic<std::uint32_t>, kStorageSlots> gStorageGeneration{};

struct TaskStorage {
    std::array<std::uint32_t, kStorageSlots> generation{};
    std::array<TaskStorageValue, kStorageSlots> value{};
};
thread_local TaskStorage tStorage;

bool validIndex(TaskStorageIndex index) {
    if (index >= kStorageSlots) {
        return false;
    }
    std::lock_guard<std::mutex> lock(gStorageMutex);
    return gStorageUsed[index];
}

} // namespace

MPTaskID MPCurrentTaskID() {
    if (tTaskID == 0) {
        tTaskID = gNextTaskID.fetch_add(1);
    }
    return tTaskID;
}

OSStatus MPCreateSemaphore(MPSemaphoreCount maximumValue, MPSemaphoreCount initialValue,
                           MPSemaphoreID* semaphore) {
    if (semaphore == nullptr || initialValue > maximumValue) {
        return paramErr;
    }
    *semaphore = nullptr;
    auto* created = new (std::nothrow) OpaqueMPSemaphoreID;
    if (created == nullptr) {
        return memFullErr;
    }
    created->count = initialValue;
    created->maximum = maximumValue;
    *semaphore = created;
    return noErr;
}

OSStatus MPDeleteSemaphore(MPSemaphoreID semaphore) {
    if (semaphore == nullptr) {
        return kMPInvalidIDErr;
    }
    delete semaphore;
    return noErr;
}

OSStatus MPSignalSemaphore(MPSemaphoreID semaphore) {
    if (semaphore == nullptr) {
        return kMPInvalidIDErr;
    }
    {
        std::lock_guard<std::mutex> lock(semaphore->mutex);
        if (semaphore->count >= semaphore->maximum) {
            return kMPInsufficientResourcesErr;
        }
        ++semaphore->count;
    }
    semaphore->available.notify_one();
    return noErr;
}

OSStatus MPWaitOnSemaphore(MPSemaphoreID semaphore, Duration timeout) {
    if (semaphore == nullptr) {
        return kMPInvalidIDErr;
    }
    std::unique_lock<std::mutex> lock(semaphore->mutex);
    auto ready = [semaphore] { return semaphore->count > 0; };
    if (timeout == kDurationForever) {
        semaphore->available.wait(lock, ready);
    } else {
        std::chrono::microseconds limit =
            timeout >= 0 ? std::chrono::microseconds(std::int64_t(timeout) * 1000)
                         : std::chrono::microseconds(-std::int64_t(timeout));
        if (!semaphore->available.wait_for(lock, limit, ready)) {
            return kMPTimeoutErr;
        }
    }
    --semaphore->count;
    return noErr;
}

OSStatus MPAllocateTaskStorageIndex(TaskStorageIndex* index) {
    if (index == nullptr) {
        return paramErr;
    }
    std::lock_guard<std::mutex> lock(gStorageMutex);
    for (TaskStorageIndex i = 0; i < kStorageSlots; ++i) {
        if (!gStorageUsed[i]) {
            gStorageUsed[i] = true;
            gStorageGeneration[i].fetch_add(1);
            *index = i;
            return noErr;
        }
    }
    return kMPInsufficientResourcesErr;
}

OSStatus MPDeallocateTaskStorageIndex(TaskStorageIndex index) {
    if (index >= kStorageSlots) {
        return kMPInvalidIDErr;
    }
    std::lock_guard<std::mutex> lock(gStorageMutex);
    if (!gStorageUsed[index]) {
        return kMPInvalidIDErr;
    }
    gStorageUsed[index] = false;
    gStorageGeneration[index].fetch_add(1);
    return noErr;
}

OSStatus MPSetTaskStorageValue(TaskStorageIndex index, TaskStorageValue value) {
    if (!validIndex(index)) {
        return kMPInvalidIDErr;
    }
    tStorage.generation[index] = gStorageGeneration[index].load();
    tStorage.value[index] = value;
    return noErr;
}

TaskStorageValue MPGetTaskStorageValue(TaskStorageIndex index) {
    if (index >= kStorageSlots || tStorage.generation[index] != gStorageGeneration[index].load()) {
        return 0;
    }
    return tStorage.value[index];
}

OSStatus MPDelayUntil(AbsoluteTime* expirationTime) {
    if (expirationTime == nullptr) {
        return paramErr;
    }
    Carbon::CurrentClockSource().sleepUntil(*expirationTime);
    return noErr;
}

void MPYield() {
    sched_yield();
}
