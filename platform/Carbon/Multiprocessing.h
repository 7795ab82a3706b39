#pragma once
// Multiprocessing services: task identity, counting semaphores with time-outs, per-task storage,
// sleeping and yielding. A task is a thread here. Any thread.

#include "Carbon/MacTypes.h"

using MPTaskID = UInt32;
struct OpaqueMPSemaphoreID;
using MPSemaphoreID = OpaqueMPSemaphoreID*;
using MPSemaphoreCount = UInt32;
using TaskStorageIndex = UInt32;
using TaskStorageValue = std::uintptr_t;

// The calling thread's id: never 0, unique for the life of the process.
MPTaskID MPCurrentTaskID();

OSStatus MPCreateSemaphore(MPSemaphoreCount maximumValue, MPSemaphoreCount initialValue,
                           MPSemaphoreID* semaphore);
OSStatus MPDeleteSemaphore(MPSemaphoreID semaphore);
// kMPInsufficientResourcesErr when the count is already at its maximum.
OSStatus MPSignalSemaphore(MPSemaphoreID semaphore);
// Waits for one unit: timeout kDurationImmediate tries once, kDurationForever waits without
// limit, positive values are milliseconds and negative ones microseconds (kMPTimeoutErr).
// Time-outs run on the real monotonic clock.
OSStatus MPWaitOnSemaphore(MPSemaphoreID semaphore, Duration timeout);

// Up to 64 indices at a time; a fresh index reads 0 in every thread.
OSStatus MPAllocateTaskStorageIndex(TaskStorageIndex* index);
OSStatus MPDeallocateTaskStorageIndex(TaskStorageIndex index);
OSStatus MPSetTaskStorageValue(TaskStorageIndex index, TaskStorageValue value);
TaskStorageValue MPGetTaskStorageValue(TaskStorageIndex index);

// Sleeps until the up-time clock reaches *expirationTime (through the clock source).
OSStatus MPDelayUntil(AbsoluteTime* expirationTime);
void MPYield();
