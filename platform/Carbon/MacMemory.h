#pragma once
// The Memory Manager: fixed pointer blocks and relocatable handles. A handle is the address of a
// master pointer that never moves; the data it points at moves whenever an unlocked handle is
// resized, so holders must re-read *h after every resize. A failed resize leaves the contents
// and the size as they were and sets MemError. Any thread; blocks are plain heap memory.

#include "Carbon/MacTypes.h"

// The error of the last Memory Manager call on the calling thread.
OSErr MemError();

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
// Temporary (system) memory; the same heap here, kept apart only by its entry point.
Handle TempNewHandle(Size byteCount, OSErr* resultCode);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
// Grows or shrinks the data. An unlocked handle gets a new data block (its old address becomes
// invalid); a locked one can only shrink or grow within its block, else memFullErr.
void SetHandleSize(Handle h, Size newSize);

// Handle state byte: bit 7 locked, bit 6 purgeable, bit 5 resource.
constexpr SInt8 kHandleLockedMask = SInt8(0x80);
SInt8 HGetState(Handle h);
void HSetState(Handle h, SInt8 flags);
void HLock(Handle h);
void HUnlock(Handle h);

// Preallocates a block of master pointers; here it only counts its calls.
void MoreMasters();

void BlockMove(const void* srcPtr, void* destPtr, Size byteCount);
void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount);

namespace Carbon {

// Test controls of the Memory Manager. Not for production code.
namespace MemoryTesting {
// The allocation after the next `count` successful ones fails with memFullErr (-1: never).
void FailAllocationAfter(int count);
// How often MoreMasters has been called since the process started.
std::uint32_t MoreMastersCalls();
} // namespace MemoryTesting

} // namespace Carbon
