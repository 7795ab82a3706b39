#pragma once
// Bridges between the library's texts and the platform's string objects: 8-bit text is Mac OS
// Roman (characters without a Mac OS Roman code become 0x1A), UTF-16 text is in host byte order.
// The caller releases every string object it is given (CFRelease) and frees every block and
// handle (Ptr_Dispose, Handle_Dispose). Any thread.

#include "Carbon/CFString.h"
#include "Carbon/MacTypes.h"
#include "core/Unicode.h"

#include <cstdint>

// New string objects, or null.
CFStringRef CFStr_FromCString(const char* text, std::uint32_t maxLength);
CFStringRef CFStr_FromUStr(const UTF16Char* text, std::uint32_t maxChars);
// UTF-16 (without its mark) when the handle begins with a UTF-16 byte-order mark, else Mac OS
// Roman.
CFStringRef CFStr_FromHandle(Handle h);

// The text into a buffer of size bytes, bounded by limit characters, always terminated.
char* CFStr_ToCString(char* buffer, CFStringRef string, std::uint32_t size, std::uint32_t limit);
UTF16Char* CFStr_ToUStr(UTF16Char* buffer, CFStringRef string, std::uint32_t capacity,
                        std::uint32_t limit);
// New pointer blocks with the terminated text, or null.
char* CFStr_CopyCString(CFStringRef string);
UTF16Char* CFStr_CopyUStr(CFStringRef string);
// A new handle with the text as UTF-16 led by the mark 0xFEFF, or null.
Handle CFStr_CopyUTF16Handle(CFStringRef string);
// Bytes the text needs in Mac OS Roman / as UTF-16 (without terminator).
std::uint32_t CFStr_CStringLength(CFStringRef string);
std::uint32_t CFStr_UStrByteLength(CFStringRef string);
