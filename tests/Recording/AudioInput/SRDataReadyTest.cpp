// The feeder's data-ready handshake: a raise always reaches a reader, asleep or not, and is used
// up by it; a stop ends a wait; and many hand-offs in a row never lose a wake-up.

#include "Recording/AudioInput/SRDataReady.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(SRDataReady, ARaiseReachesTheReaderAndIsUsedUp) {
    SRDataReady ready;
    std::atomic<bool> running{true};
    auto reader = std::async(std::launch::async, [&] { ready.waitAndLower(running); });
    ready.raise();
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready) << "the raise was lost";
    EXPECT_EQ(ready.value(), 0);
    // A raise before the wait is kept for it.
    ready.raise();
    EXPECT_EQ(ready.value(), 1);
    ready.waitAndLower(running);
    EXPECT_EQ(ready.value(), 0);
}

TEST(SRDataReady, AStopEndsTheWait) {
    SRDataReady ready;
    std::atomic<bool> running{true};
    auto reader = std::async(std::launch::async, [&] { ready.waitAndLower(running); });
    running = false;
    ready.wake();
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    // A stopped reader does not wait at all.
    ready.lower();
    ready.waitAndLower(running);
}

TEST(SRDataReady, ManyHandOffsInARowLoseNoWakeUp) {
    // Two threads hand a turn back and forth; a lost wake-up would stop both.
    constexpr int kRounds = 20000;
    SRDataReady toPeer, toMain;
    std::atomic<bool> running{true};
    std::atomic<int> peerRounds{0};
    std::thread peer([&] {
        for (int i = 0; i < kRounds && running.load(); ++i) {
            toPeer.waitAndLower(running);
            peerRounds.fetch_add(1);
            toMain.raise();
        }
    });
    auto turns = std::async(std::launch::async, [&] {
        for (int i = 0; i < kRounds && running.load(); ++i) {
            toPeer.raise();
            toMain.waitAndLower(running);
        }
    });
    const bool finished = turns.wait_for(60s) == std::future_status::ready;
    if (!finished) { // end both threads, so that the failure is reported instead of a hang
        running = false;
        toPeer.wake();
        toMain.wake();
    }
    turns.wait();
    peer.join();
    EXPECT_TRUE(finished) << "stopped after " << peerRounds.load() << " hand-offs";
    EXPECT_EQ(peerRounds.load(), kRounds);
}

} // namespace
