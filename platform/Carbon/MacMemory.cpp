#include "Carbon/MacMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Larger requests fail as they would have in a 32-bit address space.
constexpr Size kLargestBlock = 0x40000000;
constexpr std::uint32_t kPtrMagic = 0x50745221; // "PtR!"

thread_local OSErr tMemError = 0;
std::atomic<int> gFailCountdown{-1};
std::atomic<std::uint32_t> gMoreMastersCalls{0};

// Header in front of every pointer block, keeping the data 16-byte aligned.
struct alignas(16) PtrHeader {
    std::uint32_t magic;
    Size size;
};

// A handle is the address of `master`, the first member, which never moves.
struct HandleRecord {
    char* master;
    Size size;
    Size capacity;
    SInt8 state;
};

bool allocationAllowed(Size size) {
    if (size < 0 || size > kLargestBlock) {
        return false;
    }
    int countdown = gFailCountdown.load();
    while (countdown >= 0) {
        if (gFailCountdown.compare_exchange_weak(countdown, countdown == 0 ? -1 : countdown - 1)) {
            return countdown != 0;
        }
    }
    return true;
}

char* allocateData(Size size, bool clear) {
    if (!allocationAllowed(size)) {
        return nullptr;
    }
    // Never a null block for size 0, so that *h is always a valid address.
    void* data = clear ? std::calloc(1, size_t(size) + 1) : std::malloc(size_t(size) + 1);
    return static_cast<char*>(data);
}

// The record of a handle, setting MemError: nilHandleErr (and null) for none.
HandleRecord* recordOf(Handle h) {
    tMemError = h == nullptr ? nilHandleErr : noErr;
    return reinterpret_cast<HandleRecord*>(h);
}

PtrHeader* headerOf(Ptr p) {
    return reinterpret_cast<PtrHeader*>(p) - 1;
}

Handle makeHandle(Size size, bool clear) {
    char* data = allocateData(size, clear);
    if (data == nullptr) {
        tMemError = memFullErr;
        return nullptr;
    }
    auto* record = new (std::nothrow) HandleRecord{data, size, size, 0};
    if (record == nullptr) {
        std::free(data);
        tMemError = memFullErr;
        return nullptr;
    }
    tMemError = noErr;
    return &record->master;
}

Ptr makePtr(Size size, bool clear) {
    if (!allocationAllowed(size)) {
        tMemError = memFullErr;
        return nullptr;
    }
    size_t bytes = sizeof(PtrHeader) + size_t(size);
    void* block = clear ? std::calloc(1, bytes) : std::malloc(bytes);
    if (block == nullptr) {
        tMemError = memFullErr;
        return nullptr;
    }
    auto* header = static_cast<PtrHeader*>(block);
    header->magic = kPtrMagic;
    header->size = size;
    tMemError = noErr;
    return reinterpret_cast<Ptr>(header + 1);
}

} // namespace

OSErr MemError() {
    return tMemError;
}

Ptr NewPtr(Size byteCount) {
    return makePtr(byteCount, false);
}

Ptr NewPtrClear(Size byteCount) {
    return makePtr(byteCount, true);
}

void DisposePtr(Ptr p) {
    if (p == nullptr) {
        tMemError = noErr;
        return;
    }
    PtrHeader* header = headerOf(p);
    header->magic = 0;
    std::free(header);
    tMemError = noErr;
}

Size GetPtrSize(Ptr p) {
    if (p == nullptr) {
        tMemError = nilHandleErr;
        return 0;
    }
    tMemError = noErr;
    return headerOf(p)->size;
}

Handle NewHandle(Size byteCount) {
    return makeHandle(byteCount, false);
}

Handle NewHandleClear(Size byteCount) {
    return makeHandle(byteCount, true);
}

Handle TempNewHandle(Size byteCount, OSErr* resultCode) {
    Handle h = makeHandle(byteCount, false);
    if (resultCode != nullptr) {
        *resultCode = tMemError;
    }
    return h;
}

void DisposeHandle(Handle h) {
    if (HandleRecord* record = recordOf(h)) {
        std::free(record->master);
        delete record;
    }
}

Size GetHandleSize(Handle h) {
    HandleRecord* record = recordOf(h);
    return record != nullptr ? record->size : 0;
}

void SetHandleSize(Handle h, Size newSize) {
    HandleRecord* record = recordOf(h);
    if (record == nullptr) {
        return;
    }
    if (newSize < 0) {
        tMemError = memFullErr;
        return;
    }
    if (record->state & kHandleLockedMask) {
        // A locked block cannot move: it may only change within its own storage.
        if (newSize > record->capacity) {
            tMemError = memFullErr;
        } else {
            record->size = newSize;
        }
        return;
    }
    if (newSize == record->size) {
        return;
    }
    char* data = allocateData(newSize, false);
    if (data == nullptr) {
        tMemError = memFullErr;
        return;
    }
    std::memcpy(data, record->master, size_t(newSize < record->size ? newSize : record->size));
    std::free(record->master);
    record->master = data;
    record->size = newSize;
    record->capacity = newSize;
}

SInt8 HGetState(Handle h) {
    HandleRecord* record = recordOf(h);
    return record != nullptr ? record->state : 0;
}

void HSetState(Handle h, SInt8 flags) {
    if (HandleRecord* record = recordOf(h)) {
        record->state = flags;
    }
}

void HLock(Handle h) {
    HSetState(h, SInt8(HGetState(h) | kHandleLockedMask));
}

void HUnlock(Handle h) {
    HSetState(h, SInt8(HGetState(h) & ~kHandleLockedMask));
}

void MoreMasters() {
    gMoreMastersCalls.fetch_add(1);
    tMemError = noErr;
}

void BlockMove(const void* srcPtr, void* destPtr, Size byteCount) {
    if (byteCount > 0) {
        std::memmove(destPtr, srcPtr, size_t(byteCount));
    }
}

void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount) {
    BlockMove(srcPtr, destPtr, byteCount);
}

namespace Carbon::MemoryTesting {

void FailAllocationAfter(int count) {
    gFailCountdown.store(count < 0 ? -1 : count);
}

std::uint32_t MoreMastersCalls() {
    return gMoreMastersCalls.load();
}

} // namespace Carbon::MemoryTesting
