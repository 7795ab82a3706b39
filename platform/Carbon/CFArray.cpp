#include "Carbon/CFArray.h"
#include "Carbon/CFRuntime.h"

#include <new>
#include <vector>

const CFArrayCallBacks kCFTypeArrayCallBacks{0};

struct CFArrayObject : CFObjectHead {
    static constexpr CFTypeID kTypeID = kCFArrayTypeID;
    CFArrayObject() : CFObjectHead(kTypeID) {}
    ~CFArrayObject() override {
        for (CFTypeRef value : values) {
            CFRelease(value);
        }
    }
    bool equals(const CFObjectHead& other) const override {
        const auto& theirs = static_cast<const CFArrayObject&>(other).values;
        if (values.size() != theirs.size()) {
            return false;
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!CFEqual(values[i], theirs[i])) {
                return false;
            }
        }
        return true;
    }
    CFHashCode hash() const override { return static_cast<CFHashCode>(values.size()); }
    std::vector<CFTypeRef> values;
};

CFTypeID CFArrayGetTypeID() {
    return kCFArrayTypeID;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks*) {
    if (numValues < 0 || (values == nullptr && numValues > 0)) {
        return nullptr;
    }
    auto* array = new (std::nothrow) CFArrayObject;
    if (array == nullptr) {
        return nullptr;
    }
    array->values.reserve(static_cast<std::size_t>(numValues));
    for (CFIndex i = 0; i < numValues; ++i) {
        array->values.push_back(CFRetain(values[i]));
    }
    return array;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks*) {
    return new (std::nothrow) CFArrayObject;
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
    if (auto* a = CFMutableObjectAs<CFArrayObject>(array)) {
        a->values.push_back(CFRetain(value));
    }
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    const auto* a = CFObjectAs<CFArrayObject>(array);
    return a == nullptr ? 0 : static_cast<CFIndex>(a->values.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    const auto* a = CFObjectAs<CFArrayObject>(array);
    if (a == nullptr || index < 0 || static_cast<std::size_t>(index) >= a->values.size()) {
        return nullptr;
    }
    return a->values[static_cast<std::size_t>(index)];
}

Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value) {
    const CFIndex count = CFArrayGetCount(array);
    if (range.length <= 0) {
        return false;
    }
    const CFIndex first = range.location < 0 ? 0 : range.location;
    // count - length cannot overflow for a positive length; location + length can.
    const CFIndex end =
        range.location > count - range.length ? count : range.location + range.length;
    for (CFIndex i = first; i < end; ++i) {
        if (CFEqual(CFArrayGetValueAtIndex(array, i), value)) {
            return true;
        }
    }
    return false;
}
