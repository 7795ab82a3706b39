#include "Carbon/CFData.h"
#include "Carbon/CFRuntime.h"

#include <new>
#include <vector>

struct CFDataObject : CFObjectHead {
    static constexpr CFTypeID kTypeID = kCFDataTypeID;
    CFDataObject(const UInt8* b, CFIndex n) : CFObjectHead(kTypeID), bytes(b, b + n) {}
    bool equals(const CFObjectHead& other) const override {
        return bytes == static_cast<const CFDataObject&>(other).bytes;
    }
    CFHashCode hash() const override {
        return CFHashBytes(bytes.data(), static_cast<CFIndex>(bytes.size()));
    }
    std::vector<UInt8> bytes;
};

CFTypeID CFDataGetTypeID() {
    return kCFDataTypeID;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    if (length < 0 || (bytes == nullptr && length > 0)) {
        return nullptr;
    }
    return new (std::nothrow) CFDataObject(bytes, length);
}

CFIndex CFDataGetLength(CFDataRef data) {
    const auto* d = CFObjectAs<CFDataObject>(data);
    return d == nullptr ? 0 : static_cast<CFIndex>(d->bytes.size());
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    const auto* d = CFObjectAs<CFDataObject>(data);
    return d == nullptr ? nullptr : d->bytes.data();
}
