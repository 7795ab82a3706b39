#pragma once
// First-in first-out queue of caller-owned blocks linked through their first two words. Any
// thread: every change is made under the process-wide lock, so notifiers and other threads may
// put and get while the main thread drains; Count and IsEmpty give a momentary value.

#include "Carbon/MacTypes.h"

#include <cstdint>

struct BlockQueue;

// The first two words of every element belong to the queue.
struct BlockQueueElement {
    BlockQueueElement* next;
    BlockQueue* owner; // none while the element is in no queue
};

// Owned by the caller, usually embedded in a larger structure.
struct BlockQueue {
    BlockQueueElement* head;
    BlockQueueElement* tail;
    std::uint32_t count;
    std::uint32_t spare;
};

// GetByKey modes: the signed 32-bit field at the offset is equal to, at least or at most the key.
constexpr std::int32_t kBlockQueueKeyEqual = 0;
constexpr std::int32_t kBlockQueueKeyAtLeast = 1;
constexpr std::int32_t kBlockQueueKeyAtMost = -1;

OSStatus BlockQueue_Init(BlockQueue* queue);
// Forgets the elements without freeing them.
void BlockQueue_Dispose(BlockQueue* queue);
void BlockQueue_Put(BlockQueue* queue, void* element);
void* BlockQueue_Get(BlockQueue* queue);
// The element, or null when it is not in this queue (then nothing changes).
void* BlockQueue_Remove(BlockQueue* queue, void* element);
// Removes the first element whose signed 32-bit field at fieldOffset matches key by mode.
void* BlockQueue_GetByKey(BlockQueue* queue, std::int32_t mode, std::int32_t key,
                          std::uint32_t fieldOffset);
// Moves every element of source, in order, to the tail of destination.
void BlockQueue_MoveAll(BlockQueue* destination, BlockQueue* source);
std::uint32_t BlockQueue_Count(const BlockQueue* queue);
bool BlockQueue_IsEmpty(const BlockQueue* queue);
// Puts number new blocks of blockSize bytes (first 16 bytes zeroed); -7004 when one cannot be
// allocated (those made so far stay queued).
OSStatus BlockQueue_AllocPool(BlockQueue* queue, std::uint32_t number, std::uint32_t blockSize);
// Gets every element and frees it with Ptr_Dispose.
void BlockQueue_FreePool(BlockQueue* queue);
