#include "Carbon/Multiprocessing.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(TaskIDs, DifferPerThreadAndAreNeverZero) {
    MPTaskID mine = MPCurrentTaskID();
    MPTaskID other = 0;
    std::thread([&] { other = MPCurrentTaskID(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, 0u);
    EXPECT_NE(mine, other);
    EXPECT_EQ(MPCurrentTaskID(), mine);
}

struct WaitCase {
    const char* name;
    Duration timeout;
};

class SemaphoreTimeouts : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SemaphoreTimeouts, EmptySemaphoreTimesOut) {
    MPSemaphoreID semaphore = nullptr;
    ASSERT_EQ(MPCreateSemaphore(1, 0, &semaphore), noErr);
    EXPECT_EQ(MPWaitOnSemaphore(semaphore, GetParam().timeout), kMPTimeoutErr);
    EXPECT_EQ(MPSignalSemaphore(semaphore), noErr);
    EXPECT_EQ(MPWaitOnSemaphore(semaphore, GetParam().timeout), noErr);
    EXPECT_EQ(MPDeleteSemaphore(semaphore), noErr);
}

INSTANTIATE_TEST_SUITE_P(Durations, SemaphoreTimeouts,
                         ::testing::Values(WaitCase{"Immediate", kDurationImmediate},
                                           WaitCase{"Milliseconds", 1},
                                           WaitCase{"Microseconds", -50}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Semaphores, MaximumAndWakingAWaiter) {
    MPSemaphoreID semaphore = nullptr;
    EXPECT_EQ(MPCreateSemaphore(1, 2, &semaphore), paramErr);
    ASSERT_EQ(MPCreateSemaphore(1, 1, &semaphore), noErr);
    EXPECT_EQ(MPSignalSemaphore(semaphore), kMPInsufficientResourcesErr);
    EXPECT_EQ(MPWaitOnSemaphore(semaphore, kDurationForever), noErr);
    OSStatus waited = -1;
    std::thread waiter([&] { waited = MPWaitOnSemaphore(semaphore, kDurationForever); });
    EXPECT_EQ(MPSignalSemaphore(semaphore), noErr);
    waiter.join();
    EXPECT_EQ(waited, noErr);
    EXPECT_EQ(MPDeleteSemaphore(semaphore), noErr);
    EXPECT_EQ(MPWaitOnSemaphore(nullptr, 0), kMPInvalidIDErr);
}

TEST(TaskStorage, ValuesArePerThreadAndFreshIndicesReadZero) {
    TaskStorageIndex index = 0;
    ASSERT_EQ(MPAllocateTaskStorageIndex(&index), noErr);
    EXPECT_EQ(MPSetTaskStorageValue(index, 42), noErr);
    TaskStorageValue seenByOther = 99;
    std::thread([&] { seenByOther = MPGetTaskStorageValue(index); }).join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(MPGetTaskStorageValue(index), 42u);
    EXPECT_EQ(MPDeallocateTaskStorageIndex(index), noErr);
    EXPECT_EQ(MPSetTaskStorageValue(index, 1), kMPInvalidIDErr);
    TaskStorageIndex again = 0;
    ASSERT_EQ(MPAllocateTaskStorageIndex(&again), noErr);
    EXPECT_EQ(MPGetTaskStorageValue(again), 0u);
    EXPECT_EQ(MPDeallocateTaskStorageIndex(again), noErr);
    EXPECT_EQ(MPDeallocateTaskStorageIndex(again), kMPInvalidIDErr);
}

} // namespace
