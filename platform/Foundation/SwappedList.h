#pragma once
// A list that real-time threads read while the main thread changes it. Many readers (the
// threads that deliver audio), one writer at a time (the main thread). A reader takes the list
// as it stands through one atomic pointer and never waits, locks or allocates; the writer makes
// a new list, swaps it in whole, and frees the old one itself once no reader can still hold it.
// When change() returns, no reader sees the list as it was before.

#include "WaitWord.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Foundation {

template <typename T> class SwappedList {
public:
    SwappedList() : mCurrent(new std::vector<T>()) {}
    ~SwappedList() { delete mCurrent.load(); }
    SwappedList(const SwappedList&) = delete;
    SwappedList& operator=(const SwappedList&) = delete;

    // The list as it stood when the reader was made; it stays valid while the reader lives.
    // Reader threads; never waits, never allocates.
    class Reader {
    public:
        explicit Reader(SwappedList& list) : mList(list) {
            mList.mReaders.fetch_add(1, std::memory_order_seq_cst);
            mItems = mList.mCurrent.load(std::memory_order_seq_cst);
        }
        ~Reader() {
            // The last reader out wakes a writer waiting to free the list it replaced.
            if (mList.mReaders.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
                mList.mWriterWaiting.load(std::memory_order_seq_cst))
                wakeWord(mList.mReaders);
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const std::vector<T>& items() const { return *mItems; }

    private:
        SwappedList& mList;
        const std::vector<T>* mItems;
    };

    // A copy of the list as it stands. Writer's thread.
    std::vector<T> snapshot() const {
        std::lock_guard<std::mutex> guard(mWriterLock);
        return *mCurrent.load();
    }

    // Gives edit a copy of the list to change and swaps the result in; waits until no reader
    // holds the old list and frees it. Writer's thread, never a reader's.
    template <typename Edit> void change(Edit edit) {
        std::lock_guard<std::mutex> guard(mWriterLock);
        auto next = std::make_unique<std::vector<T>>(*mCurrent.load());
        edit(*next);
        std::unique_ptr<std::vector<T>> old(mCurrent.exchange(next.release()));
        awaitNoReaders();
    }

private:
    // Readers hold a list for one delivery at a time, so the count falls to zero between them;
    // the readers that start after the swap only ever see the new list.
    void awaitNoReaders() {
        mWriterWaiting.store(true, std::memory_order_seq_cst);
        for (std::uint32_t readers; (readers = mReaders.load(std::memory_order_seq_cst)) != 0;)
            waitWordUntil(mReaders, readers,
                          std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        mWriterWaiting.store(false, std::memory_order_seq_cst);
    }

    std::atomic<std::vector<T>*> mCurrent;
    std::atomic<std::uint32_t> mReaders{0};
    std::atomic<bool> mWriterWaiting{false};
    mutable std::mutex mWriterLock; // writers among themselves; readers never take it
};

} // namespace Foundation
