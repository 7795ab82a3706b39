#include "core/Locks.h"
#include "Carbon/MacMemory.h"
#include "core/Status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(GlobalLock, NestedHoldExcludesOtherThreadUntilLastLeave) {
    GlobalLock_Enter();
    GlobalLock_Enter();
    GlobalLock_Enter();
    EXPECT_TRUE(GlobalLock_IsHeld());
    std::atomic<bool> entered{false};
    std::atomic<bool> heldElsewhere{true};
    std::thread other([&] {
        heldElsewhere = GlobalLock_IsHeld();
        GlobalLock_Enter();
        entered = true;
        GlobalLock_Leave();
    });
    GlobalLock_Leave();
    GlobalLock_Leave();
    // The other thread cannot have entered while this one still holds the lock.
    EXPECT_FALSE(entered.load());
    GlobalLock_Leave();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_FALSE(heldElsewhere.load());
    EXPECT_FALSE(GlobalLock_IsHeld());
}

TEST(GlobalLock, LeaveWithoutEnterDoesNotReleaseAnotherHolder) {
    GlobalLock_Enter();
    std::thread([] { GlobalLock_Leave(); }).join();
    EXPECT_TRUE(GlobalLock_IsHeld());
    GlobalLock_Leave();
    EXPECT_FALSE(GlobalLock_IsHeld());
}

TEST(CritRegion, ReportsMissingHeldAndNotOwned) {
    EXPECT_EQ(CritRegion_Create(nullptr), paramErr);
    EXPECT_EQ(CritRegion_Delete(nullptr), paramErr);
    CritRegion* region = nullptr;
    ASSERT_EQ(CritRegion_Create(&region), noErr);
    EXPECT_EQ(CritRegion_Exit(region), kMPInsufficientResourcesErr);
    ASSERT_EQ(CritRegion_Enter(region, kDurationForever), noErr);
    ASSERT_EQ(CritRegion_Enter(region, kDurationForever), noErr);
    std::uint32_t depth = 0;
    EXPECT_EQ(CritRegion_GetDepth(region, &depth), noErr);
    EXPECT_EQ(depth, 2u);
    OSStatus otherWait = 0;
    OSStatus otherExit = 0;
    std::uint32_t otherDepth = 99;
    std::thread([&] {
        otherWait = CritRegion_Enter(region, kDurationImmediate);
        otherExit = CritRegion_Exit(region);
        CritRegion_GetDepth(region, &otherDepth);
    }).join();
    EXPECT_EQ(otherWait, kMPTimeoutErr);
    EXPECT_EQ(otherExit, kMPInsufficientResourcesErr);
    EXPECT_EQ(otherDepth, 0u);
    EXPECT_EQ(CritRegion_Delete(region), kMPInsufficientResourcesErr);
    EXPECT_EQ(CritRegion_Exit(region), noErr);
    EXPECT_EQ(CritRegion_Exit(region), noErr);
    EXPECT_EQ(CritRegion_Delete(region), noErr);
}

TEST(CritRegion, FailedBlockAllocationReportsMemFull) {
    CritRegion* region = reinterpret_cast<CritRegion*>(1);
    Carbon::MemoryTesting::FailAllocationAfter(0);
    EXPECT_EQ(CritRegion_Create(&region), memFullErr);
    Carbon::MemoryTesting::FailAllocationAfter(-1);
    EXPECT_EQ(region, nullptr);
}

struct BitCase {
    const char* name;
    std::uint32_t start;
    std::uint32_t bit;
    bool setResult;
    std::uint32_t afterSet;
    bool clearResult;
    std::uint32_t afterClear;
};

class AtomicBits : public ::testing::TestWithParam<BitCase> {};

TEST_P(AtomicBits, SetClearAndTest) {
    const BitCase& c = GetParam();
    std::uint32_t word = c.start;
    EXPECT_EQ(Atomic_TestBit(&word, c.bit), (c.start & c.afterSet) != 0 && c.setResult);
    EXPECT_EQ(Atomic_SetBit(&word, c.bit), c.setResult);
    EXPECT_EQ(word, c.afterSet);
    EXPECT_EQ(Atomic_ClearBit(&word, c.bit), c.clearResult);
    EXPECT_EQ(word, c.afterClear);
}

INSTANTIATE_TEST_SUITE_P(Bits, AtomicBits,
                         ::testing::Values(BitCase{"ClearBitGetsSet", 0, 3, false, 8, true, 0},
                                           BitCase{"SetBitReportsSet", 8, 3, true, 8, true, 0},
                                           BitCase{"TopBit", 0, 31, false, 0x80000000u, true, 0},
                                           BitCase{"Bit32AddressesNothing", 0xFFFFFFFFu, 32, false,
                                                   0xFFFFFFFFu, false, 0xFFFFFFFFu},
                                           BitCase{"Bit40AddressesNothing", 0, 40, false, 0, false,
                                                   0},
                                           BitCase{"Bit64WrapsToBit0", 0, 64, false, 1, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicWords, AddSwapAndExchangeReturnPrevious) {
    std::uint32_t word = 5;
    EXPECT_EQ(Atomic_Add(&word, -6), 5u);
    EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_EQ(Atomic_Swap(&word, 9), 0xFFFFFFFFu);
    EXPECT_EQ(Atomic_Exchange(&word, 12345, 4), 9u);
    EXPECT_EQ(word, 4u);
}

TEST(AtomicWords, ConcurrentAddsAreNotLost) {
    std::uint32_t word = 0;
    std::thread a([&] {
        for (int i = 0; i < 2000; ++i) {
            Atomic_Add(&word, 1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        Atomic_Add(&word, 1);
    }
    a.join();
    EXPECT_EQ(word, 4000u);
}

// A provider whose notifier reports entering as the test says.
struct FakeNotifier {
    static inline int enters = 0;
    static inline int leaves = 0;
    static inline bool reportsEntered = true;
    static bool enter(void*) {
        ++enters;
        return reportsEntered;
    }
    static void leave(void*) { ++leaves; }
};

struct NotifierCase {
    const char* name;
    bool reportsEntered;
    int leavesAfterOuter;
};

class ProviderNotifierLock : public ::testing::TestWithParam<NotifierCase> {};

TEST_P(ProviderNotifierLock, LeavesNotifierOnlyAtOutermostLeaveWhenEntered) {
    FakeNotifier::enters = FakeNotifier::leaves = 0;
    FakeNotifier::reportsEntered = GetParam().reportsEntered;
    NotifierLock_SetProviderProcs(FakeNotifier::enter, FakeNotifier::leave);
    int provider = 0;
    NotifierLock lock;
    ASSERT_EQ(NotifierLock_InitForProvider(&lock, &provider), kLibNoErr);
    EXPECT_EQ(lock.magic, kNotifierLockMagic);
    EXPECT_FALSE(NotifierLock_IsInside());
    NotifierLock_Enter(&lock);
    FakeNotifier::reportsEntered = false; // the nested enter finds it already entered
    NotifierLock_Enter(&lock);
    EXPECT_TRUE(NotifierLock_IsInside());
    NotifierLock_Leave(&lock);
    EXPECT_EQ(FakeNotifier::leaves, 0);
    NotifierLock_Leave(&lock);
    EXPECT_EQ(FakeNotifier::leaves, GetParam().leavesAfterOuter);
    EXPECT_EQ(FakeNotifier::enters, 2);
    EXPECT_FALSE(NotifierLock_IsInside());
    EXPECT_EQ(NotifierLock_Dispose(&lock), kLibNoErr);
    EXPECT_EQ(lock.magic, 0u);
    NotifierLock_SetProviderProcs(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Enters, ProviderNotifierLock,
                         ::testing::Values(NotifierCase{"Entered", true, 1},
                                           NotifierCase{"NotEntered", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NotifierLock, OwnRegionExcludesOtherThreads) {
    NotifierLock lock;
    ASSERT_EQ(NotifierLock_Init(&lock), kLibNoErr);
    ASSERT_NE(lock.region, nullptr);
    NotifierLock_Enter(&lock);
    EXPECT_TRUE(NotifierLock_IsInside());
    OSStatus otherTry = 0;
    bool otherInside = true;
    std::thread([&] {
        otherTry = CritRegion_Enter(lock.region, kDurationImmediate);
        otherInside = NotifierLock_IsInside();
    }).join();
    EXPECT_EQ(otherTry, kMPTimeoutErr);
    EXPECT_FALSE(otherInside);
    EXPECT_EQ(NotifierLock_Dispose(&lock), kLibErrBadState); // still held
    NotifierLock_Leave(&lock);
    NotifierLock_Enter(&lock);
    NotifierLock_ResetTask();
    EXPECT_FALSE(NotifierLock_IsInside());
    NotifierLock_Leave(&lock);
    EXPECT_EQ(NotifierLock_Dispose(&lock), kLibNoErr);
}

} // namespace
