#include "core/Memory.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<Handle_DisposeHookProc> gDisposeHook{nullptr};

// The handle's size as an unsigned count (0 for none).
std::uint32_t sizeOf(Handle h) {
    std::int32_t size = Handle_GetSize(h);
    return size > 0 ? std::uint32_t(size) : 0;
}

// Common front of every editing operation: the handle must exist and be unlocked.
OSStatus editable(Handle h) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    return Handle_IsLocked(h) ? kLibErrBadState : kLibNoErr;
}

} // namespace

Ptr Ptr_New(std::int32_t size) {
    return NewPtr(size);
}

Ptr Ptr_NewClear(std::int32_t size) {
    return NewPtrClear(size);
}

void Ptr_Dispose(void* block) {
    if (block != nullptr) {
        DisposePtr(static_cast<Ptr>(block));
    }
}

std::int32_t Ptr_GetSize(const void* block) {
    return block != nullptr ? GetPtrSize(static_cast<Ptr>(const_cast<void*>(block))) : 0;
}

void Mem_Copy(void* destination, const void* source, std::uint32_t count) {
    if (count != 0) {
        std::memmove(destination, source, count);
    }
}

void Mem_Move(void* destination, const void* source, std::uint32_t count) {
    Mem_Copy(destination, source, count);
}

void Mem_Zero(void* address, std::uint32_t count) {
    if (count != 0) {
        std::memset(address, 0, count);
    }
}

void Mem_Fill(void* address, std::uint8_t value, std::uint32_t count) {
    if (count != 0) {
        std::memset(address, value, count);
    }
}

OSStatus Mem_MoreMasters(std::uint32_t count) {
    if (count == 0) {
        count = 256;
    }
    for (std::uint32_t i = 0; i < count / 64 + 1; ++i) {
        MoreMasters();
    }
    return kLibNoErr;
}

Handle Handle_New(std::int32_t size) {
    return NewHandle(size);
}

Handle Handle_NewClear(std::int32_t size) {
    return NewHandleClear(size);
}

Handle Handle_NewTemp(std::int32_t size) {
    OSErr error = 0;
    return TempNewHandle(size, &error);
}

Handle Handle_Duplicate(Handle h) {
    if (h == nullptr) {
        return nullptr;
    }
    return Handle_FromData(*h, Handle_GetSize(h));
}

Handle Handle_FromData(const void* data, std::int32_t count) {
    Handle h = NewHandle(count);
    if (h != nullptr && count > 0) {
        Mem_Copy(*h, data, std::uint32_t(count));
    }
    return h;
}

void Handle_SetDisposeHook(Handle_DisposeHookProc hook) {
    gDisposeHook.store(hook);
}

Handle_DisposeHookProc Handle_GetDisposeHook() {
    return gDisposeHook.load();
}

void Handle_Dispose(Handle h) {
    if (h == nullptr) {
        return;
    }
    Handle_DisposeHookProc hook = gDisposeHook.load();
    if (hook != nullptr && hook(h)) {
        return;
    }
    DisposeHandle(h);
}

std::int32_t Handle_GetSize(Handle h) {
    return h != nullptr ? GetHandleSize(h) : 0;
}

OSStatus Handle_SetSize(Handle h, std::uint32_t size) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    if (Handle_IsLocked(h)) {
        return kLibErrBadState;
    }
    if (size > 0x7FFFFFFFu) {
        return kLibErrNoMemory;
    }
    SetHandleSize(h, Size(size));
    return MemError() == noErr ? kLibNoErr : kLibErrNoMemory;
}

bool Handle_IsLocked(Handle h) {
    if (h == nullptr) {
        return false;
    }
    SInt8 state = HGetState(h);
    return MemError() == noErr && (state & kHandleLockedMask) != 0;
}

bool Handle_SetLock(Handle h, bool lock) {
    if (h == nullptr) {
        return false;
    }
    SInt8 state = HGetState(h);
    if (MemError() != noErr) {
        return false;
    }
    if (lock) {
        HLock(h);
    } else {
        HUnlock(h);
    }
    return (state & kHandleLockedMask) != 0;
}

OSStatus Handle_PrependData(Handle h, const void* data, std::uint32_t count) {
    return Handle_ReplaceWithData(h, 0, 0, data, count);
}

OSStatus Handle_AppendData(Handle h, const void* data, std::uint32_t count) {
    return Handle_ReplaceWithData(h, sizeOf(h), 0, data, count);
}

OSStatus Handle_SetData(Handle h, const void* data, std::uint32_t count) {
    return Handle_ReplaceWithData(h, 0, sizeOf(h), data, count);
}

OSStatus Handle_ReplaceWithData(Handle h, std::uint32_t offset, std::uint32_t length,
                                const void* data, std::uint32_t count) {
    if (OSStatus status = editable(h); status != kLibNoErr) {
        return status;
    }
    std::uint32_t size = sizeOf(h);
    if (offset > size || length > size - offset) {
        return kLibErrBadState;
    }
    if (length == 0 && count == 0) {
        return kLibNoErr;
    }
    if (count > length && count - length > 0x7FFFFFFFu - size) {
        return kLibErrNoMemory;
    }
    // A source inside the handle itself (a handle appended to itself) would move with the
    // resize: work from a copy then.
    Ptr copy = nullptr;
    const char* bytes = static_cast<const char*>(data);
    auto at = reinterpret_cast<std::uintptr_t>(bytes);
    auto start = reinterpret_cast<std::uintptr_t>(*h);
    if (count != 0 && at >= start && at < start + size) {
        copy = Ptr_New(std::int32_t(count));
        if (copy == nullptr) {
            return kLibErrNoMemory;
        }
        Mem_Copy(copy, data, count);
        bytes = copy;
    }
    std::uint32_t tail = size - offset - length;
    std::uint32_t newSize = size - length + count;
    OSStatus status = kLibNoErr;
    if (length < count) {
        status = Handle_SetSize(h, newSize);
    }
    if (status == kLibNoErr) {
        Mem_Move(*h + offset + count, *h + offset + length, tail);
        Mem_Copy(*h + offset, bytes, count);
        if (length > count) {
            // A failed shrink leaves the new contents followed by stale bytes.
            status = Handle_SetSize(h, newSize);
        }
    }
    Ptr_Dispose(copy);
    return status;
}

OSStatus Handle_PrependHandle(Handle h, Handle source) {
    return Handle_PrependData(h, source != nullptr ? *source : nullptr, sizeOf(source));
}

OSStatus Handle_AppendHandle(Handle h, Handle source) {
    return Handle_AppendData(h, source != nullptr ? *source : nullptr, sizeOf(source));
}

OSStatus Handle_SetFromHandle(Handle h, Handle source) {
    return Handle_SetData(h, source != nullptr ? *source : nullptr, sizeOf(source));
}

OSStatus Handle_ReplaceWithHandle(Handle h, std::uint32_t offset, std::uint32_t length,
                                  Handle source) {
    return Handle_ReplaceWithData(h, offset, length, source != nullptr ? *source : nullptr,
                                  sizeOf(source));
}

OSStatus Handle_SwapBlocks(Handle h, std::uint32_t offset, std::uint32_t firstLength,
                           std::uint32_t secondLength) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    std::uint32_t size = sizeOf(h);
    if (offset > size || firstLength > size - offset ||
        secondLength > size - offset - firstLength) {
        return kLibErrBadState;
    }
    std::uint32_t saved = firstLength >= secondLength ? secondLength : firstLength;
    char local[256];
    char* scratch = local;
    if (saved > sizeof(local)) {
        scratch = Ptr_New(std::int32_t(saved));
        if (scratch == nullptr) {
            return kLibErrNoMemory;
        }
    }
    char* base = *h + offset;
    if (firstLength >= secondLength) {
        Mem_Copy(scratch, base + firstLength, secondLength);
        Mem_Move(base + secondLength, base, firstLength);
        Mem_Copy(base, scratch, secondLength);
    } else {
        Mem_Copy(scratch, base, firstLength);
        Mem_Move(base, base + firstLength, secondLength);
        Mem_Copy(base + secondLength, scratch, firstLength);
    }
    if (scratch != local) {
        Ptr_Dispose(scratch);
    }
    return kLibNoErr;
}
