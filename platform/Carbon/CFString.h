#pragma once
// A minimal immutable string object, reference counted, holding UTF-8 text. Enough for the
// bridges that pass names to the loader and the platform services. Any thread.

#include "Carbon/MacTypes.h"

struct __CFString;
using CFStringRef = const __CFString*;
using CFTypeRef = const void*;
using CFAllocatorRef = const void*;
using CFIndex = long;
using CFStringEncoding = UInt32;

constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// Accepts UTF-8 and ASCII text (MacRoman text is taken as it is); null for a null text.
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text,
                                      CFStringEncoding encoding);
// Copies the text with a terminator; false when it does not fit in bufferSize bytes.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
// The text's own storage while the string lives, or null.
const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding);
// Length in UTF-16 units.
CFIndex CFStringGetLength(CFStringRef string);
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
