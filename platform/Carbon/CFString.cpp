#include "Carbon/CFString.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

struct __CFString {
    mutable std::atomic<long> references{1};
    std::string text;
};

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding) {
    if (text == nullptr) {
        return nullptr;
    }
    auto* string = new (std::nothrow) __CFString;
    if (string == nullptr) {
        return nullptr;
    }
    string->text = text;
    return string;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding) {
    if (string == nullptr || buffer == nullptr || bufferSize <= 0 ||
        CFIndex(string->text.size()) >= bufferSize) {
        return false;
    }
    std::memcpy(buffer, string->text.c_str(), string->text.size() + 1);
    return true;
}

const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding) {
    return string != nullptr ? string->text.c_str() : nullptr;
}

CFIndex CFStringGetLength(CFStringRef string) {
    if (string == nullptr) {
        return 0;
    }
    CFIndex units = 0;
    for (unsigned char byte : string->text) {
        if ((byte & 0xC0) != 0x80) {
            units += (byte >= 0xF0) ? 2 : 1; // four-byte sequences are surrogate pairs
        }
    }
    return units;
}

CFTypeRef CFRetain(CFTypeRef object) {
    if (object != nullptr) {
        static_cast<const __CFString*>(object)->references.fetch_add(1);
    }
    return object;
}

void CFRelease(CFTypeRef object) {
    if (object == nullptr) {
        return;
    }
    auto* string = static_cast<const __CFString*>(object);
    if (string->references.fetch_sub(1) == 1) {
        delete string;
    }
}
