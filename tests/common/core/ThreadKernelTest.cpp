#include "core/ThreadKernel.h"

#include "FakeClock.h"
#include "core/Status.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class KernelMutex : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Mutex_Init(&mutex), kLibNoErr); }
    void TearDown() override { Mutex_Dispose(&mutex); }
    Mutex mutex{};
};

TEST_F(KernelMutex, OwnerNeedsAsManyUnlocksAsLocks) {
    EXPECT_EQ(mutex.magic, kMutexMagic);
    EXPECT_TRUE(Mutex_TryLock(&mutex));
    EXPECT_TRUE(Mutex_TryLock(&mutex));
    EXPECT_EQ(Mutex_Unlock(&mutex), kLibNoErr);
    bool otherTook = true;
    std::thread([&] { otherTook = Mutex_TryLock(&mutex); }).join();
    EXPECT_FALSE(otherTook);
    EXPECT_EQ(Mutex_Unlock(&mutex), kLibNoErr);
    EXPECT_EQ(Mutex_Unlock(&mutex), kLibErrBadState);
}

TEST_F(KernelMutex, UnlockOrDisposeByAnotherThreadIsRefused) {
    ASSERT_TRUE(Mutex_TryLock(&mutex));
    OSStatus unlock = 0;
    OSStatus dispose = 0;
    std::thread([&] {
        unlock = Mutex_Unlock(&mutex);
        dispose = Mutex_Dispose(&mutex);
    }).join();
    EXPECT_EQ(unlock, kLibErrBadState);
    EXPECT_EQ(dispose, kLibErrBadState);
    EXPECT_EQ(mutex.lockCount, 1u);
    EXPECT_EQ(Mutex_Unlock(&mutex), kLibNoErr);
    EXPECT_EQ(Mutex_Dispose(&mutex), kLibNoErr);
    EXPECT_EQ(mutex.magic, 0u);
}

struct SemaCase {
    std::uint32_t start;
    std::uint32_t previous;
    std::uint32_t after;
};

class KernelSemaphore : public ::testing::TestWithParam<SemaCase> {};

TEST_P(KernelSemaphore, TryWaitTakesOneUnitWhenPositive) {
    Semaphore s{};
    Sema_Init(&s);
    for (std::uint32_t i = 0; i < GetParam().start; ++i) {
        Sema_Signal(&s);
    }
    EXPECT_EQ(Sema_TryWait(&s), GetParam().previous);
    EXPECT_EQ(s.count, GetParam().after);
    EXPECT_EQ(Sema_Pulse(&s), GetParam().after);
    EXPECT_EQ(s.count, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Counts, KernelSemaphore,
                         ::testing::Values(SemaCase{0, 0, 0}, SemaCase{2, 2, 1}));

TEST(KernelThreads, HandlesWithoutThreadsAreInvalid) {
    EXPECT_FALSE(Thread_IsValid(0x00010001));
    EXPECT_FALSE(Thread_IsValid(0));
    EXPECT_EQ(Thread_Current(), 0u);
    EXPECT_EQ(Thread_Suspend(0x00010001), 0u);
    EXPECT_EQ(Thread_ReadyCount(), 0u);
    EXPECT_EQ(Thread_RunnableCount(), 1u);
}

TEST(KernelWait, ReadyObjectsAnswerAtOnce) {
    std::uint8_t flags[3] = {0, 1, 1};
    void* flagObjects[3] = {&flags[0], &flags[1], &flags[2]};
    EXPECT_EQ(Thread_WaitForObjects(kWaitFlags, 3, flagObjects, 0, false, true), 0b110u);

    Semaphore a{}, b{};
    Sema_Signal(&a);
    void* semaphores[2] = {&a, &b};
    // All needed but only one ready: the unit taken is given back.
    EXPECT_EQ(Thread_WaitForObjects(kWaitSemaphores, 2, semaphores, 0, true, true), 0u);
    EXPECT_EQ(a.count, 1u);
    EXPECT_EQ(Thread_WaitForObjects(kWaitSemaphores, 2, semaphores, 0, false, true), 0b01u);
    EXPECT_EQ(a.count, 0u);

    struct Item {
        BlockQueueElement link;
    } item{};
    BlockQueue empty{}, full{};
    BlockQueue_Put(&full, &item);
    void* queues[2] = {&empty, &full};
    EXPECT_EQ(Thread_WaitForObjects(kWaitQueues, 2, queues, 0, false, true),
              reinterpret_cast<std::uintptr_t>(&item));
}

TEST(KernelWait, TimesOutOnTheClockWithoutSleepingForReal) {
    FakeClock clock;
    std::uint64_t start = clock.nanoseconds;
    std::uint8_t flag = 0;
    void* objects[1] = {&flag};
    EXPECT_EQ(Thread_WaitForObjects(kWaitFlags, 1, objects, 25, false, false), 0u);
    EXPECT_GE(clock.nanoseconds - start, 25u * 1000000u);
    EXPECT_EQ(Thread_WaitForObjects(kWaitSleep, 0, nullptr, 3, false, false), 0u);
}

OSStatus completeAtOnce(ThreadIOParam* block) {
    block->ioResult = -39; // end of file
    return noErr;
}

OSStatus refuse(ThreadIOParam*) {
    return -43;
}

TEST(KernelIO, SyncCallsReportTheRequestsStatus) {
    ThreadIOParam block{1, completeAtOnce, refuse, nullptr};
    EXPECT_EQ(Thread_ReadSync(&block), -39);
    EXPECT_EQ(Thread_WriteSync(&block), -43);
}

} // namespace
