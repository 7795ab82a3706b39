#include "Carbon/CFUUID.h"
#include "Carbon/CFRuntime.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

struct CFUUIDObject : CFObjectHead {
    static constexpr CFTypeID kTypeID = kCFUUIDTypeID;
    explicit CFUUIDObject(const CFUUIDBytes& b) : CFObjectHead(kTypeID), bytes(b) {}
    bool equals(const CFObjectHead& other) const override {
        return std::memcmp(&bytes, &static_cast<const CFUUIDObject&>(other).bytes, sizeof bytes) ==
               0;
    }
    CFHashCode hash() const override { return CFHashBytes(&bytes, sizeof bytes); }
    CFUUIDBytes bytes;
};

CFTypeID CFUUIDGetTypeID() {
    return kCFUUIDTypeID;
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3,
                                         UInt8 b4, UInt8 b5, UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9,
                                         UInt8 b10, UInt8 b11, UInt8 b12, UInt8 b13, UInt8 b14,
                                         UInt8 b15) {
    const CFUUIDBytes bytes{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
    const std::string key(reinterpret_cast<const char*>(&bytes), sizeof bytes);
    // Never destroyed: constants may be used by other objects' destructors at exit.
    static std::mutex& lock = *new std::mutex;
    static auto& table = *new std::map<std::string, CFUUIDObject*>;
    std::lock_guard<std::mutex> hold(lock);
    auto [it, added] = table.emplace(key, nullptr);
    if (added) {
        it->second = new CFUUIDObject(bytes);
        it->second->constant = true;
    }
    return it->second;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
    const auto* u = CFObjectAs<CFUUIDObject>(uuid);
    return u == nullptr ? CFUUIDBytes{} : u->bytes;
}
