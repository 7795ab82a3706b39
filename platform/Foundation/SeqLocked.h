#pragma once
// A small plain value that one thread at a time stores and any thread loads without a lock:
// a reader that overlapped a store reads again, so it never waits on the writer's scheduling
// and never sees half of one value and half of another. Writers are serialised by the caller
// (or by store's own lock, which readers never take).

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace Foundation {

template <typename T> class SeqLocked {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0, "copied as 32-bit words");

public:
    SeqLocked() = default;
    explicit SeqLocked(const T& value) { store(value); }

    // Any thread but the real-time ones (writers among themselves take a lock).
    void store(const T& value) {
        std::lock_guard<std::mutex> guard(mWriters);
        std::array<std::uint32_t, kWords> words;
        std::memcpy(words.data(), &value, sizeof(T));
        const std::uint32_t sequence = mSequence.load(std::memory_order_relaxed);
        mSequence.store(sequence + 1, std::memory_order_relaxed); // odd: a store is under way
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < kWords; ++i)
            mWords[i].store(words[i], std::memory_order_relaxed);
        mSequence.store(sequence + 2, std::memory_order_release);
    }

    // Any thread; never waits for a lock.
    T load() const {
        std::array<std::uint32_t, kWords> words;
        for (;;) {
            const std::uint32_t before = mSequence.load(std::memory_order_acquire);
            if (before & 1u)
                continue;
            for (std::size_t i = 0; i < kWords; ++i)
                words[i] = mWords[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (mSequence.load(std::memory_order_relaxed) == before)
                break;
        }
        T value;
        std::memcpy(&value, words.data(), sizeof(T));
        return value;
    }

private:
    static constexpr std::size_t kWords = sizeof(T) / 4;
    std::array<std::atomic<std::uint32_t>, kWords> mWords{};
    std::atomic<std::uint32_t> mSequence{0};
    std::mutex mWriters;
};

} // namespace Foundation
