#pragma once
// Sleeping on an atomic word, with a deadline, for hand-offs with real-time threads: the side
// that wakes only stores the word and makes one system call, never takes a lock, and the side
// that sleeps needs no mutex either, so neither can wait behind the other's scheduling.
// Any thread.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Foundation {

// Sleeps while `word` holds `expected`, until woken or the deadline passes; answers false when
// the deadline had passed. May return early: the caller looks at its own condition again.
bool waitWordUntil(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                   std::chrono::steady_clock::time_point deadline);
// Sleeps while `word` holds `expected`, until woken; may return early, like waitWordUntil. Goes
// to the kernel at once: no spinning or yielding first.
void waitWord(const std::atomic<std::uint32_t>& word, std::uint32_t expected);
// Wakes one thread sleeping on the word. Never waits.
void wakeWordOne(std::atomic<std::uint32_t>& word);
// Wakes every thread sleeping on the word. Never waits.
void wakeWord(std::atomic<std::uint32_t>& word);

} // namespace Foundation
