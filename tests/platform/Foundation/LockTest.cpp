#include "Foundation/Lock.h"
#include "Foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Foundation;

namespace {

TEST(ConditionLock, HandshakeBetweenThreads) {
    // 0 waiting, 1 enough data: the writer sets 1, the reader waits for it and resets to 0.
    ConditionLock ready(0);
    std::vector<int> received;
    int slot = 0;
    Thread reader([&] {
        for (int i = 0; i < 100; ++i) {
            ready.lockWhenCondition(1);
            received.push_back(slot);
            ready.unlockWithCondition(0);
        }
    });
    for (int i = 0; i < 100; ++i) {
        ready.lockWhenCondition(0);
        slot = i;
        ready.unlockWithCondition(1);
    }
    reader.join();
    ASSERT_EQ(received.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(received[std::size_t(i)], i);
    }
}

TEST(ConditionLock, RefusesWhatIsNotHeldOrNotMet) {
    ConditionLock lock(256);
    EXPECT_FALSE(lock.unlock());
    EXPECT_FALSE(lock.tryLockWhenCondition(0));
    EXPECT_FALSE(lock.lockWhenCondition(0, 0.0));
    EXPECT_TRUE(lock.tryLockWhenCondition(256));
    bool otherUnlocked = true;
    Thread other([&] { otherUnlocked = lock.unlockWithCondition(0); });
    other.join();
    EXPECT_FALSE(otherUnlocked);
    EXPECT_EQ(lock.condition(), 256);
    EXPECT_TRUE(lock.unlockWithCondition(0));
    EXPECT_EQ(lock.condition(), 0);
}

TEST(Locks, HolderChecks) {
    Lock lock;
    EXPECT_FALSE(lock.unlock());
    lock.lock();
    EXPECT_FALSE(lock.tryLock());
    EXPECT_TRUE(lock.unlock());

    RecursiveLock recursive;
    recursive.lock();
    recursive.lock();
    bool otherGot = true;
    Thread other([&] { otherGot = recursive.tryLock(); });
    other.join();
    EXPECT_FALSE(otherGot);
    EXPECT_TRUE(recursive.unlock());
    EXPECT_TRUE(recursive.unlock());
    EXPECT_FALSE(recursive.unlock());
}

TEST(Condition, WaitGivesUpTheLock) {
    Condition condition;
    bool ready = false;
    Thread waiter([&] {
        condition.lock();
        while (!ready) {
            condition.wait();
        }
        EXPECT_TRUE(condition.unlock());
    });
    condition.lock();
    ready = true;
    condition.broadcast();
    condition.unlock();
    waiter.join();
    condition.lock();
    EXPECT_FALSE(condition.waitFor(0.0));
    condition.unlock();
}

TEST(Thread, PriorityRequestsNeverFailLoudly) {
    std::atomic<bool> ran{false};
    bool realTimeGranted = false, realTimeSeen = false;
    {
        Thread feeder(
            [&] {
                ran = true;
                realTimeSeen = Thread::currentIsRealTime();
            },
            ThreadOptions{"feeder", 1.0, true});
    }
    EXPECT_TRUE(ran);
    // Whatever the system allowed, the thread ran; it is real-time exactly when granted.
    Thread probe([&] { realTimeGranted = Thread::setCurrentPriority(1.0, true); });
    probe.join();
    EXPECT_EQ(realTimeSeen, realTimeGranted);
    Thread encoder([&] { EXPECT_FALSE(Thread::currentIsRealTime()); },
                   ThreadOptions{"encoder", 0.1, false});
    encoder.join();
}

} // namespace
