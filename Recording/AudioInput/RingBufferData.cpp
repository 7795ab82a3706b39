#include "RingBufferData.h"

#include "core/Status.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Moves the read position on by count bytes that are dropped or read.
void Consume(RingBufferData* ring, UInt32 count) {
    const UInt32 toEnd = UInt32(ring->end - ring->readPosition);
    ring->readPosition = count < toEnd ? ring->readPosition + count : ring->start + (count - toEnd);
    ring->stored -= count;
}

} // namespace

OSStatus RingBufferData_Create(RingBufferData** ring, UInt32 capacity) {
    if (!ring || capacity == 0)
        return kLibErrBadArgument;
    *ring = nullptr;
    auto* made = new (std::nothrow) RingBufferData{};
    auto* storage = static_cast<UInt8*>(std::malloc(capacity));
    if (!made || !storage) {
        delete made;
        std::free(storage);
        return kLibErrNoMemory;
    }
    made->start = storage;
    made->end = storage + capacity;
    made->capacity = capacity;
    RingBufferData_Reset(made);
    *ring = made;
    return noErr;
}

OSStatus RingBufferData_Dispose(RingBufferData** ring) {
    if (!ring || !*ring)
        return noErr;
    std::free((*ring)->start);
    delete *ring;
    *ring = nullptr;
    return noErr;
}

OSStatus RingBufferData_Reset(RingBufferData* ring) {
    if (!ring)
        return kLibErrBadArgument;
    ring->writePosition = ring->start;
    ring->readPosition = ring->start;
    ring->stored = 0;
    ring->totalWritten = 0;
    ring->totalRead = 0;
    ring->dropped = 0;
    return noErr;
}

OSStatus RingBufferData_Available(const RingBufferData* ring, UInt32* stored) {
    if (!ring || !stored)
        return kLibErrBadArgument;
    *stored = ring->stored;
    return noErr;
}

OSStatus RingBufferData_Write(RingBufferData* ring, const void* bytes, UInt32 count) {
    if (!ring || count > ring->capacity)
        return 1;
    if (count == 0)
        return noErr;
    if (count > ring->capacity - ring->stored) {
        // Audio must stay in order: give up the oldest bytes, not the ones about to be read next.
        const UInt32 overflow = count - (ring->capacity - ring->stored);
        Consume(ring, overflow);
        ring->dropped += overflow;
    }
    const auto* from = static_cast<const UInt8*>(bytes);
    const UInt32 toEnd = UInt32(ring->end - ring->writePosition);
    const UInt32 first = std::min(count, toEnd);
    std::memcpy(ring->writePosition, from, first);
    std::memcpy(ring->start, from + first, count - first);
    ring->writePosition =
        count < toEnd ? ring->writePosition + count : ring->start + (count - toEnd);
    ring->stored += count;
    ring->totalWritten += count;
    return noErr;
}

OSStatus RingBufferData_Read(RingBufferData* ring, void* destination, UInt32* count) {
    if (!ring || !count)
        return kLibErrBadArgument;
    const UInt32 wanted = std::min(*count, ring->stored);
    *count = wanted;
    if (wanted == 0)
        return noErr;
    auto* to = static_cast<UInt8*>(destination);
    const UInt32 toEnd = UInt32(ring->end - ring->readPosition);
    const UInt32 first = std::min(wanted, toEnd);
    std::memcpy(to, ring->readPosition, first);
    std::memcpy(to + first, ring->start, wanted - first);
    Consume(ring, wanted);
    ring->totalRead += wanted;
    return noErr;
}
