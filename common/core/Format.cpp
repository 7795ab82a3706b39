#include "core/Format.h"

#include "core/FormatConversion.h"

#include <cstring>

namespace {

using namespace FormatConversion;

// Where formatted bytes go: never more than `left` of them.
struct Output {
    char* end;
    std::uint32_t left;

    void put(char byte) {
        if (left != 0) {
            *end++ = byte;
            --left;
        }
    }
    void fill(char byte, std::uint64_t count) {
        while (count-- != 0 && left != 0) {
            put(byte);
        }
    }
    bool isFull() const { return left == 0; }
};

// The text field; see CStr_FormatString.
void putString(Output& out, const char* source, std::uint32_t flags, std::int32_t width,
               std::int32_t precision) {
    std::uint32_t length = std::uint32_t(std::strlen(source));
    std::uint32_t field = width < 0 ? length : std::uint32_t(width);
    if (field > out.left) {
        field = out.left;
    }
    std::uint32_t count = precision < 0 ? field : std::uint32_t(precision);
    if (count > field) {
        count = field;
    }
    if (flags & kFormatLeftJustify) {
        std::uint32_t copied = 0;
        while (copied < count && source[copied] != '\0') {
            out.put(source[copied++]);
        }
        out.fill(' ', field - copied);
        return;
    }
    std::uint32_t kept = length < count ? length : count;
    out.fill(' ', field - kept);
    for (std::uint32_t i = 0; i < kept; ++i) {
        out.put(source[i]);
    }
}

void convert(Output& out, char kind, const Conversion& c, va_list& args, std::uint32_t written) {
    if (putIntegerConversion(out, std::uint32_t(kind), c, args)) {
        return;
    }
    switch (kind) {
    case 'c':
        out.put(char(va_arg(args, int)));
        break;
    case 's': {
        char scratch[256];
        const char* text = nullptr;
        if (c.flags & kFormatAlternate) {
            auto* pascal = va_arg(args, const unsigned char*);
            if (pascal != nullptr) {
                std::memcpy(scratch, pascal + 1, pascal[0]);
                scratch[pascal[0]] = '\0';
                text = scratch;
            }
        } else {
            text = va_arg(args, const char*);
        }
        putString(out, text != nullptr ? text : "<NULL>", c.flags, c.width, c.precision);
        break;
    }
    case 'n': {
        auto* target = va_arg(args, std::int32_t*);
        if (target != nullptr) {
            *target = std::int32_t(written);
        }
        break;
    }
    default:
        break;
    }
}

bool isConversion(char kind) {
    return kind != '\0' && std::strchr("cdiuoxXpsn", kind) != nullptr;
}

} // namespace

char* CStr_VFormat(char* buffer, std::uint32_t size, const char* format, va_list args) {
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    Output out{buffer, size - 1};
    va_list ap;
    va_copy(ap, args);
    while (out.left != 0 && format != nullptr && *format != '\0') {
        if (*format != '%') {
            out.put(*format++);
            continue;
        }
        if (format[1] == '%') {
            out.put('%');
            format += 2;
            continue;
        }
        const char* start = format++;
        Conversion c;
        readConversion(format, ap, c);
        char kind = *format;
        if (isConversion(kind)) {
            ++format;
            convert(out, kind, c, ap, std::uint32_t(out.end - buffer));
            continue;
        }
        // Anything else, floating point included, is copied as written.
        if (kind != '\0') {
            ++format;
        }
        while (start != format && out.left != 0) {
            out.put(*start++);
        }
    }
    va_end(ap);
    *out.end = '\0';
    return buffer;
}

char* CStr_Format(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CStr_VFormat(buffer, 0xFFFFFFFF, format, args);
    va_end(args);
    return buffer;
}

char* CStr_FormatN(char* buffer, std::uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CStr_VFormat(buffer, size, format, args);
    va_end(args);
    return buffer;
}

void CStr_FormatNumber(char* buffer, std::uint64_t value, std::uint32_t base,
                       const char* digitChars, std::uint32_t flags, std::int32_t width,
                       std::int32_t minDigits, std::uint32_t bufferSize) {
    if (buffer == nullptr || bufferSize == 0) {
        return;
    }
    std::uint32_t length = 0;
    while (length < bufferSize && buffer[length] != '\0') {
        ++length;
    }
    if (length >= bufferSize) {
        return;
    }
    Output out{buffer + length, bufferSize - length - 1};
    putNumber(out, value, base, digitChars, flags, width, minDigits);
    *out.end = '\0';
}

char* CStr_FormatString(char* destination, const char* source, std::uint32_t* bytesLeft,
                        std::uint32_t flags, std::int32_t width, std::int32_t precision) {
    if (destination == nullptr || bytesLeft == nullptr) {
        return destination;
    }
    Output out{destination, *bytesLeft};
    putString(out, source != nullptr ? source : "<NULL>", flags, width, precision);
    *bytesLeft = out.left;
    *out.end = '\0';
    return out.end;
}
