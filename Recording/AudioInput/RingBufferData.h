#pragma once
// A plain byte ring with wrap-around, one per input slot and one for play-through. Not
// synchronised: every user serialises its access to one ring (one writer thread and one reader,
// under the owner's lock).
//
// When a write would overtake bytes not yet read, the oldest bytes are dropped to make room, so
// that what the reader gets stays in the order it was written; the dropped bytes are counted.

#include "Carbon/MacTypes.h"

struct RingBufferData {
    UInt8* start;         // first byte of the storage
    UInt8* end;           // start + capacity
    UInt8* writePosition; // where the next byte is written
    UInt8* readPosition;  // where the next byte is read
    UInt32 capacity;      // bytes of storage
    UInt32 stored;        // bytes written and not yet read, at most the capacity
    UInt32 totalWritten;  // running total since the last reset
    UInt32 totalRead;     // running total since the last reset
    UInt64 dropped;       // bytes dropped unread to make room, since the last reset
};

// A new empty ring of the capacity in *ring; 0, or -7004 when memory cannot be had (nothing is
// left allocated then). A capacity of 0 is refused with -7001.
OSStatus RingBufferData_Create(RingBufferData** ring, UInt32 capacity);
// Frees the storage and the ring and clears the pointer; a null ring is accepted. 0.
OSStatus RingBufferData_Dispose(RingBufferData** ring);
// Empties the ring and zeroes its totals. 0.
OSStatus RingBufferData_Reset(RingBufferData* ring);
// The stored count in *stored; -7001 for a null ring (*stored is left alone).
OSStatus RingBufferData_Available(const RingBufferData* ring, UInt32* stored);
// Appends count bytes, dropping the oldest unread bytes when there is not room; 1 and nothing
// written when count exceeds the capacity.
OSStatus RingBufferData_Write(RingBufferData* ring, const void* bytes, UInt32 count);
// Reads up to *count bytes, oldest first; *count becomes the number delivered (0 when empty).
OSStatus RingBufferData_Read(RingBufferData* ring, void* destination, UInt32* count);
