#include "ByteStream.h"

#include "ChunkFile.h"
#include "FileStatus.h"
#include "HfsBackend.h"
#include "core/Memory.h"

#include <new>

namespace {

ByteStream* gStreams = nullptr;

bool fits(std::uint32_t position, std::uint32_t count, std::uint32_t size) {
    return std::uint64_t(position) + count <= size;
}

OSStatus memRead(ByteStream* s, std::uint32_t count, void* destination) {
    if (!fits(s->position, count, s->size) ||
        !fits(s->position, count, std::uint32_t(Handle_GetSize(s->handle)))) {
        return kFileErrEOF;
    }
    Mem_Copy(destination, *s->handle + s->position, count);
    s->position += count;
    return noErr;
}

OSStatus memWrite(ByteStream* s, std::uint32_t count, const void* source) {
    const std::uint64_t end = std::uint64_t(s->position) + count;
    if (end > 0x7FFFFFFF) {
        return kFileErrEOF;
    }
    if (end > std::uint64_t(Handle_GetSize(s->handle))) {
        if (OSStatus err = Handle_SetSize(s->handle, std::uint32_t(end)); err != noErr) {
            return err;
        }
        s->size = std::uint32_t(end);
    }
    Mem_Copy(*s->handle + s->position, source, count);
    s->position = std::uint32_t(end);
    return noErr;
}

OSStatus memGetSize(ByteStream* s, std::uint32_t* size) {
    *size = std::uint32_t(Handle_GetSize(s->handle));
    return noErr;
}

OSStatus memSetSize(ByteStream* s, std::uint32_t size) {
    if (size > 0x7FFFFFFF) {
        return kLibErrNoMemory;
    }
    if (OSStatus err = Handle_SetSize(s->handle, size); err != noErr) {
        return err;
    }
    s->size = size;
    if (s->position > size) {
        s->position = size;
    }
    return noErr;
}

OSStatus getPos(ByteStream* s, std::uint32_t* position) {
    *position = s->position;
    return noErr;
}

OSStatus memSetPos(ByteStream* s, std::uint32_t position) {
    s->position = position;
    return noErr;
}

} // namespace

const ByteStreamOps kMemStreamOps = {memRead, memWrite, memGetSize, memSetSize, getPos, memSetPos};

ByteStream* ByteStream_First() {
    return gStreams;
}

void ByteStream_Link(ByteStream* stream) {
    stream->next = gStreams;
    gStreams = stream;
}

void ByteStream_Unlink(ByteStream* stream) {
    for (ByteStream** link = &gStreams; *link != nullptr; link = &(*link)->next) {
        if (*link == stream) {
            *link = stream->next;
            stream->next = nullptr;
            return;
        }
    }
}

OSStatus ByteStream_Read(ByteStream* stream, std::uint32_t count, void* destination) {
    if (!fits(stream->position, count, stream->size)) {
        return kFileErrEOF;
    }
    return stream->ops.read(stream, count, destination);
}

OSStatus ByteStream_Write(ByteStream* stream, std::uint32_t count, const void* source) {
    return stream->ops.write(stream, count, source);
}

OSStatus ByteStream_GetSize(ByteStream* stream, std::uint32_t* size) {
    return stream->ops.getSize(stream, size);
}

OSStatus ByteStream_SetSize(ByteStream* stream, std::uint32_t size) {
    return stream->ops.setSize(stream, size);
}

OSStatus ByteStream_GetPos(ByteStream* stream, std::uint32_t* position) {
    return stream->ops.getPos(stream, position);
}

OSStatus ByteStream_SetPos(ByteStream* stream, std::uint32_t position) {
    if (stream->position > stream->size) {
        return kFileErrEOF;
    }
    return stream->ops.setPos(stream, position);
}

std::int32_t ByteStream_AddRef(ByteStream* stream, std::int32_t delta) {
    stream->holders += delta;
    return stream->holders;
}

OSStatus ByteStream_Close(ByteStream* stream) {
    if (stream == nullptr) {
        return noErr;
    }
    if (--stream->holders > 0) {
        return noErr;
    }
    stream->holders = 0;
    ByteStream_Unlink(stream);
    ChunkFile_Unload(stream);
    OSStatus err = noErr;
    if (stream->parent != nullptr) {
        err = ByteStream_Close(stream->parent);
    } else if (stream->handle != nullptr) {
        stream->handle = nullptr;
    } else {
        err = FileStream_CloseFork(stream);
    }
    if (err != noErr) {
        ByteStream_Link(stream);
        return err;
    }
    delete stream;
    return noErr;
}

OSStatus ByteStream_Flush(ByteStream* stream) {
    if (stream->parent != nullptr) {
        return ByteStream_Flush(stream->parent);
    }
    if (stream->handle != nullptr) {
        return noErr;
    }
    return FileStream_Flush(stream);
}

OSStatus ByteStream_FlushAndClose(ByteStream* stream, OSStatus status) {
    OSStatus flushed = ByteStream_Flush(stream);
    OSStatus closed = ByteStream_Close(stream);
    return status != noErr ? status : (flushed != noErr ? flushed : closed);
}

void ByteStream_SavePos(ByteStream* stream, StreamMark* mark) {
    mark->stream = stream;
    mark->position = stream != nullptr ? stream->position : 0;
}

OSStatus ByteStream_RestorePos(const StreamMark& mark) {
    if (mark.stream == nullptr) {
        return noErr;
    }
    return mark.stream->ops.setPos(mark.stream, mark.position);
}

ByteStream* MemStream_Find(Handle h) {
    for (ByteStream* s = gStreams; s != nullptr; s = s->next) {
        if (s->parent == nullptr && s->handle == h) {
            return s;
        }
    }
    return nullptr;
}

bool MemStream_IsOpen(Handle h) {
    return h != nullptr && MemStream_Find(h) != nullptr;
}

OSStatus MemStream_Open(Handle h, bool writable, ByteStream** stream) {
    *stream = nullptr;
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    if (ByteStream* open = MemStream_Find(h)) {
        ByteStream_AddRef(open, 1);
        *stream = open;
        return noErr;
    }
    auto* s = new (std::nothrow) ByteStream;
    if (s == nullptr) {
        return kLibErrNoMemory;
    }
    s->handle = h;
    s->size = std::uint32_t(Handle_GetSize(h));
    s->writable = writable ? 1 : 0;
    s->ops = kMemStreamOps;
    s->holders = 1;
    ByteStream_Link(s);
    *stream = s;
    return noErr;
}

OSStatus ByteStream_OpenHandle(Handle h, bool writable, ByteStream** stream) {
    *stream = nullptr;
    return MemStream_Open(h, writable, stream);
}
