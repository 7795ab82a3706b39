#pragma once
// The shared head of the network endpoints (resolver, datagram, stream), their events, the
// data blocks that travel between client-owned queues, the per-kind registries, the pools, the
// waits and the synchronous helpers, and the public entry points of the three kinds.
// Client calls belong to the main thread; callbacks may run on the transport's notifier thread
// at interrupt level and must only move blocks, set flags or note work for the main thread.

#include "Carbon/MacTypes.h"
#include "core/BlockQueue.h"
#include "core/Locks.h"
#include "net/NetAddress.h"
#include "net/NetStatus.h"

#include <cstdint>

constexpr UInt16 kNetKindResolver = 1;
constexpr UInt16 kNetKindDgram = 2;
constexpr UInt16 kNetKindStream = 3;

constexpr UInt16 kNetProtocolTCP = 0;
constexpr UInt16 kNetProtocolAppleTalk = 1;

constexpr UInt16 kNetStateClosed = 0;
constexpr UInt16 kNetStateConnecting = 3;
constexpr UInt16 kNetStateOpen = 4;

// Events.
constexpr UInt32 kNetEventCreated = 0;
constexpr UInt32 kNetEventClosed = 1;
constexpr UInt32 kNetEventIdle = 2;
constexpr UInt32 kNetEventDisposing = 3;
constexpr UInt32 kNetEventResult = 8;
constexpr UInt32 kNetEventRequestDone = 9;
constexpr UInt32 kNetEventSent = 10;
constexpr UInt32 kNetEventErrorReport = 11;
constexpr UInt32 kNetEventData = 12;
constexpr UInt32 kNetEventExpeditedData = 13;
constexpr UInt32 kNetEventBuffersNeeded = 14;
constexpr UInt32 kNetEventIncoming = 15;
constexpr UInt32 kNetEventConnected = 16;
constexpr UInt32 kNetEventRemoteRelease = 17;
constexpr UInt32 kNetEventDisconnected = 18;
constexpr UInt32 kNetEventProviderLost = 19;

// Control selectors.
constexpr UInt32 kNetControlResultLimit = 0x4000;
constexpr UInt32 kNetControlErrorReports = 0x6000;
constexpr UInt32 kNetControlBroadcastAddress = 0x6001;
constexpr UInt32 kNetControlTimeToLive = 0x16000;
constexpr UInt32 kNetControlNBPName = 0x22000;

struct NetEndpoint;
using NetNotifyProc = void (*)(NetEndpoint* endpoint, void* refcon, UInt32 event);
// The callback value that selects event bits: each event n sets bit n of the 32-bit word whose
// address is the refcon.
NetNotifyProc Net_EventBitsCallback();

// The head of every endpoint object.
struct NetEndpoint {
    NetEndpoint* next;
    UInt16 kind;
    UInt16 protocol;
    UInt16 state;
    NotifierLock lock;
    NetNotifyProc callback;
    void* refcon;
    std::uint32_t flags;
    BlockQueue* queue1; // datagram, stream: sent; resolver: free blocks for extra results
    BlockQueue* queue2; // datagram, stream: free (the pool); resolver: results
    BlockQueue* queue3; // datagram, stream: received data
    BlockQueue* queue4; // datagram, stream: received expedited data
};

// Blocks. The data bytes follow the header structure.
struct NetStreamBlock {
    BlockQueueElement link;
    UInt32 capacity;
    UInt32 length;
};
struct NetDgramBlock {
    BlockQueueElement link;
    NetAddress address;
    UInt32 capacity;
    UInt32 length;
};
constexpr UInt32 kNetNameBytes = 256;
struct NetResolverBlock {
    BlockQueueElement link;
    NetAddress address;
    char name[kNetNameBytes];
};
inline UInt8* NetBlock_Data(NetStreamBlock* block) {
    return reinterpret_cast<UInt8*>(block) + sizeof(NetStreamBlock);
}
inline UInt8* NetBlock_Data(NetDgramBlock* block) {
    return reinterpret_cast<UInt8*>(block) + sizeof(NetDgramBlock);
}

// Callbacks and head.
void Net_Notify(NetNotifyProc callback, void* refcon, NetEndpoint* endpoint, UInt32 event);
UInt16 Net_GetEndpointKind(const NetEndpoint* endpoint);
UInt16 Net_GetEndpointProtocol(const NetEndpoint* endpoint);
// The state; a framed stream whose delivery is stalled reads 4.
UInt16 Net_GetEndpointState(NetEndpoint* endpoint);
void Net_GetEndpointCallback(NetEndpoint* endpoint, NetNotifyProc* callback, void** refcon);
void Net_SetEndpointCallback(NetEndpoint* endpoint, NetNotifyProc callback,
                             NetNotifyProc* oldCallback, void* refcon, void** oldRefcon);
void Net_GetResolverQueues(NetEndpoint* endpoint, BlockQueue** results, BlockQueue** free);
void Net_GetDgramQueues(NetEndpoint* endpoint, BlockQueue** sent, BlockQueue** free,
                        BlockQueue** receive, BlockQueue** expedited);
void Net_GetStreamQueues(NetEndpoint* endpoint, BlockQueue** sent, BlockQueue** free,
                         BlockQueue** receive, BlockQueue** expedited);
void Net_Register(NetEndpoint* endpoint, UInt16 kind);
// Whether no endpoint of any kind exists: the network's idle pass has nothing to do.
bool Net_NoEndpoints();
void Net_Unregister(NetEndpoint* endpoint, UInt16 kind);
// Sends the event to the endpoint's client.
void Net_Tell(NetEndpoint* endpoint, UInt32 event);

// Pools. Kind 2 and 3 blocks carry size data bytes; kind 1 blocks are resolver blocks.
OSStatus NetPool_Fill(BlockQueue* queue, UInt16 kind, UInt32 count, UInt32 size);
void* NetPool_Get(BlockQueue* queue);
void NetPool_Free(BlockQueue* queue);
// Takes a block; when the pool is empty, tells the client (event 14) when *shortage was clear
// (setting it) and tries once more. Pass null to tell every time.
void* Net_TakeBlock(NetEndpoint* endpoint, BlockQueue* pool, std::uint32_t* flags, UInt32 bit);

// Waits: each pass idles the library once, then sleeps until network activity or a few
// milliseconds, so a wait never spins a core. Main thread.
void* Net_WaitForBlock(BlockQueue* queue, UInt32 seconds);
int Net_WaitForData(NetEndpoint* endpoint, UInt32 seconds);
// One pass of the waits (also used by the kinds' bounded close waits).
void Net_IdlePass();

void Net_IdleAll();
void Net_DisposeAll();

// Datagram endpoints.
NetEndpoint* NetDgram_Create(UInt16 protocol, void* refcon, NetNotifyProc callback,
                             BlockQueue* sent, BlockQueue* free, BlockQueue* receive,
                             BlockQueue* expedited);
OSStatus NetDgram_Open(NetEndpoint* endpoint, NetAddress* local);
OSStatus NetDgram_Send(NetEndpoint* endpoint, NetDgramBlock* block);
void NetDgram_Close(NetEndpoint* endpoint, bool wait);
void NetDgram_Idle(NetEndpoint* endpoint);
void NetDgram_Dispose(NetEndpoint* endpoint);
OSStatus NetDgram_Control(NetEndpoint* endpoint, void* value, UInt32 selector, UInt32 argument);
OSStatus NetDgram_GetLocalAddress(NetEndpoint* endpoint, NetAddress* out);
bool NetDgram_GetErrorAddress(NetEndpoint* endpoint, NetAddress* out);
bool NetDgram_GetPending(NetEndpoint* endpoint, UInt32* blocks, UInt32* bytes);
// The transport's result for the last datagram that failed to go out (0 when none), cleared by
// taking it: a failed send still returns its block through the sent queue with event 10.
OSStatus NetDgram_TakeSendError(NetEndpoint* endpoint);

// Resolvers.
NetEndpoint* NetNameSvc_Create(UInt16 protocol, void* refcon, NetNotifyProc callback,
                               BlockQueue* results, BlockQueue* free);
OSStatus NetNameSvc_Open(NetEndpoint* endpoint);
void NetNameSvc_Close(NetEndpoint* endpoint);
void NetNameSvc_Idle(NetEndpoint* endpoint);
void NetNameSvc_Dispose(NetEndpoint* endpoint);
OSStatus NetNameSvc_ResolveName(NetEndpoint* endpoint, NetResolverBlock* block);
OSStatus NetNameSvc_ResolveAddress(NetEndpoint* endpoint, NetResolverBlock* block);
OSStatus NetNameSvc_Control(NetEndpoint* endpoint, void* ignored, UInt32 selector, UInt32 value);
bool NetNameSvc_GetPending(NetEndpoint* endpoint, UInt32* count);

// Stream endpoints.
NetEndpoint* NetStream_Create(UInt16 protocol, void* refcon, NetNotifyProc callback,
                              BlockQueue* sent, BlockQueue* free, BlockQueue* receive,
                              BlockQueue* expedited);
OSStatus NetStream_Listen(NetEndpoint* endpoint, NetAddress* local);
OSStatus NetStream_Accept(NetEndpoint* listener, NetEndpoint* acceptor);
OSStatus NetStream_Connect(NetEndpoint* endpoint, NetAddress* local, const NetAddress* remote,
                           UInt32 waitMilliseconds);
OSStatus NetStream_Send(NetEndpoint* endpoint, NetStreamBlock* block);
OSStatus NetStream_Release(NetEndpoint* endpoint);
void NetStream_Close(NetEndpoint* endpoint, bool orderly);
void NetStream_Idle(NetEndpoint* endpoint);
void NetStream_Dispose(NetEndpoint* endpoint);
OSStatus NetStream_Control(NetEndpoint* endpoint, void* value, UInt32 selector, UInt32 argument);
OSStatus NetStream_GetAddresses(NetEndpoint* endpoint, NetAddress* local, NetAddress* remote);
bool NetStream_GetPending(NetEndpoint* endpoint, UInt32* blocks, UInt32* bytes, UInt32* incoming);

// Handles and lookups.
OSStatus Net_SendHandle(NetEndpoint* endpoint, const NetAddress* destination, Handle data);
Handle Net_ReceiveHandle(NetEndpoint* endpoint, NetAddress* source);
// Names longer than 255 characters are refused with -7001. Waits at most 10 s.
OSStatus Net_ResolveName(UInt16 protocol, const char* name, NetAddress* out);
OSStatus Net_ResolveAddress(const NetAddress* address, char* nameOut);
