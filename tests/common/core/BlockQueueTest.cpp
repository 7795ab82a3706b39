#include "core/BlockQueue.h"
#include "core/Memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

struct Item {
    BlockQueueElement link;
    std::int32_t key;
};

class BlockQueueFixture : public ::testing::Test {
protected:
    void SetUp() override { BlockQueue_Init(&queue); }

    // Fills the queue with one item per key, in order.
    void fill(std::vector<std::int32_t> keys) {
        items.resize(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            items[i].key = keys[i];
            BlockQueue_Put(&queue, &items[i]);
        }
    }

    std::vector<std::int32_t> drain(BlockQueue* from) {
        std::vector<std::int32_t> keys;
        while (auto* item = static_cast<Item*>(BlockQueue_Get(from))) {
            EXPECT_EQ(item->link.owner, nullptr);
            EXPECT_EQ(item->link.next, nullptr);
            keys.push_back(item->key);
        }
        return keys;
    }

    BlockQueue queue{};
    std::vector<Item> items;
};

TEST_F(BlockQueueFixture, GetOnEmptyThenPutGetPutLeavesOneElement) {
    EXPECT_EQ(BlockQueue_Get(&queue), nullptr);
    fill({1});
    EXPECT_EQ(BlockQueue_Get(&queue), &items[0]);
    BlockQueue_Put(&queue, &items[0]);
    EXPECT_EQ(BlockQueue_Count(&queue), 1u);
    EXPECT_EQ(queue.head, queue.tail);
    EXPECT_EQ(items[0].link.owner, &queue);
}

TEST_F(BlockQueueFixture, RemovingTailMakesSecondTheTail) {
    fill({1, 2, 3});
    EXPECT_EQ(BlockQueue_Remove(&queue, &items[2]), &items[2]);
    EXPECT_EQ(queue.tail, &items[1].link);
    EXPECT_EQ(BlockQueue_Count(&queue), 2u);
    Item stranger{};
    BlockQueue other{};
    BlockQueue_Put(&other, &stranger);
    EXPECT_EQ(BlockQueue_Remove(&queue, &stranger), nullptr);
    EXPECT_EQ(stranger.link.owner, &other);
    EXPECT_EQ(drain(&queue), (std::vector<std::int32_t>{1, 2}));
    // A new element after the removed tail links correctly.
    fill({7, 8});
    EXPECT_EQ(drain(&queue), (std::vector<std::int32_t>{7, 8}));
}

struct KeyCase {
    const char* name;
    std::int32_t mode;
    std::int32_t key;
    std::int32_t found; // 0: none
};

class BlockQueueByKey : public BlockQueueFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(BlockQueueByKey, RemovesFirstMatch) {
    fill({3, 12, 10});
    auto* item = static_cast<Item*>(
        BlockQueue_GetByKey(&queue, GetParam().mode, GetParam().key, offsetof(Item, key)));
    EXPECT_EQ(item != nullptr ? item->key : 0, GetParam().found);
    EXPECT_EQ(BlockQueue_Count(&queue), item != nullptr ? 2u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Modes, BlockQueueByKey,
                         ::testing::Values(KeyCase{"AtLeast", kBlockQueueKeyAtLeast, 10, 12},
                                           KeyCase{"AtMost", kBlockQueueKeyAtMost, 5, 3},
                                           KeyCase{"Equal", kBlockQueueKeyEqual, 10, 10},
                                           KeyCase{"EqualMissing", kBlockQueueKeyEqual, 4, 0},
                                           KeyCase{"UnknownMode", 2, 10, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockQueueFixture, MoveAllKeepsOrderAfterDestinationsOwn) {
    fill({1, 2, 3, 4});
    BlockQueue destination{};
    BlockQueue_Put(&destination, BlockQueue_Get(&queue));
    BlockQueue_MoveAll(&destination, &queue);
    EXPECT_TRUE(BlockQueue_IsEmpty(&queue));
    EXPECT_EQ(queue.tail, nullptr);
    EXPECT_EQ(items[3].link.owner, &destination);
    EXPECT_EQ(drain(&destination), (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST(BlockQueuePool, AllocatesZeroedHeadsAndFrees) {
    BlockQueue pool{};
    EXPECT_EQ(BlockQueue_AllocPool(&pool, 0, 64), kLibNoErr);
    EXPECT_TRUE(BlockQueue_IsEmpty(&pool));
    ASSERT_EQ(BlockQueue_AllocPool(&pool, 3, 64), kLibNoErr);
    EXPECT_EQ(BlockQueue_Count(&pool), 3u);
    Carbon::MemoryTesting::FailAllocationAfter(1);
    EXPECT_EQ(BlockQueue_AllocPool(&pool, 5, 64), kLibErrNoMemory);
    Carbon::MemoryTesting::FailAllocationAfter(-1);
    EXPECT_EQ(BlockQueue_Count(&pool), 4u);
    BlockQueue_FreePool(&pool);
    EXPECT_EQ(BlockQueue_Count(&pool), 0u);
}

} // namespace
