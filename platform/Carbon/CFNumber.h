#pragma once
// Immutable integer number objects, reference counted. Any thread.

#include "Carbon/CFBase.h"

using CFNumberRef = const struct CFNumberObject*;

enum CFNumberType : CFIndex {
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberIntType = 9,
    kCFNumberLongLongType = 11,
};

CFTypeID CFNumberGetTypeID();
// Reads *valuePtr as the given type; null for a null pointer or an unknown type.
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void* valuePtr);
// Stores the value as the asked type; false when it does not fit (the stored value is then cut)
// or when number is not a number.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);
