#include "core/MemoryPool.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <unistd.h>

#include "core/Locks.h"
#include "core/Status.h"

namespace {

constexpr std::size_t kReservation = std::size_t(1) << 30;
constexpr std::size_t kBookkeeping = 4096; // page in front of the pool header
constexpr std::uint32_t kMaxPoolBlocks = 255;
constexpr std::uint32_t kMinChunk = 4096;

enum ListId : std::uint32_t {
    kNoList = 0,
    kSmallFree = 1,
    kLargeFree = 2,
    kUsed = 3,
    kScratch = 4
};

// A first-in first-out list of blocks linked by offsets from the pool base (0: none).
struct PoolList {
    std::uint32_t head;
    std::uint32_t tail;
    std::uint32_t count;
    std::uint32_t spare;
};

struct PoolHeader {
    PoolList lists[4];       // smallFree, largeFree, used, scratch
    std::uint32_t extension; // offset of the next pool block, 0 for none
    std::uint32_t owner;     // in an extension: its distance back to the pool it extends
    std::uint32_t busy;
    std::uint32_t inUse;
    std::uint32_t free;
    std::uint32_t overhead;
    std::uint32_t total;
    std::uint32_t chunk;
};
static_assert(sizeof(PoolHeader) == kPoolHeaderSize);

struct BlockHeader {
    std::uint32_t link;
    std::uint32_t owner; // ListId
    std::uint32_t reserved[2];
    std::uint32_t pool; // the block's distance from the pool base
    std::uint32_t requested;
    std::uint32_t capacity;
    std::uint32_t magic;
};
static_assert(sizeof(BlockHeader) == kPoolBlockHeaderSize);

// Where the pool's blocks lie in its reservation; kept in the page before the header.
struct Arena {
    std::size_t committed; // bytes from the base made usable
    std::uint32_t blockCount;
    struct {
        std::uint32_t offset;
        std::uint32_t size;
    } blocks[kMaxPoolBlocks];
};
static_assert(sizeof(Arena) <= kBookkeeping);

std::mutex gPoolsMutex;
std::set<const void*> gPools;

char* baseOf(MemoryPool* pool) {
    return reinterpret_cast<char*>(pool);
}
PoolHeader* headerOf(MemoryPool* pool) {
    return reinterpret_cast<PoolHeader*>(pool);
}
Arena* arenaOf(MemoryPool* pool) {
    return reinterpret_cast<Arena*>(baseOf(pool) - kBookkeeping);
}
BlockHeader* blockAt(MemoryPool* pool, std::uint32_t offset) {
    return reinterpret_cast<BlockHeader*>(baseOf(pool) + offset);
}
std::uint32_t offsetOf(MemoryPool* pool, const BlockHeader* block) {
    return std::uint32_t(reinterpret_cast<const char*>(block) - baseOf(pool));
}

bool livePool(const void* base) {
    std::lock_guard<std::mutex> lock(gPoolsMutex);
    return gPools.count(base) != 0;
}

// The end of the pool block that holds offset, or 0 when no pool block does.
std::uint32_t endOfPoolBlock(MemoryPool* pool, std::uint32_t offset) {
    const Arena* arena = arenaOf(pool);
    for (std::uint32_t i = 0; i < arena->blockCount; ++i) {
        std::uint32_t start = arena->blocks[i].offset;
        std::uint32_t end = start + arena->blocks[i].size;
        if (offset >= start + kPoolHeaderSize && offset < end) {
            return end;
        }
    }
    return 0;
}

// A block header lies wholly inside one pool block's area.
bool validBlockOffset(MemoryPool* pool, std::uint32_t offset) {
    std::uint32_t end = endOfPoolBlock(pool, offset);
    return end != 0 && offset % 16 == 0 && std::uint64_t(offset) + kPoolBlockHeaderSize <= end;
}

std::atomic_ref<std::uint32_t> counter(std::uint32_t& word) {
    return std::atomic_ref(word);
}

PoolList& list(MemoryPool* pool, ListId id) {
    return headerOf(pool)->lists[id - 1];
}

void listPut(MemoryPool* pool, ListId id, BlockHeader* block) {
    PoolList& queue = list(pool, id);
    std::uint32_t offset = offsetOf(pool, block);
    block->link = 0;
    block->owner = id;
    if (queue.tail == 0) {
        queue.head = offset;
    } else {
        blockAt(pool, queue.tail)->link = offset;
    }
    queue.tail = offset;
    ++queue.count;
}

// Unlinks the block at offset from list id; false when it is not there. A link that leads out
// of the pool ends the list there.
bool listRemove(MemoryPool* pool, ListId id, std::uint32_t offset) {
    PoolList& queue = list(pool, id);
    std::uint32_t previous = 0;
    for (std::uint32_t at = queue.head; at != 0; previous = at, at = blockAt(pool, at)->link) {
        if (!validBlockOffset(pool, at)) {
            if (previous == 0) {
                queue.head = 0;
            } else {
                blockAt(pool, previous)->link = 0;
            }
            queue.tail = previous;
            return false;
        }
        if (at != offset) {
            continue;
        }
        BlockHeader* block = blockAt(pool, at);
        if (previous == 0) {
            queue.head = block->link;
        } else {
            blockAt(pool, previous)->link = block->link;
        }
        if (queue.tail == at) {
            queue.tail = previous;
        }
        block->link = 0;
        block->owner = kNoList;
        --queue.count;
        return true;
    }
    return false;
}

BlockHeader* listGet(MemoryPool* pool, ListId id) {
    std::uint32_t head = list(pool, id).head;
    if (head == 0 || !validBlockOffset(pool, head)) {
        list(pool, id) = PoolList{};
        return nullptr;
    }
    listRemove(pool, id, head);
    return blockAt(pool, head);
}

ListId freeListFor(std::uint32_t capacity) {
    return capacity < kPoolSmallLimit ? kSmallFree : kLargeFree;
}

void makeFreeBlock(MemoryPool* pool, std::uint32_t offset, std::uint32_t length) {
    PoolHeader* header = headerOf(pool);
    auto* block = blockAt(pool, offset);
    *block = BlockHeader{};
    block->magic = kPoolBlockMagic;
    block->capacity = length - kPoolBlockHeaderSize;
    block->requested = block->capacity;
    block->pool = offset;
    counter(header->free).fetch_sub(kPoolBlockHeaderSize);
    counter(header->overhead).fetch_add(kPoolBlockHeaderSize);
    listPut(pool, freeListFor(block->capacity), block);
}

// Cuts [offset, offset + length) into free blocks. Under the lock.
void carve(MemoryPool* pool, std::uint32_t offset, std::uint32_t length) {
    std::uint32_t chunk = headerOf(pool)->chunk;
    if (length < kPoolBlockHeaderSize) {
        return;
    }
    if (std::uint64_t(length) < 4ull * chunk + 64) {
        makeFreeBlock(pool, offset, length);
        return;
    }
    std::uint32_t piece = (2 * chunk + 15) & ~15u;
    while (length >= 2 * piece) {
        makeFreeBlock(pool, offset, piece);
        offset += piece;
        length -= piece;
    }
    makeFreeBlock(pool, offset, length);
}

// Merges the block with its following free neighbour when the sizes allow; false otherwise.
// The neighbour must lie inside the same pool block: nothing past the last block is read.
bool mergeNext(MemoryPool* pool, BlockHeader* block) {
    PoolHeader* header = headerOf(pool);
    std::uint32_t offset = offsetOf(pool, block);
    std::uint64_t next = std::uint64_t(offset) + kPoolBlockHeaderSize + block->capacity;
    std::uint32_t end = endOfPoolBlock(pool, offset);
    if (end == 0 || next + kPoolBlockHeaderSize > end) {
        return false;
    }
    BlockHeader* neighbour = blockAt(pool, std::uint32_t(next));
    if (neighbour->magic != kPoolBlockMagic ||
        (neighbour->owner != kSmallFree && neighbour->owner != kLargeFree)) {
        return false;
    }
    auto owner = ListId(neighbour->owner);
    if (!listRemove(pool, owner, std::uint32_t(next))) {
        return false;
    }
    std::uint32_t a = block->capacity;
    std::uint32_t b = neighbour->capacity;
    std::uint64_t sum = std::uint64_t(a) + b;
    bool fits = sum < header->chunk || (sum < 2ull * header->chunk && (a <= 99 || b <= 99));
    if (!fits) {
        listPut(pool, owner, neighbour);
        return false;
    }
    block->capacity = a + b + kPoolBlockHeaderSize;
    block->requested = block->capacity;
    // The neighbour's header becomes free capacity.
    counter(header->overhead).fetch_sub(kPoolBlockHeaderSize);
    counter(header->free).fetch_add(kPoolBlockHeaderSize);
    *neighbour = BlockHeader{};
    return true;
}

void coalesce(MemoryPool* pool, ListId id) {
    std::uint32_t present = list(pool, id).count;
    for (std::uint32_t i = 0; i < present; ++i) {
        BlockHeader* block = listGet(pool, id);
        if (block == nullptr) {
            return;
        }
        while (mergeNext(pool, block)) {
        }
        listPut(pool, freeListFor(block->capacity), block);
    }
}

BlockHeader* firstFit(MemoryPool* pool, ListId id, std::uint32_t size) {
    for (std::uint32_t at = list(pool, id).head; at != 0 && validBlockOffset(pool, at);
         at = blockAt(pool, at)->link) {
        BlockHeader* block = blockAt(pool, at);
        if (block->capacity >= size) {
            return block;
        }
    }
    return nullptr;
}

BlockHeader* search(MemoryPool* pool, std::uint32_t size) {
    BlockHeader* found = nullptr;
    if (size < kPoolSmallLimit) {
        found = firstFit(pool, kSmallFree, size);
    }
    return found != nullptr ? found : firstFit(pool, kLargeFree, size);
}

// Counts busy for the lifetime of one operation, whatever its outcome.
class BusyScope {
public:
    explicit BusyScope(PoolHeader* header) : header_(header) {
        counter(header_->busy).fetch_add(1);
    }
    ~BusyScope() { counter(header_->busy).fetch_sub(1); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    PoolHeader* header_;
};

// Commits [offset, offset + size) of the reservation and records it as a pool block.
bool addPoolBlock(MemoryPool* pool, std::uint32_t offset, std::uint32_t size) {
    Arena* arena = arenaOf(pool);
    if (arena->blockCount == kMaxPoolBlocks ||
        std::size_t(offset) + size > kReservation - kBookkeeping) {
        return false;
    }
    std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    std::size_t end = (kBookkeeping + offset + size + page - 1) / page * page;
    if (end > arena->committed) {
        char* from = baseOf(pool) - kBookkeeping + arena->committed;
        if (mprotect(from, end - arena->committed, PROT_READ | PROT_WRITE) != 0) {
            return false;
        }
        arena->committed = end;
    }
    arena->blocks[arena->blockCount].offset = offset;
    arena->blocks[arena->blockCount].size = size;
    ++arena->blockCount;
    return true;
}

// A sound block: of this pool, with its magic, and its requested size fitting its list.
bool soundBlock(MemoryPool* pool, const BlockHeader* block, ListId id) {
    if (block->pool != offsetOf(pool, block) || block->magic != kPoolBlockMagic) {
        return false;
    }
    return id == kUsed ? block->requested <= block->capacity : block->requested == block->capacity;
}

} // namespace

MemoryPool* Pool_Create(std::uint32_t size, std::uint32_t chunkSize) {
    if (size < kPoolHeaderSize + kPoolBlockHeaderSize || size > kReservation - kBookkeeping) {
        return nullptr;
    }
    void* reservation =
        mmap(nullptr, kReservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reservation == MAP_FAILED) {
        return nullptr;
    }
    if (mprotect(reservation, kBookkeeping, PROT_READ | PROT_WRITE) != 0) {
        munmap(reservation, kReservation);
        return nullptr;
    }
    auto* pool = reinterpret_cast<MemoryPool*>(static_cast<char*>(reservation) + kBookkeeping);
    Arena* arena = arenaOf(pool);
    *arena = Arena{};
    arena->committed = kBookkeeping;
    if (!addPoolBlock(pool, 0, size)) {
        munmap(reservation, kReservation);
        return nullptr;
    }
    PoolHeader* header = headerOf(pool);
    *header = PoolHeader{};
    header->overhead = kPoolHeaderSize;
    header->total = size;
    header->free = size - kPoolHeaderSize;
    header->chunk = chunkSize > kMinChunk ? chunkSize : kMinChunk;
    GlobalLock_Enter();
    carve(pool, kPoolHeaderSize, size - kPoolHeaderSize);
    GlobalLock_Leave();
    std::lock_guard<std::mutex> lock(gPoolsMutex);
    gPools.insert(pool);
    return pool;
}

OSStatus Pool_Extend(MemoryPool* pool, std::uint32_t size) {
    if (pool == nullptr || !livePool(pool)) {
        return kLibErrBadArgument;
    }
    PoolHeader* header = headerOf(pool);
    BusyScope busy(header);
    if (size < kPoolHeaderSize + kPoolBlockHeaderSize) {
        return kLibErrNoMemory;
    }
    GlobalLock_Enter();
    const Arena* arena = arenaOf(pool);
    const auto& last = arena->blocks[arena->blockCount - 1];
    std::uint32_t offset = (last.offset + last.size + 15) & ~15u;
    if (!addPoolBlock(pool, offset, size)) {
        GlobalLock_Leave();
        return kLibErrNoMemory;
    }
    auto* extension = reinterpret_cast<PoolHeader*>(baseOf(pool) + offset);
    *extension = PoolHeader{};
    extension->owner = offset;
    extension->total = size;
    PoolHeader* tail = header;
    while (tail->extension != 0) {
        tail = reinterpret_cast<PoolHeader*>(baseOf(pool) + tail->extension);
    }
    tail->extension = offset;
    counter(header->free).fetch_add(size - kPoolHeaderSize);
    counter(header->overhead).fetch_add(kPoolHeaderSize);
    counter(header->total).fetch_add(size);
    carve(pool, offset + kPoolHeaderSize, size - kPoolHeaderSize);
    coalesce(pool, kSmallFree);
    GlobalLock_Leave();
    return kLibNoErr;
}

void Pool_Dispose(MemoryPool* pool) {
    if (pool == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(gPoolsMutex);
        if (gPools.erase(pool) == 0) {
            return;
        }
    }
    munmap(baseOf(pool) - kBookkeeping, kReservation);
}

void* Pool_Alloc(MemoryPool* pool, std::uint32_t size) {
    if (pool == nullptr || size > 0x7FFFFF00u || !livePool(pool)) {
        return nullptr;
    }
    PoolHeader* header = headerOf(pool);
    BusyScope busy(header);
    GlobalLock_Enter();
    BlockHeader* block = search(pool, size);
    if (block == nullptr && size < header->free / 2) {
        coalesce(pool, kSmallFree);
        block = search(pool, size);
    }
    if (block == nullptr) {
        GlobalLock_Leave();
        return nullptr;
    }
    listRemove(pool, ListId(block->owner), offsetOf(pool, block));
    block->requested = size;
    std::uint32_t rounded = (size + 15) & ~15u;
    if (block->capacity - size > 63) {
        std::uint32_t rest = block->capacity - rounded;
        block->capacity = rounded;
        carve(pool, offsetOf(pool, block) + kPoolBlockHeaderSize + rounded, rest);
    }
    counter(header->free).fetch_sub(block->capacity);
    counter(header->inUse).fetch_add(block->capacity);
    listPut(pool, kUsed, block);
    GlobalLock_Leave();
    return reinterpret_cast<char*>(block) + kPoolBlockHeaderSize;
}

void* Pool_BlockOf(void* pointer) {
    if (pointer == nullptr) {
        return nullptr;
    }
    std::uint32_t magic = 0;
    std::memcpy(&magic, static_cast<char*>(pointer) - sizeof(magic), sizeof(magic));
    return magic == kPoolBlockMagic ? static_cast<char*>(pointer) - kPoolBlockHeaderSize : nullptr;
}

void Pool_Free(void* pointer) {
    auto* block = static_cast<BlockHeader*>(Pool_BlockOf(pointer));
    if (block == nullptr) {
        return;
    }
    auto* pool = reinterpret_cast<MemoryPool*>(reinterpret_cast<char*>(block) - block->pool);
    if (!livePool(pool)) {
        return;
    }
    PoolHeader* header = headerOf(pool);
    BusyScope busy(header);
    GlobalLock_Enter();
    if (block->owner != kUsed || !listRemove(pool, kUsed, offsetOf(pool, block))) {
        GlobalLock_Leave();
        return; // not allocated: a second free is ignored
    }
    block->requested = block->capacity;
    counter(header->inUse).fetch_sub(block->capacity);
    counter(header->free).fetch_add(block->capacity);
    while (mergeNext(pool, block)) {
    }
    listPut(pool, freeListFor(block->capacity), block);
    GlobalLock_Leave();
}

OSStatus Pool_Verify(MemoryPool* pool) {
    if (pool == nullptr || !livePool(pool)) {
        return kLibErrBadArgument;
    }
    PoolHeader* header = headerOf(pool);
    BusyScope busy(header);
    OSStatus result = kLibNoErr;
    std::uint64_t capacity[4] = {};
    std::uint64_t overhead = std::uint64_t(arenaOf(pool)->blockCount) * kPoolHeaderSize;
    GlobalLock_Enter();
    for (ListId id : {kSmallFree, kLargeFree, kUsed}) {
        while (BlockHeader* block = listGet(pool, id)) {
            if (!soundBlock(pool, block, id)) {
                result = kLibErrGeneral; // left out of every list
                continue;
            }
            capacity[id] += block->capacity;
            overhead += kPoolBlockHeaderSize;
            listPut(pool, kScratch, block);
        }
        while (BlockHeader* block = listGet(pool, kScratch)) {
            listPut(pool, id, block);
        }
    }
    if (counter(header->busy).load() == 1) {
        std::uint64_t freeSum = capacity[kSmallFree] + capacity[kLargeFree];
        bool totalsMatch =
            capacity[kUsed] == header->inUse && freeSum == header->free &&
            overhead == header->overhead &&
            std::uint64_t(header->inUse) + header->free + header->overhead == header->total;
        if (!totalsMatch) {
            result = kLibErrGeneral;
        }
    }
    GlobalLock_Leave();
    return result;
}

PoolTotals Pool_GetTotals(MemoryPool* pool) {
    PoolTotals totals{};
    if (pool == nullptr || !livePool(pool)) {
        return totals;
    }
    PoolHeader* header = headerOf(pool);
    GlobalLock_Enter();
    totals = PoolTotals{header->inUse,
                        header->free,
                        header->overhead,
                        header->total,
                        list(pool, kSmallFree).count,
                        list(pool, kLargeFree).count,
                        list(pool, kUsed).count};
    GlobalLock_Leave();
    return totals;
}
