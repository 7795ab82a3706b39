#include "Carbon/CFBase.h"
#include "Carbon/CFRuntime.h"

#include <functional>
#include <string_view>

namespace {

const CFObjectHead* Head(CFTypeRef cf) {
    return static_cast<const CFObjectHead*>(cf);
}

} // namespace

CFTypeRef CFRetain(CFTypeRef cf) {
    if (cf != nullptr && !Head(cf)->constant) {
        Head(cf)->refs.fetch_add(1, std::memory_order_relaxed);
    }
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (cf == nullptr || Head(cf)->constant) {
        return;
    }
    // The last release must see every write made through the other references.
    if (Head(cf)->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete Head(cf);
    }
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    if (cf == nullptr) {
        return 0;
    }
    return Head(cf)->constant ? kCFRetainCountConstant
                              : Head(cf)->refs.load(std::memory_order_relaxed);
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
    return Head(a)->equals(*Head(b));
}

CFHashCode CFHash(CFTypeRef cf) {
    return cf == nullptr ? 0 : Head(cf)->hash();
}

CFHashCode CFHashBytes(const void* bytes, CFIndex length) {
    if (bytes == nullptr || length <= 0) {
        return 0;
    }
    return std::hash<std::string_view>{}(
        std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(length)));
}
