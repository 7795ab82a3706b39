#pragma once
// Byte streams: a positioned run of bytes with six operations of its kind (memory, file or
// container entry), shared by holders and kept on one process-wide registry. One thread at a
// time; nothing is locked.

#include "Carbon/MacTypes.h"

#include <cstdint>
#include <vector>

struct ByteStream;

struct ByteStreamOps {
    OSStatus (*read)(ByteStream* stream, std::uint32_t count, void* destination);
    OSStatus (*write)(ByteStream* stream, std::uint32_t count, const void* source);
    OSStatus (*getSize)(ByteStream* stream, std::uint32_t* size);
    OSStatus (*setSize)(ByteStream* stream, std::uint32_t size);
    OSStatus (*getPos)(ByteStream* stream, std::uint32_t* position);
    OSStatus (*setPos)(ByteStream* stream, std::uint32_t position);
};

struct ByteStream {
    ByteStream* next = nullptr;
    std::uint32_t size = 0;
    std::uint32_t position = 0;
    std::int32_t holders = 0;
    std::uint8_t writable = 0;
    ByteStreamOps ops{};
    // File streams: the open fork and the file's identity.
    SInt16 forkRef = 0;
    std::uint64_t fileDevice = 0;
    std::uint64_t fileInode = 0;
    // Memory streams: the caller's Handle.
    Handle handle = nullptr;
    // Container entries: the container stream and the entry's slot.
    ByteStream* parent = nullptr;
    std::uint32_t entryIndex = 0;
    // Set while the stream is loaded as a container.
    bool containerLoaded = false;
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> table;
};

struct StreamMark {
    ByteStream* stream = nullptr;
    std::uint32_t position = 0;
};

// -7210 when count bytes are not there; never wraps.
OSStatus ByteStream_Read(ByteStream* stream, std::uint32_t count, void* destination);
OSStatus ByteStream_Write(ByteStream* stream, std::uint32_t count, const void* source);
OSStatus ByteStream_GetSize(ByteStream* stream, std::uint32_t* size);
OSStatus ByteStream_SetSize(ByteStream* stream, std::uint32_t size);
OSStatus ByteStream_GetPos(ByteStream* stream, std::uint32_t* position);
// -7210 while the current position lies beyond the size.
OSStatus ByteStream_SetPos(ByteStream* stream, std::uint32_t position);
std::int32_t ByteStream_AddRef(ByteStream* stream, std::int32_t delta);
// Gives up one holder; the last one destroys the stream.
OSStatus ByteStream_Close(ByteStream* stream);
OSStatus ByteStream_Flush(ByteStream* stream);
// Flushes and closes a stream written to; the first failure wins, status first.
OSStatus ByteStream_FlushAndClose(ByteStream* stream, OSStatus status);
void ByteStream_SavePos(ByteStream* stream, StreamMark* mark);
OSStatus ByteStream_RestorePos(const StreamMark& mark);
OSStatus ByteStream_OpenHandle(Handle h, bool writable, ByteStream** stream);

// The registry, head first.
ByteStream* ByteStream_First();
void ByteStream_Link(ByteStream* stream);
void ByteStream_Unlink(ByteStream* stream);

OSStatus MemStream_Open(Handle h, bool writable, ByteStream** stream);
ByteStream* MemStream_Find(Handle h);
// The memory layer's pre-dispose hook: a Handle with an open stream stays.
bool MemStream_IsOpen(Handle h);

extern const ByteStreamOps kMemStreamOps;
extern const ByteStreamOps kChunkStreamOps;
extern const ByteStreamOps kFileStreamOps;
