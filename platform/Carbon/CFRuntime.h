#pragma once
// The head every property-list object starts with, shared by the CF*.cpp files of this folder
// and used by nothing else: the type ID, the atomic reference count and the value operations
// each type supplies.

#include "Carbon/CFBase.h"

#include <atomic>

enum CFTypeIDs : CFTypeID {
    kCFStringTypeID = 7,
    kCFNumberTypeID,
    kCFArrayTypeID,
    kCFDictionaryTypeID,
    kCFDataTypeID,
    kCFUUIDTypeID,
};

struct CFObjectHead {
    explicit CFObjectHead(CFTypeID id) : typeID(id) {}
    CFObjectHead(const CFObjectHead&) = delete;
    CFObjectHead& operator=(const CFObjectHead&) = delete;
    virtual ~CFObjectHead() = default;
    // Called only with an object of the same type ID.
    virtual bool equals(const CFObjectHead& other) const = 0;
    virtual CFHashCode hash() const = 0;

    const CFTypeID typeID;
    mutable std::atomic<CFIndex> refs{1};
    bool constant = false; // lives as long as the process; retain and release leave it alone
};

// The object as its concrete type, or null when cf is null or of another type.
template <typename T> const T* CFObjectAs(CFTypeRef cf) {
    auto* head = static_cast<const CFObjectHead*>(cf);
    return head != nullptr && head->typeID == T::kTypeID ? static_cast<const T*>(head) : nullptr;
}
template <typename T> T* CFMutableObjectAs(CFTypeRef cf) {
    return const_cast<T*>(CFObjectAs<T>(cf));
}

// Mixes a value into a running hash (the usual golden-ratio combiner).
inline CFHashCode CFHashCombine(CFHashCode seed, CFHashCode value) {
    return seed ^ (value + 0x9E3779B97F4A7C15UL + (seed << 6) + (seed >> 2));
}
CFHashCode CFHashBytes(const void* bytes, CFIndex length);
