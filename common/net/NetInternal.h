#pragma once
// Helpers shared by the endpoint kinds: the notifier brackets and dispatch, the receive steps,
// idling, binding, options and the bounded waits. Internal to the network library.

#include "OpenTransport/OpenTransportProviders.h"
#include "core/Memory.h"
#include "core/Time.h"
#include "net/NetEndpoint.h"

#include <atomic>

namespace NetInternal {

// How long a close waits for unsent blocks, a notifier or an unbind before it goes on.
constexpr UInt32 kCloseWaitMilliseconds = 10000;
// A pass waits at most kPassMilliseconds for network activity.
constexpr UInt32 kPassMilliseconds = 5;
constexpr UInt32 kMaxWaitPasses = kCloseWaitMilliseconds / kPassMilliseconds;

// Flag bits of the head that the kinds share (the resolver only the shortage bit); the others
// are each kind's.
constexpr UInt32 kBound = 0;
constexpr UInt32 kDataWaiting = 2;    // data may be waiting in the provider
constexpr UInt32 kShortage = 4;       // a free block was missing (event 14 sent)
constexpr UInt32 kSendRunning = 7;    // a send pass is running
constexpr UInt32 kSendDeferred = 8;   // the transport ran out of memory: idle sends again
constexpr UInt32 kFlowControlled = 9; // the transport takes nothing until it says it may resume

// The client's bracket on an endpoint: keeps its notifier out while the client works.
class ClientBracket {
public:
    explicit ClientBracket(NetEndpoint* endpoint);
    ~ClientBracket();
    ClientBracket(const ClientBracket&) = delete;
    ClientBracket& operator=(const ClientBracket&) = delete;

private:
    NotifierLock* mLock;
};

// The notifier's own bracket: the provider's notifier exclusion and interrupt level.
class NotifierScope {
public:
    explicit NotifierScope(ProviderRef provider);
    ~NotifierScope();
    NotifierScope(const NotifierScope&) = delete;
    NotifierScope& operator=(const NotifierScope&) = delete;

private:
    ProviderRef mProvider;
    bool mEntered;
};

// Marks a flag bit for the duration of a notifier (left set when it was set before).
class FlagScope {
public:
    FlagScope(std::uint32_t* flags, UInt32 bit);
    ~FlagScope();

private:
    std::uint32_t* mFlags;
    UInt32 mBit;
    bool mWasSet;
};

// Fills a new endpoint's head (the object is zeroed already).
void InitHead(NetEndpoint* head, UInt16 kind, UInt16 protocol, void* refcon, NetNotifyProc callback,
              BlockQueue* queue1, BlockQueue* queue2, BlockQueue* queue3, BlockQueue* queue4);
// Registers a new endpoint and tells its client it exists, closed.
void Announce(NetEndpoint* head);

// A new endpoint record of type T (its NetEndpoint `head` first, a SendQueue `send` among its
// fields), zeroed, with the head filled and the send queue made; null without memory. Not
// announced yet.
template <typename T>
T* NewEndpoint(UInt16 kind, UInt16 protocol, void* refcon, NetNotifyProc callback,
               BlockQueue* queue1, BlockQueue* queue2, BlockQueue* queue3, BlockQueue* queue4) {
    auto* endpoint = reinterpret_cast<T*>(Ptr_NewClear(sizeof(T)));
    if (endpoint == nullptr) {
        return nullptr;
    }
    InitHead(&endpoint->head, kind, protocol, refcon, callback, queue1, queue2, queue3, queue4);
    endpoint->send.Init();
    return endpoint;
}

// One notifier event. The running bit marks it for its duration, so that a close can wait for
// it; outside() deals with the events that run outside the bracket and answers true when it has
// (an ignored event included); any other goes to inside(), within the provider's notifier
// exclusion and at interrupt level. Called on the notifier thread.
template <typename Provider, typename Outside, typename Inside>
void RunNotifier(std::uint32_t* flags, UInt32 runningBit, const Provider* provider, Outside outside,
                 Inside inside) {
    FlagScope running(flags, runningBit);
    if (outside()) {
        return;
    }
    NotifierScope scope(*provider);
    inside();
}

// Takes a free block for a receive: event 14 once per shortage. Null when the pool stays empty;
// the shortage bit then stays set, so that idle resumes the receive once the pool has blocks.
void* TakeReceiveBlock(NetEndpoint* head);
// After a read into a block: clears the data-waiting bit when the transport had no data or has
// none left.
void NoteDataLeft(NetEndpoint* head, EndpointRef provider, OTResult result);
// Puts a received block into the receive queue with event 12, or into the expedited receive
// queue with event 13 when the transport's flags say expedited.
void DeliverReceived(NetEndpoint* head, void* block, OTFlags flags);

// The idle step the datagram and stream kinds share: event 2 unless closed; then, with a
// provider, the receive pass after a shortage once the pool has blocks again, and a deferred
// send pass, each inside the client's bracket.
// The endpoint's state as the main thread reads it while a notifier may move it on.
inline UInt16 EndpointState(NetEndpoint* head) {
    return std::atomic_ref<UInt16>(head->state).load(std::memory_order_acquire);
}

template <typename Receive, typename Send>
void IdleDataEndpoint(NetEndpoint* head, bool hasProvider, Receive receive, Send send) {
    if (EndpointState(head) != kNetStateClosed) {
        Net_Tell(head, kNetEventIdle);
    }
    if (!hasProvider) {
        return;
    }
    if (!BlockQueue_IsEmpty(head->queue2) && Atomic_ClearBit(&head->flags, kShortage)) {
        ClientBracket bracket(head);
        receive();
    }
    if (Atomic_ClearBit(&head->flags, kSendDeferred)) {
        ClientBracket bracket(head);
        send();
    }
}

// Opens the endpoint's provider of the named configuration ("udp", "tcp") into *provider and
// makes the endpoint's notifier lock for it. Only TCP/IP has configurations: for another
// protocol, as for a configuration that cannot be made, kLibErrNoMemory and *provider is left
// alone; kNetErrNoProvider when the provider cannot be opened (*provider is then null); else
// the lock's status.
OSStatus OpenProvider(NetEndpoint* head, const char* configuration, EndpointRef* provider);
// Installs the notifier with its context, then makes the provider asynchronous with idle
// events, stopping at the first failure: kNetErrTransport.
OSStatus AttachNotifier(EndpointRef provider, OTNotifyProcPtr notifier, void* context);
// Binds the provider: no caller address, or one of port 0 and host 0, is asked as no address
// (any local port). The bound address goes into local. kNetErrBind on failure.
OSStatus BindProvider(EndpointRef provider, const NetAddress* wanted, UInt32 queueLength,
                      NetAddress* local);
// Lets the bound address be bound again at once (IP_REUSEADDR); kNetErrTransport on failure.
OSStatus AllowAddressReuse(EndpointRef provider);
// One option with T_NEGOTIATE (value) or T_CURRENT (*current receives it); transport result.
OSStatus SetOption(EndpointRef provider, UInt32 level, UInt32 name, UInt32 size, UInt32 value);
OSStatus GetOption(EndpointRef provider, UInt32 level, UInt32 name, UInt32 size, UInt32* current);
// Removes the notifier, goes synchronous and closes the provider unless the mode switch
// answers kOTOutStateErr.
void DropProvider(EndpointRef provider);
// Idles until done() holds or the close wait has passed (by the clock, or by the number of
// passes when the clock stands still, as a test clock does).
template <typename Done> void WaitBounded(Done done) {
    std::uint64_t start = Clock_Milliseconds();
    for (UInt32 pass = 0;
         !done() && pass < kMaxWaitPasses && Clock_Milliseconds() - start < kCloseWaitMilliseconds;
         ++pass) {
        Net_IdlePass();
    }
}

} // namespace NetInternal
