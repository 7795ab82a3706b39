// The hand-offs between audio threads and the main thread: a reader of a swapped list never
// waits for a writer, a writer frees nothing a reader still holds, a sleeper on a word wakes
// when it changes or at its deadline, and a seqlocked value is never read half-stored.

#include "Foundation/SeqLocked.h"
#include "Foundation/SwappedList.h"
#include "Foundation/WaitWord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Spins (yielding) until the condition holds or the bound passes; whether it held.
template <typename Condition> bool waitUntil(Condition condition, Clock::duration bound = 10s) {
    const auto deadline = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(SwappedList, ReadersGoOnWhileTheWriterHoldsItsLock) {
    Foundation::SwappedList<int> list;
    list.change([](std::vector<int>& items) { items = {1, 2, 3}; });
    std::atomic<int> reads{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            const Foundation::SwappedList<int>::Reader r(list);
            if (r.items().size() == 3)
                reads.fetch_add(1);
        }
    });
    // The writer holds its lock inside the edit until the reader has read a thousand times
    // more: a reader that waited for that lock would never get there.
    bool readerWentOn = false;
    list.change([&](std::vector<int>& items) {
        const int before = reads.load();
        readerWentOn = waitUntil([&] { return reads.load() >= before + 1000; });
        items.push_back(4);
    });
    stop = true;
    reader.join();
    EXPECT_TRUE(readerWentOn);
    EXPECT_EQ(list.snapshot(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(SwappedList, ChangeReturnsOnlyOnceNoReaderHoldsTheOldList) {
    Foundation::SwappedList<int> list;
    list.change([](std::vector<int>& items) { items = {7}; });
    std::atomic<bool> holding{false}, release{false}, released{false};
    std::thread reader([&] {
        const Foundation::SwappedList<int>::Reader r(list);
        holding = true;
        waitUntil([&] { return release.load(); });
        EXPECT_EQ(r.items(), std::vector<int>{7}); // still the list it took
        released = true;
    });
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    std::thread writer([&] {
        list.change([](std::vector<int>& items) { items.clear(); });
        EXPECT_TRUE(released.load()) << "the old list went while a reader held it";
    });
    release = true;
    writer.join();
    reader.join();
    EXPECT_TRUE(list.snapshot().empty());
}

TEST(WaitWord, WakesOnAChangeAndTimesOutOnNone) {
    std::atomic<std::uint32_t> word{0};
    EXPECT_FALSE(Foundation::waitWordUntil(word, 0, Clock::now() + 20ms)) << "no change";
    EXPECT_TRUE(Foundation::waitWordUntil(word, 5, Clock::now() + 10s)) << "already changed";
    std::thread waker([&] {
        word = 1;
        Foundation::wakeWord(word);
    });
    const auto start = Clock::now();
    while (word.load() == 0)
        Foundation::waitWordUntil(word, 0, start + 10s);
    waker.join();
    EXPECT_LT(Clock::now() - start, 10s);
}

struct Pair {
    std::uint32_t a, b;
};

TEST(SeqLocked, AReaderNeverSeesHalfOfAStore) {
    Foundation::SeqLocked<Pair> value(Pair{0, 0});
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (std::uint32_t i = 1; !stop.load(); ++i)
            value.store(Pair{i, i});
    });
    for (int i = 0; i < 100000; ++i) {
        const Pair p = value.load();
        ASSERT_EQ(p.a, p.b);
    }
    stop = true;
    writer.join();
}

} // namespace
