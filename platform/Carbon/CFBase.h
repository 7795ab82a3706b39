#pragma once
// The common ground of the platform's property-list objects (strings, numbers, arrays,
// dictionaries, data, UUIDs): reference counting, type IDs, equality and hashing. Retain and
// release are atomic and may be called from any thread; an object's contents are not locked.

#include "Carbon/MacTypes.h"

using CFIndex = long;
using CFTypeID = unsigned long;
using CFHashCode = unsigned long;
using CFTypeRef = const void*;
using CFAllocatorRef = const void*;

// Every object is made with the default allocator; the argument is accepted and ignored.
constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    return CFRange{location, length};
}

// Both take and give back null unchanged. Constants (CFSTR, constant UUIDs) are never freed.
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
// The references held on an object (0 for null); constants report kCFRetainCountConstant.
CFIndex CFGetRetainCount(CFTypeRef cf);
constexpr CFIndex kCFRetainCountConstant = 0x7FFFFFFF;
// The object's type, to compare with CFStringGetTypeID() and the like; 0 for null.
CFTypeID CFGetTypeID(CFTypeRef cf);
// Value equality: strings by their text, numbers by value, data by bytes, UUIDs by bytes,
// containers element by element. Null equals only null.
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
// Equal objects have equal hashes; 0 for null.
CFHashCode CFHash(CFTypeRef cf);
