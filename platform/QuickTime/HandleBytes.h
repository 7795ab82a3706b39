#pragma once
// Handles filled from bytes, on top of the platform's Memory Manager. Private to this library.

#include "Carbon/MacMemory.h"

#include <cstring>

namespace QuickTimeHandles {

// A new handle holding a copy of size bytes at source.
inline OSErr newHandleWith(const void* source, long size, Handle* out) {
    if (out == nullptr || size < 0 || (source == nullptr && size > 0))
        return OSErr(paramErr);
    Handle h = NewHandle(Size(size));
    if (h == nullptr)
        return OSErr(memFullErr);
    if (size > 0)
        std::memcpy(*h, source, size_t(size));
    *out = h;
    return OSErr(noErr);
}

// Resizes the handle; memFullErr (and the handle as it was) when memory runs out.
inline OSErr resize(Handle h, long newSize) {
    SetHandleSize(h, Size(newSize));
    return MemError();
}

} // namespace QuickTimeHandles
