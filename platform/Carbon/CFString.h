#pragma once
// Immutable string objects holding UTF-8 text, reference counted. Enough for the bridges that
// pass names to the loader and the platform services, and for the keys of property lists.
// Any thread.

#include "Carbon/CFBase.h"

using CFStringRef = const struct CFStringObject*;
using CFStringEncoding = UInt32;

constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100; // every text is held as UTF-8

CFTypeID CFStringGetTypeID();
// Accepts UTF-8 and ASCII text (MacRoman text is taken as it is); null for a null text.
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text,
                                      CFStringEncoding encoding);
// Copies the text with its NUL; false when it does not fit in bufferSize bytes or string is not
// a string.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
// The text's own storage while the string lives, or null.
const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding);
// Length in UTF-16 units.
CFIndex CFStringGetLength(CFStringRef string);
// A string that lives as long as the process, one per distinct text; null for a null text.
CFStringRef CFStringMakeConstant(const char* text);
#define CFSTR(text) CFStringMakeConstant("" text "")
