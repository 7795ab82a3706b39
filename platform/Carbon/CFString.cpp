#include "Carbon/CFString.h"
#include "Carbon/CFRuntime.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

struct CFStringObject : CFObjectHead {
    static constexpr CFTypeID kTypeID = kCFStringTypeID;
    explicit CFStringObject(std::string t) : CFObjectHead(kTypeID), text(std::move(t)) {}
    bool equals(const CFObjectHead& other) const override {
        return text == static_cast<const CFStringObject&>(other).text;
    }
    CFHashCode hash() const override {
        return CFHashBytes(text.data(), static_cast<CFIndex>(text.size()));
    }
    std::string text;
};

CFTypeID CFStringGetTypeID() {
    return kCFStringTypeID;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding) {
    if (text == nullptr) {
        return nullptr;
    }
    return new (std::nothrow) CFStringObject(text);
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding) {
    const auto* s = CFObjectAs<CFStringObject>(string);
    if (s == nullptr || buffer == nullptr || bufferSize <= 0 ||
        s->text.size() >= static_cast<std::size_t>(bufferSize)) {
        return false;
    }
    std::memcpy(buffer, s->text.c_str(), s->text.size() + 1);
    return true;
}

const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding) {
    const auto* s = CFObjectAs<CFStringObject>(string);
    return s == nullptr ? nullptr : s->text.c_str();
}

CFIndex CFStringGetLength(CFStringRef string) {
    const auto* s = CFObjectAs<CFStringObject>(string);
    if (s == nullptr) {
        return 0;
    }
    CFIndex units = 0;
    for (unsigned char byte : s->text) {
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1; // four-byte sequences are surrogate pairs
        }
    }
    return units;
}

CFStringRef CFStringMakeConstant(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    // Never destroyed: constants may be used by other objects' destructors at exit.
    static std::mutex& lock = *new std::mutex;
    static auto& table = *new std::map<std::string, CFStringObject*, std::less<>>;
    std::lock_guard<std::mutex> hold(lock);
    auto found = table.find(std::string_view(text));
    if (found != table.end()) {
        return found->second;
    }
    auto* made = new CFStringObject(text);
    made->constant = true;
    table.emplace(made->text, made);
    return made;
}
