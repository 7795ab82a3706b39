#pragma once
// Pointer blocks, handles and raw byte operations of the common library, on the Memory Manager.
// Every block the library hands out comes from here and goes back through the matching dispose.
// Handle editing either succeeds or leaves the contents as they were, and says which by status.
// Any thread, but one handle is edited by one thread at a time.

#include "Carbon/MacMemory.h"
#include "core/Status.h"

#include <cstdint>

// Pointer blocks (fixed, non-relocatable). Null on failure (reason in MemError).
Ptr Ptr_New(std::int32_t size);
Ptr Ptr_NewClear(std::int32_t size);
void Ptr_Dispose(void* block);
std::int32_t Ptr_GetSize(const void* block);

// Raw memory. Copy and Move both handle overlapping ranges; a count of 0 does nothing.
void Mem_Copy(void* destination, const void* source, std::uint32_t count);
void Mem_Move(void* destination, const void* source, std::uint32_t count);
void Mem_Zero(void* address, std::uint32_t count);
void Mem_Fill(void* address, std::uint8_t value, std::uint32_t count);
// Preallocates master pointers: count 0 means 256; MoreMasters runs count / 64 + 1 times.
OSStatus Mem_MoreMasters(std::uint32_t count);

// Handles. Null on failure.
Handle Handle_New(std::int32_t size);
Handle Handle_NewClear(std::int32_t size);
Handle Handle_NewTemp(std::int32_t size);
Handle Handle_Duplicate(Handle h);
Handle Handle_FromData(const void* data, std::int32_t count);

// A procedure that claims handles it owns: non-zero (true) keeps the handle alive through
// Handle_Dispose. One per process, empty at start.
using Handle_DisposeHookProc = bool (*)(Handle h);
void Handle_SetDisposeHook(Handle_DisposeHookProc hook);
Handle_DisposeHookProc Handle_GetDisposeHook();

// Frees the handle unless the dispose hook claims it. Null does nothing.
void Handle_Dispose(Handle h);
std::int32_t Handle_GetSize(Handle h);
// -7002 when the handle is locked, -7004 when resizing fails (contents kept), else 0.
OSStatus Handle_SetSize(Handle h, std::uint32_t size);
bool Handle_IsLocked(Handle h);
// Locks or unlocks; returns whether it was locked before (false when the state is unreadable).
bool Handle_SetLock(Handle h, bool lock);

// Editing. Each refuses a locked handle with -7002 (Handle_SwapBlocks excepted), a range outside
// the contents with -7002, and reports -7004 when the handle cannot grow.
OSStatus Handle_PrependHandle(Handle h, Handle source);
OSStatus Handle_AppendHandle(Handle h, Handle source);
OSStatus Handle_SetFromHandle(Handle h, Handle source);
OSStatus Handle_ReplaceWithHandle(Handle h, std::uint32_t offset, std::uint32_t length,
                                  Handle source);
OSStatus Handle_PrependData(Handle h, const void* data, std::uint32_t count);
OSStatus Handle_AppendData(Handle h, const void* data, std::uint32_t count);
OSStatus Handle_SetData(Handle h, const void* data, std::uint32_t count);
OSStatus Handle_ReplaceWithData(Handle h, std::uint32_t offset, std::uint32_t length,
                                const void* data, std::uint32_t count);
// Exchanges [offset, offset + firstLength) with the range that follows it.
OSStatus Handle_SwapBlocks(Handle h, std::uint32_t offset, std::uint32_t firstLength,
                           std::uint32_t secondLength);
