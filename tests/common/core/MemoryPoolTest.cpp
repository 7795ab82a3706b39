#include "core/MemoryPool.h"

#include "core/Status.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::uint32_t capacityOf(void* pointer) {
    std::uint32_t words[8];
    std::memcpy(words, Pool_BlockOf(pointer), sizeof(words));
    return words[6];
}

class PoolFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(pool, nullptr); }
    void TearDown() override { Pool_Dispose(pool); }
    MemoryPool* pool = Pool_Create(16384, 4096);
};

TEST(PoolLife, ADisposedPoolGivesNoMemoryAndTakesNoExtension) {
    MemoryPool* pool = Pool_Create(64 * 1024, 0);
    ASSERT_NE(pool, nullptr);
    Pool_Dispose(pool);
    EXPECT_EQ(Pool_Alloc(pool, 100), nullptr);
    EXPECT_EQ(Pool_Extend(pool, 64 * 1024), kLibErrBadArgument);
}

TEST_F(PoolFixture, StartsAsOneFreeBlock) {
    PoolTotals totals = Pool_GetTotals(pool);
    EXPECT_EQ(totals.free, 16256u);
    EXPECT_EQ(totals.overhead, 128u);
    EXPECT_EQ(totals.largeFreeBlocks, 1u);
    EXPECT_EQ(Pool_Verify(pool), kLibNoErr);
}

TEST_F(PoolFixture, AllocationSplitsAndFreeKeepsTwoBlocks) {
    void* p = Pool_Alloc(pool, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(capacityOf(p), 112u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(Pool_GetTotals(pool).inUse, 112u);
    EXPECT_EQ(Pool_Verify(pool), kLibNoErr);
    Pool_Free(p);
    PoolTotals totals = Pool_GetTotals(pool);
    EXPECT_EQ(totals.smallFreeBlocks + totals.largeFreeBlocks, 2u);
    EXPECT_EQ(totals.free, 112u + 16112u);
    EXPECT_EQ(Pool_Verify(pool), kLibNoErr);
    Pool_Free(p); // a second free is ignored
    EXPECT_EQ(Pool_Verify(pool), kLibNoErr);
}

TEST_F(PoolFixture, FreedSmallNeighboursMerge) {
    void* a = Pool_Alloc(pool, 100); // 112
    void* b = Pool_Alloc(pool, 64);  // 64
    void* c = Pool_Alloc(pool, 500); // keeps b from merging with the rest
    ASSERT_NE(c, nullptr);
    Pool_Free(b);
    Pool_Free(a);
    EXPECT_EQ(capacityOf(a), 208u);
    EXPECT_EQ(Pool_Verify(pool), kLibNoErr);
}

TEST_F(PoolFixture, LastBlockMergesWithNothingBeyondThePool) {
    // Fill the pool so that its last block is allocated, then free it: its neighbour would lie
    // past the end of the pool.
    void* first = Pool_Alloc(pool, 16256 - 96 - 32);
    void* last = Pool_Alloc(pool, 64);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    Pool_Free(last);
    Pool_Free(first);
    EXPECT_EQ(Pool_Verify(pool), kLibNoErr);
}

TEST_F(PoolFixture, ExtensionAddsRoomInItsOwnBlock) {
    void* first = Pool_Alloc(pool, 16000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Pool_Alloc(pool, 16000), nullptr);
    ASSERT_EQ(Pool_Extend(pool, 16384), kLibNoErr);
    void* second = Pool_Alloc(pool, 16000);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Pool_GetTotals(pool).total, 2u * 16384u);
    EXPECT_EQ(Pool_Verify(pool), kLibNoErr);
    // The main block's last free block lies just before the extension: they never merge.
    Pool_Free(first);
    Pool_Free(second);
    EXPECT_EQ(Pool_Verify(pool), kLibNoErr);
    EXPECT_EQ(Pool_GetTotals(pool).largeFreeBlocks + Pool_GetTotals(pool).smallFreeBlocks, 4u);
}

TEST_F(PoolFixture, OverwrittenMagicFailsVerificationAndDropsOnlyThatBlock) {
    void* a = Pool_Alloc(pool, 100);
    void* b = Pool_Alloc(pool, 100);
    ASSERT_NE(b, nullptr);
    std::memset(static_cast<char*>(a) - 4, 0, 4);
    EXPECT_EQ(Pool_Verify(pool), kLibErrGeneral);
    EXPECT_EQ(Pool_GetTotals(pool).usedBlocks, 1u);
    Pool_Free(a); // no longer recognised
    Pool_Free(b);
    EXPECT_EQ(Pool_GetTotals(pool).usedBlocks, 0u);
}

TEST(Pool, ForeignPointersAreIgnored) {
    alignas(16) char buffer[64] = {};
    Pool_Free(buffer + 32);
    EXPECT_EQ(Pool_BlockOf(buffer + 32), nullptr);
    std::uint32_t fake[8] = {0, 0, 0, 0, 12345, 16, 16, kPoolBlockMagic};
    Pool_Free(fake + 8); // magic right, but no pool lies there
    EXPECT_EQ(Pool_Create(10, 4096), nullptr);
}

} // namespace
