#include "AllocationCount.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SONAREL_SANITIZER_OWNS_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SONAREL_SANITIZER_OWNS_NEW 1
#endif
#endif

namespace {

thread_local bool tCounting = false;
thread_local std::size_t tCount = 0;

} // namespace

namespace alloc_count {

bool available() {
#ifdef SONAREL_SANITIZER_OWNS_NEW
    return false;
#else
    return true;
#endif
}

void begin() {
    tCount = 0;
    tCounting = true;
}

std::size_t end() {
    tCounting = false;
    return tCount;
}

} // namespace alloc_count

#ifndef SONAREL_SANITIZER_OWNS_NEW

namespace {

void* allocate(std::size_t size) {
    if (tCounting)
        ++tCount;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

} // namespace

// The array and nothrow forms of the standard library call these.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

#endif
