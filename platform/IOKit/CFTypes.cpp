#include "CFTypes.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sonarel_cf {

const CFArrayCallBacks kCFTypeArrayCallBacks{0};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{0};

namespace {

enum TypeIDs : CFTypeID { kStringID = 7, kNumberID, kArrayID, kDictionaryID, kDataID, kUUIDID };

} // namespace

// Every value starts with this head; the type ID tells which record follows.
struct CFObjectHead {
    explicit CFObjectHead(CFTypeID id) : typeID(id) {}
    virtual ~CFObjectHead() = default;
    CFTypeID typeID;
    mutable std::atomic<CFIndex> refs{1};
    bool immortal = false;
};

struct CFStringObject : CFObjectHead {
    explicit CFStringObject(std::string t) : CFObjectHead(kStringID), text(std::move(t)) {}
    std::string text;
};

struct CFNumberObject : CFObjectHead {
    explicit CFNumberObject(std::int64_t v) : CFObjectHead(kNumberID), value(v) {}
    std::int64_t value;
};

struct CFArrayObject : CFObjectHead {
    CFArrayObject() : CFObjectHead(kArrayID) {}
    ~CFArrayObject() override {
        for (CFTypeRef v : values) {
            CFRelease(v);
        }
    }
    std::vector<CFTypeRef> values;
};

struct CFDictionaryObject : CFObjectHead {
    CFDictionaryObject() : CFObjectHead(kDictionaryID) {}
    ~CFDictionaryObject() override {
        for (auto& [k, v] : entries) {
            CFRelease(k);
            CFRelease(v);
        }
    }
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries; // in insertion order
};

struct CFDataObject : CFObjectHead {
    CFDataObject(const UInt8* b, CFIndex n) : CFObjectHead(kDataID), bytes(b, b + n) {}
    std::vector<UInt8> bytes;
};

struct CFUUIDObject : CFObjectHead {
    explicit CFUUIDObject(const CFUUIDBytes& b) : CFObjectHead(kUUIDID), bytes(b) {}
    CFUUIDBytes bytes;
};

namespace {

const CFObjectHead* Head(CFTypeRef cf) {
    return static_cast<const CFObjectHead*>(cf);
}

template <typename T> const T* As(CFTypeRef cf, CFTypeID id) {
    if (cf == nullptr || Head(cf)->typeID != id) {
        return nullptr;
    }
    return static_cast<const T*>(Head(cf));
}

bool StoreNumber(std::int64_t v, CFNumberType type, void* out) {
    switch (type) {
    case kCFNumberSInt16Type: {
        auto n = static_cast<std::int16_t>(v);
        std::memcpy(out, &n, sizeof n);
        return n == v;
    }
    case kCFNumberSInt32Type:
    case kCFNumberIntType: {
        auto n = static_cast<std::int32_t>(v);
        std::memcpy(out, &n, sizeof n);
        return n == v;
    }
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    return false;
}

bool LoadNumber(CFNumberType type, const void* in, std::int64_t* v) {
    switch (type) {
    case kCFNumberSInt16Type: {
        std::int16_t n;
        std::memcpy(&n, in, sizeof n);
        *v = n;
        return true;
    }
    case kCFNumberSInt32Type:
    case kCFNumberIntType: {
        std::int32_t n;
        std::memcpy(&n, in, sizeof n);
        *v = n;
        return true;
    }
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        std::memcpy(v, in, sizeof *v);
        return true;
    }
    return false;
}

} // namespace

CFTypeRef CFRetain(CFTypeRef cf) {
    if (cf != nullptr) {
        Head(cf)->refs.fetch_add(1, std::memory_order_relaxed);
    }
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (cf == nullptr) {
        return;
    }
    const CFObjectHead* head = Head(cf);
    if (head->refs.fetch_sub(1, std::memory_order_acq_rel) == 1 && !head->immortal) {
        delete head;
    }
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    return cf == nullptr ? 0 : Head(cf)->refs.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    return cf == nullptr ? 0 : Head(cf)->typeID;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr || Head(a)->typeID != Head(b)->typeID) {
        return false;
    }
    switch (Head(a)->typeID) {
    case kStringID:
        return As<CFStringObject>(a, kStringID)->text == As<CFStringObject>(b, kStringID)->text;
    case kNumberID:
        return As<CFNumberObject>(a, kNumberID)->value == As<CFNumberObject>(b, kNumberID)->value;
    case kDataID:
        return As<CFDataObject>(a, kDataID)->bytes == As<CFDataObject>(b, kDataID)->bytes;
    case kArrayID: {
        const auto& va = As<CFArrayObject>(a, kArrayID)->values;
        const auto& vb = As<CFArrayObject>(b, kArrayID)->values;
        if (va.size() != vb.size()) {
            return false;
        }
        for (std::size_t i = 0; i < va.size(); ++i) {
            if (!CFEqual(va[i], vb[i])) {
                return false;
            }
        }
        return true;
    }
    case kDictionaryID: {
        auto da = static_cast<CFDictionaryRef>(a);
        auto db = static_cast<CFDictionaryRef>(b);
        if (CFDictionaryGetCount(da) != CFDictionaryGetCount(db)) {
            return false;
        }
        for (auto& [k, v] : da->entries) {
            if (!CFEqual(v, CFDictionaryGetValue(db, k))) {
                return false;
            }
        }
        return true;
    }
    }
    return false;
}

CFTypeID CFStringGetTypeID() {
    return kStringID;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding) {
    if (cStr == nullptr) {
        return nullptr;
    }
    return new CFStringObject(cStr);
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding) {
    const auto* s = As<CFStringObject>(str, kStringID);
    if (s == nullptr || buffer == nullptr || bufferSize <= 0 ||
        s->text.size() + 1 > static_cast<std::size_t>(bufferSize)) {
        return false;
    }
    std::memcpy(buffer, s->text.c_str(), s->text.size() + 1);
    return true;
}

const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding) {
    const auto* s = As<CFStringObject>(str, kStringID);
    return s == nullptr ? nullptr : s->text.c_str();
}

CFIndex CFStringGetLength(CFStringRef str) {
    const auto* s = As<CFStringObject>(str, kStringID);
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

CFStringRef CFStringMakeConstant(const char* cStr) {
    static std::mutex lock;
    static std::map<std::string, CFStringObject*>* table =
        new std::map<std::string, CFStringObject*>;
    std::lock_guard<std::mutex> hold(lock);
    auto [it, added] = table->emplace(cStr, nullptr);
    if (added) {
        it->second = new CFStringObject(cStr);
        it->second->immortal = true;
    }
    return it->second;
}

CFTypeID CFNumberGetTypeID() {
    return kNumberID;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
    std::int64_t v = 0;
    if (valuePtr == nullptr || !LoadNumber(type, valuePtr, &v)) {
        return nullptr;
    }
    return new CFNumberObject(v);
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
    const auto* n = As<CFNumberObject>(number, kNumberID);
    if (n == nullptr || valuePtr == nullptr) {
        return false;
    }
    return StoreNumber(n->value, type, valuePtr);
}

CFTypeID CFArrayGetTypeID() {
    return kArrayID;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks*) {
    auto* a = new CFArrayObject;
    for (CFIndex i = 0; i < numValues; ++i) {
        a->values.push_back(CFRetain(values[i]));
    }
    return a;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks*) {
    return new CFArrayObject;
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
    if (array != nullptr && array->typeID == kArrayID) {
        array->values.push_back(CFRetain(value));
    }
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    const auto* a = As<CFArrayObject>(array, kArrayID);
    return a == nullptr ? 0 : static_cast<CFIndex>(a->values.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    const auto* a = As<CFArrayObject>(array, kArrayID);
    if (a == nullptr || index < 0 || static_cast<std::size_t>(index) >= a->values.size()) {
        return nullptr;
    }
    return a->values[static_cast<std::size_t>(index)];
}

Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value) {
    CFIndex count = CFArrayGetCount(array);
    CFIndex end = range.location + range.length;
    for (CFIndex i = range.location < 0 ? 0 : range.location; i < end && i < count; ++i) {
        if (CFEqual(CFArrayGetValueAtIndex(array, i), value)) {
            return true;
        }
    }
    return false;
}

CFTypeID CFDictionaryGetTypeID() {
    return kDictionaryID;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*) {
    return new CFDictionaryObject;
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
    if (dict == nullptr || dict->typeID != kDictionaryID || key == nullptr) {
        return;
    }
    CFRetain(value);
    for (auto& [k, v] : dict->entries) {
        if (CFEqual(k, key)) {
            CFRelease(v);
            v = value;
            return;
        }
    }
    dict->entries.emplace_back(CFRetain(key), value);
}

const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
    const auto* d = As<CFDictionaryObject>(dict, kDictionaryID);
    if (d == nullptr) {
        return nullptr;
    }
    for (auto& [k, v] : d->entries) {
        if (CFEqual(k, key)) {
            return v;
        }
    }
    return nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
    const auto* d = As<CFDictionaryObject>(dict, kDictionaryID);
    return d == nullptr ? 0 : static_cast<CFIndex>(d->entries.size());
}

void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier,
                               void* context) {
    const auto* d = As<CFDictionaryObject>(dict, kDictionaryID);
    if (d == nullptr || applier == nullptr) {
        return;
    }
    for (auto& [k, v] : d->entries) {
        applier(k, v, context);
    }
}

CFTypeID CFDataGetTypeID() {
    return kDataID;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    if (length < 0 || (bytes == nullptr && length > 0)) {
        return nullptr;
    }
    return new CFDataObject(bytes, length);
}

CFIndex CFDataGetLength(CFDataRef data) {
    const auto* d = As<CFDataObject>(data, kDataID);
    return d == nullptr ? 0 : static_cast<CFIndex>(d->bytes.size());
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    const auto* d = As<CFDataObject>(data, kDataID);
    return d == nullptr ? nullptr : d->bytes.data();
}

CFTypeID CFUUIDGetTypeID() {
    return kUUIDID;
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3,
                                         UInt8 b4, UInt8 b5, UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9,
                                         UInt8 b10, UInt8 b11, UInt8 b12, UInt8 b13, UInt8 b14,
                                         UInt8 b15) {
    const CFUUIDBytes bytes{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
    std::string key(reinterpret_cast<const char*>(&bytes), sizeof bytes);
    static std::mutex lock;
    static auto* table = new std::map<std::string, CFUUIDObject*>;
    std::lock_guard<std::mutex> hold(lock);
    auto [it, added] = table->emplace(key, nullptr);
    if (added) {
        it->second = new CFUUIDObject(bytes);
        it->second->immortal = true;
    }
    return it->second;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
    const auto* u = As<CFUUIDObject>(uuid, kUUIDID);
    return u == nullptr ? CFUUIDBytes{} : u->bytes;
}

} // namespace sonarel_cf
