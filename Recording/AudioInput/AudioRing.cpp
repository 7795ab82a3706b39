#include "AudioRing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

// Held as words, so that the word copies are accesses of the words themselves.
AudioRing::AudioRing(UInt32 capacity)
    : mCapacity(capacity),
      mBytes(capacity ? new (std::nothrow) UInt32[(capacity + 3) / 4] : nullptr) {}

namespace {

// Copies `count` bytes into or out of the ring's storage as relaxed atomics: 32-bit words where
// the storage is aligned for them (audio frames always are), single bytes for the rest.
void StoreRun(UInt8* to, const UInt8* from, UInt32 count) {
    UInt32 i = 0;
    if (reinterpret_cast<std::uintptr_t>(to) % alignof(UInt32) == 0) {
        for (; i + 4 <= count; i += 4) {
            UInt32 word;
            std::memcpy(&word, from + i, 4);
            std::atomic_ref<UInt32>(*reinterpret_cast<UInt32*>(to + i))
                .store(word, std::memory_order_relaxed);
        }
    }
    for (; i < count; ++i)
        std::atomic_ref<UInt8>(to[i]).store(from[i], std::memory_order_relaxed);
}

void LoadRun(UInt8* from, UInt8* to, UInt32 count) {
    UInt32 i = 0;
    if (reinterpret_cast<std::uintptr_t>(from) % alignof(UInt32) == 0) {
        for (; i + 4 <= count; i += 4) {
            const UInt32 word = std::atomic_ref<UInt32>(*reinterpret_cast<UInt32*>(from + i))
                                    .load(std::memory_order_relaxed);
            std::memcpy(to + i, &word, 4);
        }
    }
    for (; i < count; ++i)
        to[i] = std::atomic_ref<UInt8>(from[i]).load(std::memory_order_relaxed);
}

} // namespace

template <typename Copy>
void AudioRing::forEachRun(UInt64 position, UInt32 count, Copy copy) const {
    UInt32 at = UInt32(position % mCapacity);
    for (UInt32 done = 0; done < count; at = 0) {
        const UInt32 run = std::min(count - done, mCapacity - at);
        copy(bytes() + at, done, run);
        done += run;
    }
}

void AudioRing::copyIn(UInt64 position, const UInt8* from, UInt32 count) {
    forEachRun(position, count,
               [from](UInt8* ring, UInt32 done, UInt32 run) { StoreRun(ring, from + done, run); });
}

void AudioRing::copyOut(UInt64 position, UInt8* to, UInt32 count) const {
    forEachRun(position, count,
               [to](UInt8* ring, UInt32 done, UInt32 run) { LoadRun(ring, to + done, run); });
}

UInt64 AudioRing::advanceReadTo(UInt64 position) {
    UInt64 read = mRead.load(std::memory_order_acquire);
    while (read < position &&
           !mRead.compare_exchange_weak(read, position, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
    }
    return read < position ? position - read : 0;
}

OSStatus AudioRing::write(const void* bytes, UInt32 count) {
    if (!valid() || count > mCapacity)
        return 1;
    if (count == 0)
        return noErr;
    const UInt64 written = mWritten.load(std::memory_order_relaxed);
    // Room first: the reader sees the read position move before any of its bytes change.
    if (written + count > UInt64(mCapacity)) {
        const UInt64 dropped = advanceReadTo(written + count - mCapacity);
        if (dropped != 0)
            mDropped.fetch_add(dropped, std::memory_order_relaxed);
    }
    copyIn(written, static_cast<const UInt8*>(bytes), count);
    mWritten.store(written + count, std::memory_order_release);
    return noErr;
}

UInt32 AudioRing::read(void* destination, UInt32 count) {
    if (!valid())
        return 0;
    auto* to = static_cast<UInt8*>(destination);
    for (;;) {
        UInt64 read = mRead.load(std::memory_order_acquire);
        const UInt64 written = mWritten.load(std::memory_order_acquire);
        const UInt32 got = UInt32(std::min<UInt64>(count, written - std::min(read, written)));
        if (got == 0)
            return 0;
        copyOut(read, to, got);
        // Fails only when a write dropped bytes meanwhile: what was copied may be the newer.
        if (mRead.compare_exchange_strong(read, read + got, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
            return got;
    }
}

void AudioRing::discard() {
    advanceReadTo(mWritten.load(std::memory_order_acquire));
}

UInt32 AudioRing::stored() const {
    const UInt64 read = mRead.load(std::memory_order_acquire);
    const UInt64 written = mWritten.load(std::memory_order_acquire);
    return UInt32(std::min<UInt64>(mCapacity, written - std::min(read, written)));
}
