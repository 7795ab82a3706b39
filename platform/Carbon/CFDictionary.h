#pragma once
// Dictionaries from keys to values of any type, reference counted; keys are found by CFEqual
// (so a constant CFSTR key finds a created string with the same text). A dictionary retains its
// keys and values and releases them when it goes. Retain and release from any thread; a mutable
// dictionary is changed by one thread at a time, with no reader meanwhile.

#include "Carbon/CFBase.h"

using CFDictionaryRef = const struct CFDictionaryObject*;
using CFMutableDictionaryRef = struct CFDictionaryObject*;

// Dictionaries always retain their keys and values; the records only mark the choice.
struct CFDictionaryKeyCallBacks {
    CFIndex version;
};
struct CFDictionaryValueCallBacks {
    CFIndex version;
};
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeID CFDictionaryGetTypeID();
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
// Adds the pair, or replaces the value of an equal key (the first key stays); a null key is
// ignored.
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value);
// The value of a key equal to key (not retained for the caller), or null.
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);
CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
using CFDictionaryApplierFunction = void (*)(const void* key, const void* value, void* context);
// Calls applier for every pair, in the order the keys were added.
void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier,
                               void* context);
