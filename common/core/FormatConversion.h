#pragma once
// Internal to the library's two formatters (8-bit and UTF-16): reading one conversion's flags,
// width, precision and length, fetching its integer argument, and writing the number fields.
// Not part of the library's interface.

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

inline constexpr char kLowerDigits[] = "0123456789abcdef";
inline constexpr char kUpperDigits[] = "0123456789ABCDEF";

// The number field of CStr_FormatNumber: fill, then at least minDigits digits. Out is the
// formatter's output: put(char), fill(char, count) and isFull().
template <class Out>
void putNumber(Out& out, std::uint64_t value, std::uint32_t base, const char* digitChars,
               std::uint32_t flags, std::int32_t width, std::int32_t minDigits) {
    if (base < 2 || base > 16 || digitChars == nullptr) {
        return;
    }
    if (minDigits == 0 && value == 0 && (flags & kFormatSpace)) {
        out.put(' ');
        return;
    }
    char digits[64];
    std::uint32_t natural = 0;
    do {
        digits[natural++] = digitChars[value % base];
        value /= base;
    } while (value != 0);
    std::uint64_t n = natural;
    if (minDigits > 0 && std::uint64_t(minDigits) > n) {
        n = std::uint64_t(minDigits);
    }
    std::uint64_t w = (width < 0 || std::uint64_t(width) < n) ? n : std::uint64_t(width);
    out.fill((flags & kFormatZeroFill) ? '0' : ' ', w - n);
    out.fill('0', n - natural);
    while (natural != 0 && !out.isFull()) {
        out.put(digits[--natural]);
    }
}

template <class Out>
void putInteger(Out& out, const Conversion& c, std::uint64_t magnitude, char sign,
                std::uint32_t base, const char* digitChars) {
    if (sign != 0) {
        out.put(sign);
    }
    putNumber(out, magnitude, base, digitChars, c.flags, c.width,
              c.precision == kNone ? 1 : c.precision);
}

// The integer and address conversions (d i u o x X p), their argument taken from args; false
// for any other kind.
template <class Out>
bool putIntegerConversion(Out& out, std::uint32_t kind, const Conversion& c, va_list& args) {
    switch (kind) {
    case 'd':
    case 'i': {
        std::int64_t value = signedArgument(c, args);
        if (!c.wide) {
            value = std::int32_t(value);
        }
        std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
        char sign = value < 0 ? '-' : ((value > 0 && (c.flags & kFormatPlusSign)) ? '+' : 0);
        putInteger(out, c, magnitude, sign, 10, kLowerDigits);
        return true;
    }
    case 'u': {
        std::uint64_t value = unsignedArgument(c, args);
        putInteger(out, c, value, (value > 0 && (c.flags & kFormatPlusSign)) ? '+' : 0, 10,
                   kLowerDigits);
        return true;
    }
    case 'o':
        putInteger(out, c, unsignedArgument(c, args), 0, 8, kLowerDigits);
        return true;
    case 'x':
        putInteger(out, c, unsignedArgument(c, args), 0, 16, kLowerDigits);
        return true;
    case 'X':
        putInteger(out, c, unsignedArgument(c, args), 0, 16, kUpperDigits);
        return true;
    case 'p': {
        // Eight digits as on the 32-bit platform; an address that needs more gets sixteen.
        auto address = std::uint64_t(reinterpret_cast<std::uintptr_t>(va_arg(args, void*)));
        out.put('0');
        out.put('x');
        putNumber(out, address, 16, kUpperDigits, kFormatZeroFill, address > 0xFFFFFFFFu ? 16 : 8,
                  1);
        return true;
    }
    default:
        return false;
    }
}

} // namespace FormatConversion
