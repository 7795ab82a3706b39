#pragma once
// Ordered arrays of objects of any type, reference counted; an array retains what it holds and
// releases it when it goes. Retain and release from any thread; a mutable array is changed by
// one thread at a time, with no reader meanwhile.

#include "Carbon/CFBase.h"

using CFArrayRef = const struct CFArrayObject*;
using CFMutableArrayRef = struct CFArrayObject*;

// Arrays always retain their values; the record only marks the choice.
struct CFArrayCallBacks {
    CFIndex version;
};
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFTypeID CFArrayGetTypeID();
// An array of numValues values (retained); null when values is null with a count.
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks);
// Appends value (retained) at the end.
void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
CFIndex CFArrayGetCount(CFArrayRef array);
// The value at index (not retained for the caller), or null outside the array.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
// Whether a value CFEqual to value lies in range (clipped to the array).
Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value);
