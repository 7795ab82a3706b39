#include "Carbon/CFDictionary.h"
#include "Carbon/CFRuntime.h"

#include <new>
#include <vector>

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{0};

namespace {

struct Entry {
    CFHashCode hash;
    CFTypeRef key;
    CFTypeRef value;
};

} // namespace

struct CFDictionaryObject : CFObjectHead {
    static constexpr CFTypeID kTypeID = kCFDictionaryTypeID;
    CFDictionaryObject() : CFObjectHead(kTypeID) {}
    ~CFDictionaryObject() override {
        for (const Entry& entry : entries) {
            CFRelease(entry.key);
            CFRelease(entry.value);
        }
    }
    // Property lists hold a handful of keys, so a scan over hashes beats a table.
    const Entry* find(CFTypeRef key) const {
        const CFHashCode wanted = CFHash(key);
        for (const Entry& entry : entries) {
            if (entry.hash == wanted && CFEqual(entry.key, key)) {
                return &entry;
            }
        }
        return nullptr;
    }
    bool equals(const CFObjectHead& other) const override {
        const auto& theirs = static_cast<const CFDictionaryObject&>(other);
        if (entries.size() != theirs.entries.size()) {
            return false;
        }
        for (const Entry& entry : entries) {
            const Entry* match = theirs.find(entry.key);
            if (match == nullptr || !CFEqual(entry.value, match->value)) {
                return false;
            }
        }
        return true;
    }
    CFHashCode hash() const override { return static_cast<CFHashCode>(entries.size()); }
    std::vector<Entry> entries; // in the order the keys were added
};

CFTypeID CFDictionaryGetTypeID() {
    return kCFDictionaryTypeID;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*) {
    return new (std::nothrow) CFDictionaryObject;
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
    auto* d = CFMutableObjectAs<CFDictionaryObject>(dict);
    if (d == nullptr || key == nullptr) {
        return;
    }
    if (auto* entry = const_cast<Entry*>(d->find(key))) {
        CFRetain(value); // before the release: value may be the one it replaces
        CFRelease(entry->value);
        entry->value = value;
        return;
    }
    d->entries.push_back(Entry{CFHash(key), CFRetain(key), CFRetain(value)});
}

const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
    const auto* d = CFObjectAs<CFDictionaryObject>(dict);
    const Entry* entry = d == nullptr ? nullptr : d->find(key);
    return entry == nullptr ? nullptr : entry->value;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
    const auto* d = CFObjectAs<CFDictionaryObject>(dict);
    return d == nullptr ? 0 : static_cast<CFIndex>(d->entries.size());
}

void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier,
                               void* context) {
    const auto* d = CFObjectAs<CFDictionaryObject>(dict);
    if (d == nullptr || applier == nullptr) {
        return;
    }
    for (const Entry& entry : d->entries) {
        applier(entry.key, entry.value, context);
    }
}
