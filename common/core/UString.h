#pragma once
// NUL-terminated UTF-16 text in host byte order: lengths, copies, comparison, tokens, search,
// case mapping, a printf-style formatter and conversions to and from Mac OS Roman, UTF-8 and
// UTF-32. Texts read from or written to files and the network are converted to host order by
// their reader or writer. Bounded operations take a byte capacity (rounded down to even; 2 bytes
// always stay for the terminator) and a character limit (kUStrNoLimit for none); a character
// outside the BMP needs 4 bytes. Any thread unless said otherwise.

#include "Carbon/MacTypes.h"
#include "core/Status.h"
#include "core/Unicode.h"

#include <cstdarg>
#include <cstdint>

constexpr std::uint32_t kUStrNoLimit = 0xFFFFFFFF;

// Measuring.
std::uint32_t UStr_ByteLength(const UTF16Char* text);
// Characters; a valid surrogate pair counts once.
std::uint32_t UStr_CharCount(const UTF16Char* text);
std::uint32_t UStr_CharCountN(const UTF16Char* text, std::uint32_t byteCount);
// Byte offset of character n (0 for n = 0); the text's byte length when it has fewer.
std::uint32_t UStr_OffsetOfChar(const UTF16Char* text, std::uint32_t n);
// Code point of character index; 0 past the end.
std::uint32_t UStr_CharAt(const UTF16Char* text, std::uint32_t index);

// A copy in a new pointer block (Ptr_Dispose frees it), or null.
UTF16Char* UStr_Duplicate(const UTF16Char* text);
UTF16Char* UStr_Copy(UTF16Char* destination, const UTF16Char* source);
UTF16Char* UStr_Append(UTF16Char* destination, const UTF16Char* source);
// Copies whole characters while they fit in capacity bytes (with the terminator) and limit.
UTF16Char* UStr_CopyBounded(UTF16Char* destination, const UTF16Char* source, std::uint32_t capacity,
                            std::uint32_t limit);
// Unchanged when the destination already fills capacity or limit; else a bounded copy at its end.
UTF16Char* UStr_AppendBounded(UTF16Char* destination, const UTF16Char* source,
                              std::uint32_t capacity, std::uint32_t limit);

// Order in code point order: negative, 0 or positive.
int UStr_Compare(const UTF16Char* a, const UTF16Char* b);
int UStr_CompareN(const UTF16Char* a, const UTF16Char* b, std::uint32_t n);
// Over explicit unit counts (kUStrNoLimit measures); equal prefixes order by length.
int UStr_CompareLen(const UTF16Char* a, std::uint32_t lengthA, const UTF16Char* b,
                    std::uint32_t lengthB);

// Tokens as CStr_NextToken: the delimiter is replaced by a 0 unit.
UTF16Char* UStr_NextToken(UTF16Char* text, std::uint32_t delimiter, UTF16Char** position);
// Tokens split at any character of set; starts at text when given (storing it as the position),
// else at *position. Null (and a null position) when only delimiters are left.
UTF16Char* UStr_TokenizeSet(UTF16Char* text, const UTF16Char* set, UTF16Char** position);
// First character of text that is in set, or null.
UTF16Char* UStr_FindAnyOf(const UTF16Char* text, const UTF16Char* set);
// Unit index of the first character in set (inSet 1) or not in it (0); when there is none, the
// bitwise complement of the text's length in units.
std::uint32_t UStr_Span(const UTF16Char* text, const UTF16Char* set, int inSet);
std::uint32_t UStr_SpanIn(const UTF16Char* text, const UTF16Char* set);
std::uint32_t UStr_SpanNotIn(const UTF16Char* text, const UTF16Char* set);

// Called for each character until it returns 0 or less.
using UStrForEachProc = int (*)(const UTF16Char* text, void* reference, std::uint32_t codePoint,
                                std::uint32_t index, std::uint32_t count);
// 1 when the callback stopped the walk, else 0.
int UStr_ForEach(const UTF16Char* text, UStrForEachProc callback, void* reference);

// Simple case mapping of the Unicode character database (BMP, plus Deseret).
std::uint32_t UStr_ToUpperChar(std::uint32_t codePoint);
std::uint32_t UStr_ToLowerChar(std::uint32_t codePoint);
UTF16Char* UStr_CopyUpper(UTF16Char* destination, const UTF16Char* source, std::uint32_t capacity,
                          std::uint32_t limit);
UTF16Char* UStr_CopyLower(UTF16Char* destination, const UTF16Char* source, std::uint32_t capacity,
                          std::uint32_t limit);

bool UStr_IsDigit(std::uint32_t codePoint);
std::uint32_t UStr_DigitValue(std::uint32_t codePoint);
// '0'..'9' then 'A'.. for value; 0 when base is above 36 or value is not below it.
UTF16Char UStr_DigitChar(std::uint32_t value, std::uint32_t base);

// The formatter of CStr_VFormat with UTF-16 output and format: "%c" takes a Mac OS Roman byte
// ("%lc" a code point), "%s" a Mac OS Roman text ("%#s" length-prefixed, "%ls" UTF-16), "%n"
// stores the units written. Output is bounded by capacity bytes and limit characters and always
// terminated (a capacity below 2 writes nothing). UStr_Format is unbounded.
UTF16Char* UStr_Format(UTF16Char* buffer, const UTF16Char* format, ...);
UTF16Char* UStr_FormatN(UTF16Char* buffer, std::uint32_t capacity, std::uint32_t limit,
                        const UTF16Char* format, ...);
UTF16Char* UStr_VFormat(UTF16Char* buffer, std::uint32_t capacity, std::uint32_t limit,
                        const UTF16Char* format, va_list args);

// Mac OS Roman. UStr_ToMacRoman writes at most size - 1 bytes and terminates; characters without
// a Mac OS Roman code become 0x1A.
UTF16Char* UStr_FromMacRoman(UTF16Char* destination, const char* text, std::uint32_t capacity,
                             std::uint32_t limit);
UTF16Char* UStr_AppendMacRoman(UTF16Char* destination, const char* text, std::uint32_t capacity,
                               std::uint32_t limit);
char* UStr_ToMacRoman(char* destination, const UTF16Char* text, std::uint32_t size,
                      std::uint32_t limit);
char* CStr_AppendUStrAsMac(char* destination, const UTF16Char* text, std::uint32_t size,
                           std::uint32_t limit);
// Twice the text's length.
std::uint32_t UStr_ByteSizeOfCStr(const char* text);

// UTF-8 and UTF-32, with a terminator; capacities are in bytes of the destination.
UTF16Char* UStr_FromUTF8(UTF16Char* destination, const char* source, std::uint32_t capacity,
                         std::uint32_t limit);
char* UStr_ToUTF8(char* destination, const UTF16Char* source, std::uint32_t capacity,
                  std::uint32_t limit);
UTF16Char* UStr_FromUTF32(UTF16Char* destination, const UTF32Char* source, std::uint32_t capacity,
                          std::uint32_t limit);
UTF32Char* UStr_ToUTF32(UTF32Char* destination, const UTF16Char* source, std::uint32_t capacity,
                        std::uint32_t limit);
UTF16Char* UStr_AppendUTF32(UTF16Char* destination, const UTF32Char* source, std::uint32_t capacity,
                            std::uint32_t limit);

// The UTF-16 form of a literal, kept for the life of the process.
const UTF16Char* UStr_Literal(const wchar_t* literal);
const UTF16Char* UStr_LiteralFromC(const char* literal);

// New handles with the converted text (no terminator); withBOM leads the UTF-16 with 0xFEFF.
Handle Handle_UTF16ToMac(Handle source);
Handle Handle_MacToUTF16(Handle source, bool withBOM);
// -7002 for a locked destination, else the resize status.
OSStatus Handle_SetMacFromUTF16(Handle destination, Handle source);
OSStatus Handle_SetUTF16FromMac(Handle destination, Handle source, bool withBOM);
