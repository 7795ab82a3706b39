#pragma once
// Internal to the library's two formatters (8-bit and UTF-16): reading one conversion's flags,
// width, precision and length, and fetching its integer argument. Not part of the library's
// interface.

#include "core/Format.h"

#include <cstdarg>
#include <cstdint>

namespace FormatConversion {

constexpr std::int32_t kNone = -1;

struct Conversion {
    std::uint32_t flags = 0;
    std::int32_t width = kNone;
    std::int32_t precision = kNone;
    bool wide = false; // 64-bit argument
    bool isLong = false;
};

inline std::uint32_t flagOf(std::uint32_t c) {
    switch (c) {
    case '0':
        return kFormatZeroFill;
    case '-':
        return kFormatLeftJustify;
    case '+':
        return kFormatPlusSign;
    case ' ':
        return kFormatSpace;
    case '#':
        return kFormatAlternate;
    default:
        return 0;
    }
}

// Reads a width or precision: digits (saturating) or '*' from the arguments. Negative values
// from '*' mean none.
template <class Char> std::int32_t readCount(const Char*& format, va_list& args) {
    if (*format == '*') {
        ++format;
        std::int32_t value = va_arg(args, int);
        return value < 0 ? kNone : value;
    }
    std::int64_t value = 0;
    while (*format >= '0' && *format <= '9') {
        value = value * 10 + (*format++ - '0');
        if (value > 0x7FFFFFFF) {
            value = 0x7FFFFFFF;
        }
    }
    return std::int32_t(value);
}

// Reads flags, width, precision and length of the conversion that starts at format.
template <class Char> void readConversion(const Char*& format, va_list& args, Conversion& c) {
    while (std::uint32_t flag = flagOf(std::uint32_t(*format))) {
        c.flags |= flag;
        ++format;
    }
    if (*format == '*' || (*format >= '0' && *format <= '9')) {
        c.width = readCount(format, args);
    }
    if (*format == '.') {
        ++format;
        c.precision = readCount(format, args);
    }
    if (format[0] == 'l' && format[1] == 'l') {
        c.wide = true;
        format += 2;
    } else if (*format == 'q' || *format == 'L') {
        c.wide = true;
        ++format;
    } else if (*format == 'l') {
        c.isLong = true;
        ++format;
    } else if (*format == 'h') {
        ++format;
    }
}

// The next integer argument: 64 bits, or 32 bits (an 'l' argument is a long cut to 32 bits).
inline std::uint64_t unsignedArgument(const Conversion& c, va_list& args) {
    if (c.wide) {
        return va_arg(args, unsigned long long);
    }
    if (c.isLong) {
        return std::uint32_t(va_arg(args, unsigned long));
    }
    return va_arg(args, unsigned int);
}

inline std::int64_t signedArgument(const Conversion& c, va_list& args) {
    if (c.wide) {
        return va_arg(args, long long);
    }
    if (c.isLong) {
        return std::int32_t(std::uint32_t(va_arg(args, unsigned long)));
    }
    return va_arg(args, int);
}

} // namespace FormatConversion
