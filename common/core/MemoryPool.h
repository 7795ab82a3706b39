#pragma once
// A sub-allocator inside one large block and the blocks that extend it: first-fit allocation from
// two free lists split at 2,048 bytes, blocks split on allocation and merged with their free
// neighbour on release, a magic word on every block, running totals and a verification pass.
// Block headers keep 32-bit offsets from the pool's base, so a header is 32 bytes and the pool's
// own header 96. Any thread: list changes are made under the process-wide lock.

#include "Carbon/MacTypes.h"

#include <cstdint>

struct MemoryPool;

constexpr std::uint32_t kPoolBlockMagic = 0xDEADBEEF;
constexpr std::uint32_t kPoolHeaderSize = 96;
constexpr std::uint32_t kPoolBlockHeaderSize = 32;
constexpr std::uint32_t kPoolSmallLimit = 2048;

// Null when the block cannot be had; chunk sizes below 4,096 count as 4,096. A pool and its
// extensions hold at most 1 GiB together.
MemoryPool* Pool_Create(std::uint32_t size, std::uint32_t chunkSize);
// 0, or -7004 when no more room can be had.
OSStatus Pool_Extend(MemoryPool* pool, std::uint32_t size);
void Pool_Dispose(MemoryPool* pool);
void* Pool_Alloc(MemoryPool* pool, std::uint32_t size);
// A pointer that did not come from a live pool is ignored.
void Pool_Free(void* pointer);
// The block header in front of pointer when the word before it is the magic, else null.
void* Pool_BlockOf(void* pointer);
// 0, or -7000 when a block or a total is inconsistent (unsound blocks are dropped).
OSStatus Pool_Verify(MemoryPool* pool);

// Totals of a pool, for callers that watch it.
struct PoolTotals {
    std::uint32_t inUse;
    std::uint32_t free;
    std::uint32_t overhead;
    std::uint32_t total;
    std::uint32_t smallFreeBlocks;
    std::uint32_t largeFreeBlocks;
    std::uint32_t usedBlocks;
};
PoolTotals Pool_GetTotals(MemoryPool* pool);
