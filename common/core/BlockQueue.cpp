#include "core/BlockQueue.h"

#include <atomic>
#include <cstring>

#include "core/Locks.h"
#include "core/Memory.h"

namespace {

// Head and count are read without the lock; every access to them goes through atomic_ref.
BlockQueueElement* loadHead(const BlockQueue* queue) {
    return std::atomic_ref<BlockQueueElement*>(const_cast<BlockQueue*>(queue)->head).load();
}

void storeHead(BlockQueue* queue, BlockQueueElement* head) {
    std::atomic_ref<BlockQueueElement*>(queue->head).store(head);
}

void addCount(BlockQueue* queue, std::int32_t delta) {
    std::atomic_ref<std::uint32_t>(queue->count).fetch_add(std::uint32_t(delta));
}

BlockQueueElement* asElement(void* element) {
    return static_cast<BlockQueueElement*>(element);
}

std::int32_t fieldOf(const BlockQueueElement* element, std::uint32_t offset) {
    std::int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const char*>(element) + offset, sizeof(value));
    return value;
}

bool matches(std::int32_t mode, std::int32_t value, std::int32_t key) {
    switch (mode) {
    case kBlockQueueKeyEqual:
        return value == key;
    case kBlockQueueKeyAtLeast:
        return value >= key;
    case kBlockQueueKeyAtMost:
        return value <= key;
    default:
        return false;
    }
}

// Unlinks the element behind *link, under the lock.
void unlinkAt(BlockQueue* queue, BlockQueueElement** link) {
    BlockQueueElement* element = *link;
    if (link == &queue->head) {
        storeHead(queue, element->next);
    } else {
        *link = element->next;
    }
    if (loadHead(queue) == nullptr) {
        queue->tail = nullptr;
    } else if (queue->tail == element) {
        BlockQueueElement* last = loadHead(queue);
        while (last->next != nullptr) {
            last = last->next;
        }
        queue->tail = last;
    }
    element->next = nullptr;
    addCount(queue, -1);
}

// Finds the first element that pred accepts and unlinks it; null when none does.
template <typename Pred> BlockQueueElement* removeFirst(BlockQueue* queue, Pred pred) {
    if (queue == nullptr || loadHead(queue) == nullptr) {
        return nullptr;
    }
    GlobalLock_Enter();
    BlockQueueElement* found = nullptr;
    for (BlockQueueElement** link = &queue->head; *link != nullptr; link = &(*link)->next) {
        if (pred(*link)) {
            found = *link;
            unlinkAt(queue, link);
            break;
        }
    }
    GlobalLock_Leave();
    if (found != nullptr) {
        found->owner = nullptr;
    }
    return found;
}

} // namespace

OSStatus BlockQueue_Init(BlockQueue* queue) {
    if (queue != nullptr) {
        *queue = BlockQueue{};
    }
    return kLibNoErr;
}

void BlockQueue_Dispose(BlockQueue* queue) {
    BlockQueue_Init(queue);
}

void BlockQueue_Put(BlockQueue* queue, void* element) {
    if (queue == nullptr || element == nullptr) {
        return;
    }
    BlockQueueElement* added = asElement(element);
    added->owner = queue;
    added->next = nullptr;
    GlobalLock_Enter();
    if (queue->tail == nullptr) {
        storeHead(queue, added);
    } else {
        queue->tail->next = added;
    }
    queue->tail = added;
    addCount(queue, 1);
    GlobalLock_Leave();
}

void* BlockQueue_Get(BlockQueue* queue) {
    return removeFirst(queue, [](const BlockQueueElement*) { return true; });
}

void* BlockQueue_Remove(BlockQueue* queue, void* element) {
    if (element == nullptr) {
        return nullptr;
    }
    return removeFirst(queue, [element](const BlockQueueElement* each) { return each == element; });
}

void* BlockQueue_GetByKey(BlockQueue* queue, std::int32_t mode, std::int32_t key,
                          std::uint32_t fieldOffset) {
    return removeFirst(queue, [=](const BlockQueueElement* each) {
        return matches(mode, fieldOf(each, fieldOffset), key);
    });
}

void BlockQueue_MoveAll(BlockQueue* destination, BlockQueue* source) {
    if (destination == nullptr || source == nullptr || destination == source ||
        loadHead(source) == nullptr) {
        return;
    }
    GlobalLock_Enter();
    while (void* element = BlockQueue_Get(source)) {
        BlockQueue_Put(destination, element);
    }
    GlobalLock_Leave();
}

std::uint32_t BlockQueue_Count(const BlockQueue* queue) {
    if (queue == nullptr) {
        return 0;
    }
    return std::atomic_ref<std::uint32_t>(const_cast<BlockQueue*>(queue)->count).load();
}

bool BlockQueue_IsEmpty(const BlockQueue* queue) {
    return queue == nullptr || loadHead(queue) == nullptr;
}

OSStatus BlockQueue_AllocPool(BlockQueue* queue, std::uint32_t number, std::uint32_t blockSize) {
    if (number != 0 && (blockSize < sizeof(BlockQueueElement) || blockSize > 0x7FFFFFFFu)) {
        return kLibErrBadArgument;
    }
    for (std::uint32_t i = 0; i < number; ++i) {
        Ptr block = Ptr_New(std::int32_t(blockSize));
        if (block == nullptr) {
            return kLibErrNoMemory;
        }
        Mem_Zero(block, blockSize < 16 ? blockSize : 16);
        BlockQueue_Put(queue, block);
    }
    return kLibNoErr;
}

void BlockQueue_FreePool(BlockQueue* queue) {
    while (void* element = BlockQueue_Get(queue)) {
        Ptr_Dispose(element);
    }
}
