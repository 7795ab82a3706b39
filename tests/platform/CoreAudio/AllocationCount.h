#pragma once
// Counts the allocations a thread makes while it counts: the executable that links
// AllocationCount.cpp has its operator new replaced by one that counts, for the calling thread
// only, between begin and end. Under AddressSanitizer or ThreadSanitizer, whose runtimes own
// operator new, nothing is counted and available() says so.

#include <cstddef>

namespace alloc_count {

// Whether allocations are counted in this build.
bool available();

// Starts counting the calling thread's allocations from zero.
void begin();
// Stops counting on the calling thread and answers how many allocations it made since begin.
std::size_t end();

} // namespace alloc_count
