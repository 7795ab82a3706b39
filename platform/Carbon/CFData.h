#pragma once
// Immutable byte buffers, reference counted. Any thread.

#include "Carbon/CFBase.h"

using CFDataRef = const struct CFDataObject*;

CFTypeID CFDataGetTypeID();
// A copy of length bytes; null when length is negative or bytes is null with a length.
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
// The bytes while the object lives, or null.
const UInt8* CFDataGetBytePtr(CFDataRef data);
