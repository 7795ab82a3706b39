#include "AudioRing.h"

#include <algorithm>
#include <new>

AudioRing::AudioRing(UInt32 capacity)
    : mCapacity(capacity), mBytes(capacity ? new (std::nothrow) UInt8[capacity] : nullptr) {}

void AudioRing::copyIn(UInt64 position, const UInt8* from, UInt32 count) {
    UInt32 at = UInt32(position % mCapacity);
    for (UInt32 i = 0; i < count; ++i) {
        std::atomic_ref<UInt8>(mBytes[at]).store(from[i], std::memory_order_relaxed);
        at = at + 1 == mCapacity ? 0 : at + 1;
    }
}

void AudioRing::copyOut(UInt64 position, UInt8* to, UInt32 count) const {
    UInt32 at = UInt32(position % mCapacity);
    for (UInt32 i = 0; i < count; ++i) {
        to[i] = std::atomic_ref<UInt8>(mBytes[at]).load(std::memory_order_relaxed);
        at = at + 1 == mCapacity ? 0 : at + 1;
    }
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
