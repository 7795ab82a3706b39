#include "core/UStringBridge.h"

#include "core/Memory.h"
#include "core/TextEncoding.h"
#include "core/UString.h"

namespace {

const UTF8Char* Utf8Of(CFStringRef string) {
    return reinterpret_cast<const UTF8Char*>(CFStringGetCStringPtr(string, kCFStringEncodingUTF8));
}

// A string object from UTF-16 units (no terminator needed within count).
CFStringRef FromUnits(const UTF16Char* units, std::uint32_t count) {
    const std::uint32_t size = UTF16_CountedToUTF8(units, count * 2, nullptr, 0);
    char* utf8 = Ptr_New(static_cast<std::int32_t>(size + 1));
    if (utf8 == nullptr) {
        return nullptr;
    }
    UTF16_CountedToUTF8(units, count * 2, reinterpret_cast<UTF8Char*>(utf8), size);
    utf8[size] = 0;
    CFStringRef string =
        CFStringCreateWithCString(kCFAllocatorDefault, utf8, kCFStringEncodingUTF8);
    Ptr_Dispose(utf8);
    return string;
}

CFStringRef FromMacBytes(const unsigned char* bytes, std::uint32_t count) {
    UTF16Char* wide =
        reinterpret_cast<UTF16Char*>(Ptr_New(static_cast<std::int32_t>(2 * count + 2)));
    if (wide == nullptr) {
        return nullptr;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        wide[i] = TextEnc_MacToUnicode(bytes[i]);
    }
    CFStringRef string = FromUnits(wide, count);
    Ptr_Dispose(wide);
    return string;
}

// The text as a new UTF-16 block, or null.
UTF16Char* WideCopy(CFStringRef string) {
    const UTF8Char* utf8 = Utf8Of(string);
    if (utf8 == nullptr) {
        return nullptr;
    }
    const std::uint32_t bytes = UTF8_SizeAsUTF16(utf8, kUnicodeNoBound) + 2;
    auto* wide = reinterpret_cast<UTF16Char*>(Ptr_New(static_cast<std::int32_t>(bytes)));
    if (wide != nullptr) {
        UTF8_CopyAsUTF16(wide, utf8, bytes, kUnicodeNoBound, true);
    }
    return wide;
}

} // namespace

CFStringRef CFStr_FromCString(const char* text, std::uint32_t maxLength) {
    if (text == nullptr) {
        return nullptr;
    }
    std::uint32_t length = 0;
    while (length < maxLength && text[length] != 0) {
        ++length;
    }
    return FromMacBytes(reinterpret_cast<const unsigned char*>(text), length);
}

CFStringRef CFStr_FromUStr(const UTF16Char* text, std::uint32_t maxChars) {
    if (text == nullptr) {
        return nullptr;
    }
    return FromUnits(text, UStr_OffsetOfChar(text, maxChars) / 2);
}

CFStringRef CFStr_FromHandle(Handle h) {
    if (h == nullptr) {
        return nullptr;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(Handle_GetSize(h));
    const auto* bytes = reinterpret_cast<const unsigned char*>(size != 0 ? *h : "");
    UTF16Char first = 0;
    if (size >= 2) {
        Mem_Copy(&first, bytes, 2);
    }
    if (first != 0xFEFF && first != 0xFFFE) {
        return FromMacBytes(bytes, size);
    }
    const std::uint32_t count = size / 2 - 1;
    auto* units = reinterpret_cast<UTF16Char*>(Ptr_New(static_cast<std::int32_t>(2 * count + 2)));
    if (units == nullptr) {
        return nullptr;
    }
    Mem_Copy(units, bytes + 2, count * 2);
    if (first == 0xFFFE) {
        for (std::uint32_t i = 0; i < count; ++i) {
            units[i] = static_cast<UTF16Char>((units[i] >> 8) | (units[i] << 8));
        }
    }
    CFStringRef string = FromUnits(units, count);
    Ptr_Dispose(units);
    return string;
}

char* CFStr_ToCString(char* buffer, CFStringRef string, std::uint32_t size, std::uint32_t limit) {
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    buffer[0] = 0;
    UTF16Char* wide = WideCopy(string);
    if (wide != nullptr) {
        UStr_ToMacRoman(buffer, wide, size, limit);
        Ptr_Dispose(wide);
    }
    return buffer;
}

UTF16Char* CFStr_ToUStr(UTF16Char* buffer, CFStringRef string, std::uint32_t capacity,
                        std::uint32_t limit) {
    const UTF8Char* utf8 = Utf8Of(string);
    if (buffer == nullptr || capacity < 2) {
        return buffer;
    }
    if (utf8 == nullptr) {
        buffer[0] = 0;
        return buffer;
    }
    return UTF8_CopyAsUTF16(buffer, utf8, capacity & ~1u, limit, true);
}

char* CFStr_CopyCString(CFStringRef string) {
    UTF16Char* wide = WideCopy(string);
    if (wide == nullptr) {
        return nullptr;
    }
    const std::uint32_t size = UStr_CharCount(wide) + 1;
    char* text = Ptr_New(static_cast<std::int32_t>(size));
    if (text != nullptr) {
        UStr_ToMacRoman(text, wide, size, kUStrNoLimit);
    }
    Ptr_Dispose(wide);
    return text;
}

UTF16Char* CFStr_CopyUStr(CFStringRef string) {
    return WideCopy(string);
}

Handle CFStr_CopyUTF16Handle(CFStringRef string) {
    UTF16Char* wide = WideCopy(string);
    if (wide == nullptr) {
        return nullptr;
    }
    Handle h = Handle_FromData(wide, static_cast<std::int32_t>(UStr_ByteLength(wide)));
    Ptr_Dispose(wide);
    if (h != nullptr && TextEnc_AddUTF16BOM(h) != kLibNoErr) {
        Handle_Dispose(h);
        return nullptr;
    }
    return h;
}

std::uint32_t CFStr_CStringLength(CFStringRef string) {
    UTF16Char* wide = WideCopy(string);
    const std::uint32_t n = wide != nullptr ? UStr_CharCount(wide) : 0;
    Ptr_Dispose(wide);
    return n;
}

std::uint32_t CFStr_UStrByteLength(CFStringRef string) {
    const UTF8Char* utf8 = Utf8Of(string);
    return utf8 != nullptr ? UTF8_SizeAsUTF16(utf8, kUnicodeNoBound) : 0;
}
