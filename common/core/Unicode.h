#pragma once
// Conversions between the UTF-8, UTF-16 and UTF-32 encoding forms. The step converters are
// strict and say why they stopped; the copy and size wrappers never fail: a unit they cannot
// convert becomes the control character 0x13 and conversion goes on. Any thread.

#include <cstdint>

using UTF8Char = unsigned char;
using UTF16Char = char16_t;
using UTF32Char = char32_t;

// Why a step converter stopped.
enum : int {
    kUnicodeStopNul = 0,        // a 0 source unit was reached (0 is not text)
    kUnicodeStopSourceEnd = 1,  // the source end was reached
    kUnicodeStopPartial = 2,    // the source ends inside a UTF-8 sequence
    kUnicodeStopTargetFull = 3, // the source stays at the character that did not fit
    kUnicodeStopBudget = 4,     // the character budget is used up
    kUnicodeStopIllegal = 5     // an illegal sequence; the source stays at its start
};

// Step flags.
enum : uint32_t {
    kUnicodeStrict = 0x1,   // unpaired surrogates and code points above 0x10FFFF are illegal
    kUnicodeNulIsText = 0x2 // the 0 unit is converted like any other
};

// The character written in place of a unit that cannot be converted.
constexpr uint32_t kUnicodeReplacementUnit = 0x13;
// Capacities and limits meaning "no bound".
constexpr uint32_t kUnicodeNoBound = 0xFFFFFFFF;

// Step converters. sourceEnd may be null (no end: the 0 unit or the budget stops). When *target
// is null at the start the step only counts: nothing is written, *target advances from address 0
// and targetEnd is ignored; otherwise a null targetEnd means no bound. Both pointers are left
// after the last character converted; each converted character lowers *budget by 1.
int UTF32_StepToUTF16(const UTF32Char** source, const UTF32Char* sourceEnd, UTF16Char** target,
                      UTF16Char* targetEnd, uint32_t* budget, uint32_t flags);
int UTF16_StepToUTF32(const UTF16Char** source, const UTF16Char* sourceEnd, UTF32Char** target,
                      UTF32Char* targetEnd, uint32_t* budget, uint32_t flags);
int UTF16_StepToUTF8(const UTF16Char** source, const UTF16Char* sourceEnd, UTF8Char** target,
                     UTF8Char* targetEnd, uint32_t* budget, uint32_t flags);
int UTF8_StepToUTF16(const UTF8Char** source, const UTF8Char* sourceEnd, UTF16Char** target,
                     UTF16Char* targetEnd, uint32_t* budget, uint32_t flags);
int UTF8_StepToUTF32(const UTF8Char** source, const UTF8Char* sourceEnd, UTF32Char** target,
                     UTF32Char* targetEnd, uint32_t* budget, uint32_t flags);

// Whether the 1 to 4 bytes form one well-formed UTF-8 sequence; other lengths are illegal.
bool UTF8_IsLegal(const UTF8Char* bytes, uint32_t length);

// Bytes the 0-terminated text needs in the other form, without terminator. bufferSize is the
// caller's buffer size or kUnicodeNoBound; it never limits the count.
uint32_t UTF8_SizeAsUTF16(const UTF8Char* text, uint32_t bufferSize);
uint32_t UTF16_SizeAsUTF8(const UTF16Char* text, uint32_t bufferSize);
uint32_t UTF32_SizeAsUTF16(const UTF32Char* text, uint32_t bufferSize);
uint32_t UTF16_SizeAsUTF32(const UTF16Char* text, uint32_t bufferSize);

// Copies the 0-terminated text into destination, at most capacity bytes (kUnicodeNoBound: no
// bound) and limit characters, reserving room for a terminator and writing it when terminate is
// set. A capacity too small for the terminator writes nothing. Returns destination.
UTF16Char* UTF8_CopyAsUTF16(UTF16Char* destination, const UTF8Char* text, uint32_t capacity,
                            uint32_t limit, bool terminate);
UTF8Char* UTF16_CopyAsUTF8(UTF8Char* destination, const UTF16Char* text, uint32_t capacity,
                           uint32_t limit, bool terminate);
UTF16Char* UTF32_CopyAsUTF16(UTF16Char* destination, const UTF32Char* text, uint32_t capacity,
                             uint32_t limit, bool terminate);
UTF32Char* UTF16_CopyAsUTF32(UTF32Char* destination, const UTF16Char* text, uint32_t capacity,
                             uint32_t limit, bool terminate);

// The same forgiving conversion over a counted source (a handle's contents): the conversion
// ends at sourceBytes or at a 0 unit, whichever comes first, and writes no terminator. With a
// null destination only counts. Returns the bytes written.
uint32_t UTF8_CountedToUTF16(const UTF8Char* source, uint32_t sourceBytes, UTF16Char* destination,
                             uint32_t destinationBytes);
uint32_t UTF16_CountedToUTF8(const UTF16Char* source, uint32_t sourceBytes, UTF8Char* destination,
                             uint32_t destinationBytes);
uint32_t UTF32_CountedToUTF16(const UTF32Char* source, uint32_t sourceBytes, UTF16Char* destination,
                              uint32_t destinationBytes);
