#pragma once
// The library's own printf-style formatter. It differs from printf on purpose: 'h' and 'l' are
// 32 bits (an 'l' argument is read as a long and cut to 32 bits), "ll", 'q' and 'L' are 64 bits;
// a sign precedes the fill ("%5d" of -42 is "-   42"); '-' justifies text fields only; a
// precision without a width keeps the text's whole length as the field ("%.3s" of "abcdef" is
// "   abc"); "%#s" takes a length-prefixed string; a missing string prints "<NULL>"; "%p" prints
// "0x" and 8 upper-case digits; floating-point and unknown conversions are copied as written.
// Output never goes past the given size and is always terminated (size 0 writes nothing).
// Any thread.

#include <cstdarg>
#include <cstdint>

// Formatter flags.
constexpr std::uint32_t kFormatZeroFill = 0x01;
constexpr std::uint32_t kFormatLeftJustify = 0x02;
constexpr std::uint32_t kFormatPlusSign = 0x04;
constexpr std::uint32_t kFormatSpace = 0x08;
constexpr std::uint32_t kFormatAlternate = 0x10;

// Formats without a bound; the caller guarantees the room.
char* CStr_Format(char* buffer, const char* format, ...);
// Formats into size bytes, the terminator included.
char* CStr_FormatN(char* buffer, std::uint32_t size, const char* format, ...);
char* CStr_VFormat(char* buffer, std::uint32_t size, const char* format, va_list args);

// Appends a number field to the text in buffer: at least minDigits digits of value in base
// (2 to 16, digits taken from digitChars), right-aligned in width positions filled with '0'
// (kFormatZeroFill) or spaces. With minDigits 0, value 0 and kFormatSpace the field is one
// space. bufferSize bounds the whole text including its terminator.
void CStr_FormatNumber(char* buffer, std::uint64_t value, std::uint32_t base,
                       const char* digitChars, std::uint32_t flags, std::int32_t width,
                       std::int32_t minDigits, std::uint32_t bufferSize = 0xFFFFFFFF);

// Writes a text field of source at destination, lowering *bytesLeft by every byte written;
// width and precision -1 mean none. Terminates after the field (the terminator is not counted,
// so *bytesLeft must leave room for it) and returns the new end.
char* CStr_FormatString(char* destination, const char* source, std::uint32_t* bytesLeft,
                        std::uint32_t flags, std::int32_t width, std::int32_t precision);
