#include "Carbon/CFNumber.h"
#include "Carbon/CFRuntime.h"

#include <cstdint>
#include <cstring>
#include <new>

struct CFNumberObject : CFObjectHead {
    static constexpr CFTypeID kTypeID = kCFNumberTypeID;
    explicit CFNumberObject(std::int64_t v) : CFObjectHead(kTypeID), value(v) {}
    bool equals(const CFObjectHead& other) const override {
        return value == static_cast<const CFNumberObject&>(other).value;
    }
    CFHashCode hash() const override { return static_cast<CFHashCode>(value); }
    std::int64_t value;
};

namespace {

template <typename T> bool Store(std::int64_t value, void* out) {
    const auto narrowed = static_cast<T>(value);
    std::memcpy(out, &narrowed, sizeof narrowed);
    return static_cast<std::int64_t>(narrowed) == value;
}

template <typename T> bool Load(const void* in, std::int64_t* value) {
    T wide;
    std::memcpy(&wide, in, sizeof wide);
    *value = wide;
    return true;
}

bool StoreNumber(std::int64_t value, CFNumberType type, void* out) {
    switch (type) {
    case kCFNumberSInt16Type:
        return Store<std::int16_t>(value, out);
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return Store<std::int32_t>(value, out);
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        return Store<std::int64_t>(value, out);
    }
    return false;
}

bool LoadNumber(CFNumberType type, const void* in, std::int64_t* value) {
    switch (type) {
    case kCFNumberSInt16Type:
        return Load<std::int16_t>(in, value);
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return Load<std::int32_t>(in, value);
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        return Load<std::int64_t>(in, value);
    }
    return false;
}

} // namespace

CFTypeID CFNumberGetTypeID() {
    return kCFNumberTypeID;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
    std::int64_t value = 0;
    if (valuePtr == nullptr || !LoadNumber(type, valuePtr, &value)) {
        return nullptr;
    }
    return new (std::nothrow) CFNumberObject(value);
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
    const auto* n = CFObjectAs<CFNumberObject>(number);
    if (n == nullptr || valuePtr == nullptr) {
        return false;
    }
    return StoreNumber(n->value, type, valuePtr);
}
