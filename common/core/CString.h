#pragma once
// NUL-terminated 8-bit strings (compared as unsigned bytes), length-prefixed strings of at most
// 255 bytes, ASCII case mapping and decimal numbers. Bounded operations take the whole buffer
// size in bytes and always terminate; a size of 0 writes nothing. Any thread.

#include "Carbon/MacTypes.h"
#include "core/Format.h"

#include <cstdint>

std::uint32_t CStr_Length(const char* text);
// A copy in a new pointer block (Ptr_Dispose frees it), or null.
char* CStr_Duplicate(const char* text);
void CStr_Copy(char* destination, const char* source);
// Copies at most size - 1 bytes and terminates.
void CStr_CopyBounded(char* destination, const char* source, std::uint32_t size);
void CStr_Append(char* destination, const char* source);
// Appends at most size - length - 1 bytes and terminates; nothing when the destination has no
// terminator within size bytes.
void CStr_AppendBounded(char* destination, const char* source, std::uint32_t size);
// -1, 0 or 1 by the first differing byte (unsigned).
int CStr_Compare(const char* a, const char* b);
int CStr_CompareN(const char* a, const char* b, std::uint32_t n);
// The next token of text up to delimiter, which is replaced by a terminator. Start with
// *position null; then pass the same position: the tokens come in order, then null.
char* CStr_NextToken(char* text, char delimiter, char** position);
// First occurrence of pattern / first byte in set; null for an empty text, pattern or set.
char* CStr_Find(const char* text, const char* pattern);
char* CStr_FindAnyOf(const char* text, const char* set);

// Decimal digits without leading zeros; buffer needs 11 bytes.
char* UInt32_To_Decimal(char* buffer, std::uint32_t value);
// Value of the leading decimal digits (wrapping modulo 2^32), 0 without a leading digit.
std::uint32_t Decimal_To_UInt32(const char* text);

// Length-prefixed strings. Destinations of the P forms hold 256 bytes.
char* PStr_ToCString(char* destination, const unsigned char* source);
void CStr_ToPString(unsigned char* destination, const char* source);
char* PStr_ToCStringInPlace(unsigned char* text);
unsigned char* PStr_Copy(unsigned char* destination, const unsigned char* source);
unsigned char* PStr_Append(unsigned char* destination, const unsigned char* source);

// ASCII case mapping: the bounded copies behave as CStr_CopyBounded.
char* CStr_CopyUpper(char* destination, const char* source, std::uint32_t size);
char* CStr_CopyLower(char* destination, const char* source, std::uint32_t size);
char* CStr_ToUpper(char* text);
char* CStr_ToLower(char* text);
