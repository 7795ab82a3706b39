#pragma once
// Single producer (a device I/O thread, the capture consumer thread or the feeder), single
// consumer (the feeder or the play-through output): a byte ring that neither side locks. Both
// positions are running byte counts; the bytes themselves are copied with relaxed atomic
// stores and loads, so a writer that overtakes a reader never makes a torn read.
//
// As with RingBufferData, a write that would overtake unread bytes drops the oldest of them
// (moving the read position on, and counting them), so what the reader gets stays in the order
// it was written. A reader whose bytes were dropped while it copied them reads again from where
// the writer left the read position.

#include "Carbon/MacTypes.h"

#include <atomic>
#include <memory>

class AudioRing {
public:
    // A ring of the capacity (more than 0); valid() tells whether its storage could be had.
    explicit AudioRing(UInt32 capacity);
    AudioRing(const AudioRing&) = delete;
    AudioRing& operator=(const AudioRing&) = delete;
    bool valid() const { return mBytes != nullptr; }
    UInt32 capacity() const { return mCapacity; }

    // Appends count bytes, dropping the oldest unread ones when there is not room; 1 and nothing
    // written when count exceeds the capacity. Producer; never waits, never allocates.
    OSStatus write(const void* bytes, UInt32 count);
    // Reads up to count bytes, oldest first; the number delivered. Consumer; never waits.
    UInt32 read(void* destination, UInt32 count);
    // Drops everything written so far, as if read. Any thread.
    void discard();

    // Bytes written and not yet read, at most the capacity. Any thread.
    UInt32 stored() const;
    // Bytes dropped unread to make room. Any thread.
    UInt64 dropped() const { return mDropped.load(std::memory_order_relaxed); }

private:
    // Calls copy(ring bytes, offset into the caller's bytes, length) for the one or two runs of
    // count bytes from the ring position, split where the storage wraps.
    template <typename Copy> void forEachRun(UInt64 position, UInt32 count, Copy copy) const;
    void copyIn(UInt64 position, const UInt8* from, UInt32 count);
    void copyOut(UInt64 position, UInt8* to, UInt32 count) const;
    // Moves the read position on to at least `position`; the bytes passed over.
    UInt64 advanceReadTo(UInt64 position);

    const UInt32 mCapacity;
    UInt8* bytes() const { return reinterpret_cast<UInt8*>(mBytes.get()); }

    std::unique_ptr<UInt32[]> mBytes;
    alignas(64) std::atomic<UInt64> mWritten{0}; // the producer's; the count it has published
    alignas(64) std::atomic<UInt64> mRead{0};    // the consumer's, moved on by dropping writes
    std::atomic<UInt64> mDropped{0};
};
