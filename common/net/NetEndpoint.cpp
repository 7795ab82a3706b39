#include "net/NetEndpoint.h"

#include "OpenTransport/NotifierThread.h"
#include "core/Memory.h"
#include "core/Runtime.h"
#include "core/Time.h"
#include "net/FramedStream.h"
#include "net/NetInternal.h"

#include <cstdint>

namespace {

NetEndpoint* gRegistry[4] = {};

NetEndpoint** ListOf(UInt16 kind) {
    return kind >= 1 && kind <= 3 ? &gRegistry[kind] : nullptr;
}

// Pushes the block back at the head of the queue, ahead of the blocks there, in their order.
void PutBackAtHead(BlockQueue* queue, void* block) {
    GlobalLock_Enter();
    BlockQueue rest;
    BlockQueue_Init(&rest);
    BlockQueue_MoveAll(&rest, queue);
    BlockQueue_Put(queue, block);
    BlockQueue_MoveAll(queue, &rest);
    GlobalLock_Leave();
}

bool HasData(NetEndpoint* endpoint) {
    if (endpoint->kind == kNetKindResolver) {
        return !BlockQueue_IsEmpty(endpoint->queue2);
    }
    return !BlockQueue_IsEmpty(endpoint->queue3) || !BlockQueue_IsEmpty(endpoint->queue4);
}

template <typename Done> bool WaitSeconds(UInt32 seconds, Done done) {
    std::uint64_t deadline = Clock_Milliseconds() + 1000ull * seconds;
    while (!done()) {
        if (Clock_Milliseconds() > deadline) {
            return false;
        }
        Net_IdlePass();
    }
    return true;
}

} // namespace

NetNotifyProc Net_EventBitsCallback() {
    return reinterpret_cast<NetNotifyProc>(static_cast<std::intptr_t>(-1));
}

void Net_Notify(NetNotifyProc callback, void* refcon, NetEndpoint* endpoint, UInt32 event) {
    if (callback == nullptr) {
        return;
    }
    if (callback == Net_EventBitsCallback()) {
        if (refcon != nullptr && event < 32) {
            Atomic_SetBit(static_cast<std::uint32_t*>(refcon), event);
        }
        return;
    }
    callback(endpoint, refcon, event);
}

void Net_Tell(NetEndpoint* endpoint, UInt32 event) {
    NetNotifyProc callback = nullptr;
    void* refcon = nullptr;
    Net_GetEndpointCallback(endpoint, &callback, &refcon);
    Net_Notify(callback, refcon, endpoint, event);
}

UInt16 Net_GetEndpointKind(const NetEndpoint* endpoint) {
    return endpoint->kind;
}
UInt16 Net_GetEndpointProtocol(const NetEndpoint* endpoint) {
    return endpoint->protocol;
}

UInt16 Net_GetEndpointState(NetEndpoint* endpoint) {
    return FramedStream_AdjustState(endpoint, NetInternal::EndpointState(endpoint));
}

void Net_GetEndpointCallback(NetEndpoint* endpoint, NetNotifyProc* callback, void** refcon) {
    GlobalLock_Enter();
    if (callback != nullptr) {
        *callback = endpoint->callback;
    }
    if (refcon != nullptr) {
        *refcon = endpoint->refcon;
    }
    GlobalLock_Leave();
}

void Net_SetEndpointCallback(NetEndpoint* endpoint, NetNotifyProc callback,
                             NetNotifyProc* oldCallback, void* refcon, void** oldRefcon) {
    GlobalLock_Enter();
    if (oldCallback != nullptr) {
        *oldCallback = endpoint->callback;
    }
    if (oldRefcon != nullptr) {
        *oldRefcon = endpoint->refcon;
    }
    endpoint->callback = callback;
    endpoint->refcon = refcon;
    GlobalLock_Leave();
}

void Net_GetResolverQueues(NetEndpoint* endpoint, BlockQueue** results, BlockQueue** free) {
    if (results != nullptr) {
        *results = endpoint->queue2;
    }
    if (free != nullptr) {
        *free = endpoint->queue1;
    }
}

void Net_GetDgramQueues(NetEndpoint* endpoint, BlockQueue** sent, BlockQueue** free,
                        BlockQueue** receive, BlockQueue** expedited) {
    if (sent != nullptr) {
        *sent = endpoint->queue1;
    }
    if (free != nullptr) {
        *free = endpoint->queue2;
    }
    if (receive != nullptr) {
        *receive = endpoint->queue3;
    }
    if (expedited != nullptr) {
        *expedited = endpoint->queue4;
    }
}

void Net_GetStreamQueues(NetEndpoint* endpoint, BlockQueue** sent, BlockQueue** free,
                         BlockQueue** receive, BlockQueue** expedited) {
    Net_GetDgramQueues(endpoint, sent, free, receive, expedited);
}

void Net_Register(NetEndpoint* endpoint, UInt16 kind) {
    NetEndpoint** list = ListOf(kind);
    if (list == nullptr) {
        return;
    }
    GlobalLock_Enter();
    endpoint->next = *list;
    *list = endpoint;
    GlobalLock_Leave();
    // The endpoint is idled from now on (it may be the first since the idle timer was held).
    Library_WakeIdle();
}

bool Net_NoEndpoints() {
    bool none = true;
    GlobalLock_Enter(); // as the lists are changed
    for (UInt16 kind : {kNetKindResolver, kNetKindDgram, kNetKindStream}) {
        none = none && *ListOf(kind) == nullptr;
    }
    GlobalLock_Leave();
    return none;
}

void Net_Unregister(NetEndpoint* endpoint, UInt16 kind) {
    NetEndpoint** list = ListOf(kind);
    if (list == nullptr) {
        return;
    }
    GlobalLock_Enter();
    for (NetEndpoint** link = list; *link != nullptr; link = &(*link)->next) {
        if (*link == endpoint) {
            *link = endpoint->next;
            endpoint->next = nullptr;
            break;
        }
    }
    GlobalLock_Leave();
}

OSStatus NetPool_Fill(BlockQueue* queue, UInt16 kind, UInt32 count, UInt32 size) {
    std::uint64_t bytes = 0;
    switch (kind) {
    case kNetKindResolver:
        bytes = size > sizeof(NetResolverBlock) ? size : sizeof(NetResolverBlock);
        break;
    case kNetKindDgram:
        bytes = std::uint64_t(sizeof(NetDgramBlock)) + size;
        break;
    case kNetKindStream:
        bytes = std::uint64_t(sizeof(NetStreamBlock)) + size;
        break;
    default:
        return kLibNoErr;
    }
    if (bytes > 0x7FFFFFFFu) {
        return kLibErrNoMemory;
    }
    for (UInt32 i = 0; i < count; ++i) {
        Ptr block = Ptr_NewClear(std::int32_t(bytes));
        if (block == nullptr) {
            return kLibErrNoMemory;
        }
        if (kind == kNetKindDgram) {
            reinterpret_cast<NetDgramBlock*>(block)->capacity = size;
        } else if (kind == kNetKindStream) {
            reinterpret_cast<NetStreamBlock*>(block)->capacity = size;
        }
        BlockQueue_Put(queue, block);
    }
    return kLibNoErr;
}

void* NetPool_Get(BlockQueue* queue) {
    return BlockQueue_Get(queue);
}
void NetPool_Free(BlockQueue* queue) {
    BlockQueue_FreePool(queue);
}

void* Net_TakeBlock(NetEndpoint* endpoint, BlockQueue* pool, std::uint32_t* flags, UInt32 bit) {
    void* block = BlockQueue_Get(pool);
    if (block != nullptr) {
        return block;
    }
    if (flags == nullptr || !Atomic_SetBit(flags, bit)) {
        Net_Tell(endpoint, kNetEventBuffersNeeded);
    }
    return BlockQueue_Get(pool);
}

void Net_IdlePass() {
    Library_Idle();
    OTInternal::WaitForActivity(NetInternal::kPassMilliseconds);
}

void* Net_WaitForBlock(BlockQueue* queue, UInt32 seconds) {
    void* block = BlockQueue_Get(queue);
    WaitSeconds(seconds, [&] {
        if (block == nullptr) {
            block = BlockQueue_Get(queue);
        }
        return block != nullptr;
    });
    return block;
}

int Net_WaitForData(NetEndpoint* endpoint, UInt32 seconds) {
    auto ready = [&] {
        UInt16 state = Net_GetEndpointState(endpoint);
        return HasData(endpoint) || (state != 1 && state != 4 && state != 5);
    };
    return WaitSeconds(seconds, ready) ? 1 : 0;
}

namespace {

void IdleKind(UInt16 kind, void (*idle)(NetEndpoint*)) {
    // The walk keeps the link it came through: an endpoint that unregisters itself during its
    // idle is replaced there by its successor, which is idled next.
    NetEndpoint** link = ListOf(kind);
    while (*link != nullptr) {
        NetEndpoint* current = *link;
        idle(current);
        if (*link == current) {
            link = &current->next;
        }
    }
}

} // namespace

void Net_IdleAll() {
    IdleKind(kNetKindResolver, NetNameSvc_Idle);
    IdleKind(kNetKindDgram, NetDgram_Idle);
    IdleKind(kNetKindStream, NetStream_Idle);
}

void Net_DisposeAll() {
    while (NetEndpoint* resolver = *ListOf(kNetKindResolver)) {
        NetNameSvc_Close(resolver);
        NetNameSvc_Dispose(resolver);
    }
    while (NetEndpoint* dgram = *ListOf(kNetKindDgram)) {
        NetDgram_Close(dgram, false);
        NetDgram_Dispose(dgram);
    }
    while (NetEndpoint* stream = *ListOf(kNetKindStream)) {
        NetStream_Close(stream, false);
        NetStream_Dispose(stream);
    }
}

OSStatus Net_SendHandle(NetEndpoint* endpoint, const NetAddress* destination, Handle data) {
    if (endpoint == nullptr || data == nullptr) {
        return kLibErrBadArgument;
    }
    UInt32 size = UInt32(Handle_GetSize(data));
    if (endpoint->kind == kNetKindDgram) {
        auto* block =
            static_cast<NetDgramBlock*>(Net_TakeBlock(endpoint, endpoint->queue2, nullptr, 0));
        if (block == nullptr) {
            return kLibErrNoMemory;
        }
        // A datagram larger than a block would arrive cut and unusable: it is refused whole.
        if (size > block->capacity) {
            BlockQueue_Put(endpoint->queue2, block);
            return kLibErrBadArgument;
        }
        block->length = size;
        Mem_Copy(NetBlock_Data(block), *data, size);
        NetAddress_Copy(&block->address, destination);
        OSStatus status = NetDgram_Send(endpoint, block);
        if (status != kLibNoErr) {
            BlockQueue_Put(endpoint->queue2, block);
        }
        return status;
    }
    if (endpoint->kind != kNetKindStream) {
        return kLibErrBadArgument;
    }
    if (size == 0) {
        return kLibNoErr;
    }
    BlockQueue taken;
    BlockQueue_Init(&taken);
    std::uint64_t room = 0;
    while (room < size) {
        auto* block =
            static_cast<NetStreamBlock*>(Net_TakeBlock(endpoint, endpoint->queue2, nullptr, 0));
        if (block == nullptr || block->capacity == 0) {
            if (block != nullptr) {
                BlockQueue_Put(&taken, block);
            }
            BlockQueue_MoveAll(endpoint->queue2, &taken);
            return kLibErrNoMemory;
        }
        room += block->capacity;
        BlockQueue_Put(&taken, block);
    }
    UInt32 offset = 0;
    OSStatus status = kLibNoErr;
    while (auto* block = static_cast<NetStreamBlock*>(BlockQueue_Get(&taken))) {
        if (status != kLibNoErr || offset == size) {
            BlockQueue_Put(endpoint->queue2, block);
            continue;
        }
        UInt32 piece = size - offset < block->capacity ? size - offset : block->capacity;
        Mem_Copy(NetBlock_Data(block), *data + offset, piece);
        block->length = piece;
        status = NetStream_Send(endpoint, block);
        if (status != kLibNoErr) {
            BlockQueue_Put(endpoint->queue2, block);
        } else {
            offset += piece;
        }
    }
    return status;
}

Handle Net_ReceiveHandle(NetEndpoint* endpoint, NetAddress* source) {
    if (source != nullptr) {
        NetAddress_Clear(source);
    }
    if (endpoint == nullptr ||
        (endpoint->kind != kNetKindDgram && endpoint->kind != kNetKindStream)) {
        return nullptr;
    }
    BlockQueue* from = endpoint->queue4;
    void* block = BlockQueue_Get(from);
    if (block == nullptr) {
        from = endpoint->queue3;
        block = BlockQueue_Get(from);
    }
    if (block == nullptr) {
        return nullptr;
    }
    Handle h = nullptr;
    if (endpoint->kind == kNetKindDgram) {
        auto* dgram = static_cast<NetDgramBlock*>(block);
        UInt32 length = dgram->length <= dgram->capacity ? dgram->length : dgram->capacity;
        h = Handle_FromData(NetBlock_Data(dgram), std::int32_t(length));
        if (h != nullptr && source != nullptr) {
            NetAddress_Copy(source, &dgram->address);
        }
    } else {
        auto* stream = static_cast<NetStreamBlock*>(block);
        UInt32 length = stream->length <= stream->capacity ? stream->length : stream->capacity;
        h = Handle_FromData(NetBlock_Data(stream), std::int32_t(length));
    }
    if (h == nullptr) {
        PutBackAtHead(from, block);
        return nullptr;
    }
    BlockQueue_Put(endpoint->queue2, block);
    return h;
}

namespace {

constexpr UInt32 kResolveSeconds = 10;

// One request on a temporary resolver, waiting at most 10 s for its block to come back.
OSStatus ResolveOnce(UInt16 protocol, NetResolverBlock* request, bool byName,
                     NetResolverBlock* answer) {
    BlockQueue results;
    BlockQueue free;
    BlockQueue_Init(&results);
    BlockQueue_Init(&free);
    NetEndpoint* resolver = NetNameSvc_Create(protocol, nullptr, nullptr, &results, &free);
    if (resolver == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = NetNameSvc_Open(resolver);
    if (status == kLibNoErr) {
        status = byName ? NetNameSvc_ResolveName(resolver, request)
                        : NetNameSvc_ResolveAddress(resolver, request);
    }
    if (status == kLibNoErr) {
        if (auto* back =
                static_cast<NetResolverBlock*>(Net_WaitForBlock(&results, kResolveSeconds))) {
            *answer = *back;
        }
    }
    NetNameSvc_Close(resolver);
    NetNameSvc_Dispose(resolver);
    // The request block is the caller's; extra results (none with the default limit) are freed.
    while (void* extra = BlockQueue_Get(&results)) {
        if (extra != request) {
            Ptr_Dispose(extra);
        }
    }
    BlockQueue_Dispose(&results);
    BlockQueue_Dispose(&free);
    return status;
}

} // namespace

OSStatus Net_ResolveName(UInt16 protocol, const char* name, NetAddress* out) {
    NetAddress_Clear(out);
    if (name == nullptr) {
        return kLibErrBadArgument;
    }
    // A name that does not fit the request's field is refused rather than cut to another name.
    UInt32 length = 0;
    while (name[length] != '\0' && length < kNetNameBytes) {
        ++length;
    }
    if (length >= kNetNameBytes) {
        return kLibErrBadArgument;
    }
    NetResolverBlock request{};
    Mem_Copy(request.name, name, length);
    NetResolverBlock answer{};
    OSStatus status = ResolveOnce(protocol, &request, true, &answer);
    if (status != kLibNoErr) {
        return status;
    }
    NetAddress_Copy(out, &answer.address);
    return NetAddress_IsEmpty(out) ? kNetErrNoAddress : kLibNoErr;
}

OSStatus Net_ResolveAddress(const NetAddress* address, char* nameOut) {
    nameOut[0] = '\0';
    NetResolverBlock request{};
    NetAddress_Copy(&request.address, address);
    NetResolverBlock answer{};
    UInt16 protocol = NetAddress_IsAppleTalk(address) ? kNetProtocolAppleTalk : kNetProtocolTCP;
    OSStatus status = ResolveOnce(protocol, &request, false, &answer);
    if (status != kLibNoErr) {
        return status;
    }
    answer.name[kNetNameBytes - 1] = '\0';
    for (UInt32 i = 0; i < kNetNameBytes; ++i) {
        nameOut[i] = answer.name[i];
        if (answer.name[i] == '\0') {
            break;
        }
    }
    return nameOut[0] == '\0' ? kNetErrNoAddress : kLibNoErr;
}
