// Stream endpoints: one TCP connection each, made by connecting or by listening and accepting.
// ADSP over AppleTalk is absent on this system and refused when the provider is made.
#include "core/BlockQueue.h"
#include "core/Memory.h"
#include "core/Runtime.h"
#include "core/Time.h"
#include "net/Net.h"
#include "net/NetEndpoint.h"
#include "net/NetInternal.h"
#include "net/NetSendQueue.h"

#include <atomic>

using namespace NetInternal;

namespace {

// Flag bits of this kind, besides those it shares with datagram endpoints.
constexpr UInt32 kListener = 16;
constexpr UInt32 kDisposing = 17;
constexpr UInt32 kNotifierRunning = 19;

constexpr UInt16 kIdle = 0;
constexpr UInt16 kListening = 1;
constexpr UInt16 kIncoming = 2;
constexpr UInt16 kConnecting = 3;
constexpr UInt16 kConnected = 4;
constexpr UInt16 kReleasing = 5;
constexpr UInt16 kPeerReleased = 6;
constexpr UInt16 kClosing = 7;
constexpr UInt16 kDisconnected = 8;

constexpr UInt32 kConnectPollMilliseconds = 10;
constexpr int kCloseRounds = 3;

struct OTStream {
    NetEndpoint head;
    NetAddress local;
    NetAddress remote;
    EndpointRef provider;
    OTSequence sequence;
    InetAddress protAddress;
    SendQueue<NetStreamBlock> send;
};

OTStream* AsStream(NetEndpoint* endpoint) {
    return reinterpret_cast<OTStream*>(endpoint);
}
std::uint32_t* Flags(OTStream* s) {
    return &s->head.flags;
}

void Notifier(void* context, OTEventCode code, OTResult result, void* cookie);

// The notifier thread moves the state on while the idle pass on the main thread reads it
// (EndpointState): both sides go through the atomic.
void SetState(OTStream* s, UInt16 state, UInt32 event = 0xFFFFFFFF) {
    std::atomic_ref<UInt16>(s->head.state).store(state, std::memory_order_release);
    if (event != 0xFFFFFFFF) {
        Net_Tell(&s->head, event);
    }
}

OSStatus Reattach(OTStream* s) {
    return AttachNotifier(s->provider, Notifier, s);
}

OSStatus MakeProvider(OTStream* s) {
    Atomic_ClearBit(Flags(s), kListener);
    Atomic_ClearBit(Flags(s), kBound);
    OSStatus status = OpenProvider(&s->head, "tcp", &s->provider);
    return status != kLibNoErr ? status : Reattach(s);
}

void ReleaseProvider(OTStream* s) {
    if (s->provider != nullptr) {
        OTRemoveNotifier(s->provider);
        OTSetSynchronous(s->provider);
        OTCloseProvider(s->provider);
        WaitBounded([&] { return !Atomic_TestBit(Flags(s), kNotifierRunning); });
        NotifierLock_Dispose(&s->head.lock);
        s->head.state = kIdle;
    }
    s->provider = nullptr;
}

void ProviderLost(OTStream* s) {
    if (s->head.state != kIdle) {
        SetState(s, kIdle, kNetEventProviderLost);
    }
    ReleaseProvider(s);
}

void HandleLook(OTStream* s) {
    if (s->provider == nullptr) {
        return;
    }
    OTResult event = OTLook(s->provider);
    if (event > 0 && event != kEBADFErr && event != kOTStateChangeErr) {
        Notifier(s, OTEventCode(event), kOTNoError, nullptr);
    }
}

// Nothing is sent or received without a connection.
bool Unconnected(const OTStream* s) {
    return s->head.state == kIdle || s->head.state == kDisconnected;
}

// A stream may take a part of a block: the rest moves to the front of the block, which is then
// held as under flow control.
OTResult Transmit(OTStream* s, NetStreamBlock* block) {
    OTResult result = OTSnd(s->provider, NetBlock_Data(block), block->length, 0);
    if (result < 0) {
        return result;
    }
    if (UInt32(result) >= block->length) {
        return kOTNoError;
    }
    if (result > 0) {
        UInt32 sent = UInt32(result);
        Mem_Move(NetBlock_Data(block), NetBlock_Data(block) + sent, block->length - sent);
        block->length -= sent;
        s->send.Consumed(sent);
    }
    return kOTFlowErr;
}

// The stream kind's part in the send pass: a block that fails is handed back as sent.
struct StreamSender {
    OTStream* s;
    bool Stopped() const { return Unconnected(s); }
    bool HasProvider() const { return s->provider != nullptr; }
    OTResult Transmit(NetStreamBlock* block) const { return ::Transmit(s, block); }
    void HandleLook() const { ::HandleLook(s); }
    void ProviderLost() const { ::ProviderLost(s); }
    void Failed(OTResult) const {}
};

void SendQueued(OTStream* s) {
    s->send.Pass(&s->head, StreamSender{s});
}

void PeerReleasedWhileReceiving(OTStream* s) {
    Atomic_ClearBit(Flags(s), kDataWaiting);
    if (s->head.state == kConnected) {
        SetState(s, kPeerReleased, kNetEventRemoteRelease);
    } else if (s->head.state == kReleasing) {
        SetState(s, kDisconnected, kNetEventDisconnected);
    } else if (s->head.state == kClosing) {
        SetState(s, kIdle);
    }
}

void Receive(OTStream* s) {
    if (Unconnected(s)) {
        return;
    }
    while (Atomic_TestBit(Flags(s), kDataWaiting) && s->provider != nullptr) {
        auto* block = static_cast<NetStreamBlock*>(TakeReceiveBlock(&s->head));
        if (block == nullptr) {
            return;
        }
        OTFlags flags = 0;
        OTResult result = OTRcv(s->provider, NetBlock_Data(block), block->capacity, &flags);
        NoteDataLeft(&s->head, s->provider, result);
        if (result > 0) {
            block->length = UInt32(result);
            DeliverReceived(&s->head, block, flags);
            continue;
        }
        BlockQueue_Put(s->head.queue2, block);
        if (result == 0) {
            continue;
        }
        if (result == kOTLookErr) {
            HandleLook(s);
        } else if (result == kOTOutStateErr &&
                   OTGetEndpointState(s->provider) == OTResult(T_INREL)) {
            PeerReleasedWhileReceiving(s);
        } else if (result == kOTBadReferenceErr) {
            ProviderLost(s);
        }
        return;
    }
}

void TakeDisconnect(OTStream* s) {
    auto* block = static_cast<NetStreamBlock*>(BlockQueue_Get(s->head.queue2));
    TDiscon discon{};
    if (block != nullptr) {
        discon.udata.buf = NetBlock_Data(block);
        discon.udata.maxlen = block->capacity;
    }
    if (OTRcvDisconnect(s->provider, block != nullptr ? &discon : nullptr) != kOTNoError) {
        if (block != nullptr) {
            BlockQueue_Put(s->head.queue2, block);
        }
        return;
    }
    if (block != nullptr && discon.udata.len > 0) {
        block->length = discon.udata.len;
        BlockQueue_Put(s->head.queue3, block);
        Net_Tell(&s->head, kNetEventData);
    } else if (block != nullptr) {
        BlockQueue_Put(s->head.queue2, block);
    }
    Atomic_ClearBit(Flags(s), kDataWaiting);
    UInt16 state = s->head.state;
    if (state >= kConnecting && state <= kPeerReleased) {
        SetState(s, kDisconnected, kNetEventDisconnected);
    } else if (state == kClosing) {
        SetState(s, kIdle);
    }
}

void NotifierEvent(OTStream* s, OTEventCode code, OTResult status) {
    switch (code) {
    case T_LISTEN: {
        InetAddress caller{};
        TCall call{};
        call.addr.buf = reinterpret_cast<UInt8*>(&caller);
        call.addr.maxlen = sizeof caller;
        if (OTListen(s->provider, &call) == kOTNoError) {
            NetAddress_SetInet(&s->remote, caller.fPort, caller.fHost);
            s->sequence = call.sequence;
            SetState(s, kIncoming, kNetEventIncoming);
        }
        break;
    }
    case T_CONNECT: {
        if (status == kOTCanceledErr) {
            break;
        }
        OSStatus result = OTRcvConnect(s->provider, nullptr);
        if (result == kOTLookErr && OTLook(s->provider) == OTResult(T_DISCONNECT)) {
            TakeDisconnect(s);
            SetState(s, kDisconnected, kNetEventDisconnected);
        } else {
            SetState(s, kConnected, kNetEventConnected);
        }
        break;
    }
    case T_DATA:
    case T_EXDATA:
        Atomic_SetBit(Flags(s), kDataWaiting);
        if (s->head.state == kConnected || s->head.state == kReleasing) {
            Receive(s);
        }
        break;
    case T_GODATA:
    case T_GOEXDATA:
        s->send.Resume(&s->head, StreamSender{s});
        break;
    case T_DISCONNECT:
        TakeDisconnect(s);
        break;
    case T_DISCONNECTCOMPLETE:
        if (s->head.state == kConnecting) {
            SetState(s, kDisconnected, kNetEventDisconnected);
        } else {
            SetState(s, kIdle);
        }
        break;
    case T_ORDREL:
        if (OTRcvOrderlyDisconnect(s->provider) != kOTNoError) {
            break;
        }
        Atomic_ClearBit(Flags(s), kDataWaiting);
        PeerReleasedWhileReceiving(s);
        break;
    case T_PASSCON:
        if (status != kOTNoError) {
            Atomic_ClearBit(Flags(s), kListener);
            Atomic_ClearBit(Flags(s), kBound);
            SetState(s, kDisconnected, kNetEventDisconnected);
        } else {
            TBind bound{};
            bound.addr.buf = reinterpret_cast<UInt8*>(&s->protAddress);
            bound.addr.maxlen = sizeof s->protAddress;
            OSStatus result = OTGetProtAddress(s->provider, &bound, nullptr);
            if (result != kOTNoError) {
                NotifierEvent(s, T_GETPROTADDRCOMPLETE, result);
            }
        }
        break;
    case T_GETPROTADDRCOMPLETE:
        if (status == kOTNoError && (s->protAddress.fAddressType & 0x0FFF) == AF_INET_OT) {
            NetAddress_SetInet(&s->local, s->protAddress.fPort, s->protAddress.fHost);
        }
        Atomic_ClearBit(Flags(s), kListener);
        Atomic_SetBit(Flags(s), kBound);
        SetState(s, kConnected, kNetEventConnected);
        if (Atomic_TestBit(Flags(s), kDataWaiting)) {
            Receive(s);
        }
        break;
    default:
        break;
    }
}

// The events that run outside the notifier's bracket: true when the event is dealt with. In
// synchronous mode only the peer's orderly release and the provider's events are handled.
bool TakeOutside(OTStream* s, OTEventCode code) {
    if (s->provider == nullptr) {
        return true;
    }
    if (code == kOTProviderWillClose || code == kOTProviderIsClosed) {
        if (s->head.state != kIdle) {
            SetState(s, kIdle, kNetEventProviderLost);
        }
        return true;
    }
    if (code == kOTSyncIdleEvent) {
        NetStream_Idle(&s->head);
        return true;
    }
    return OTIsSynchronous(s->provider) && code != T_ORDREL;
}

void Notifier(void* context, OTEventCode code, OTResult result, void*) {
    auto* s = static_cast<OTStream*>(context);
    RunNotifier(
        Flags(s), kNotifierRunning, &s->provider, [&] { return TakeOutside(s, code); },
        [&] { NotifierEvent(s, code, result); });
}

OSStatus Bind(OTStream* s, NetAddress* local, bool listening) {
    OTRemoveNotifier(s->provider);
    if (OTSetSynchronous(s->provider) != kOTNoError) {
        return kNetErrTransport;
    }
    Atomic_ClearBit(Flags(s), kShortage);
    Atomic_ClearBit(Flags(s), kDataWaiting);
    if (listening) {
        Atomic_ClearBit(Flags(s), kSendDeferred);
        Atomic_ClearBit(Flags(s), kFlowControlled);
        s->sequence = 0;
    }
    s->send.pendingBytes = 0;
    return BindProvider(s->provider, local, listening ? 1 : 0, &s->local);
}

} // namespace

NetEndpoint* NetStream_Create(UInt16 protocol, void* refcon, NetNotifyProc callback,
                              BlockQueue* sent, BlockQueue* free, BlockQueue* receive,
                              BlockQueue* expedited) {
    auto* s = NewEndpoint<OTStream>(kNetKindStream, protocol, refcon, callback, sent, free, receive,
                                    expedited);
    if (s == nullptr) {
        return nullptr;
    }
    if (MakeProvider(s) != kLibNoErr) {
        ReleaseProvider(s);
        Net_Tell(&s->head, kNetEventClosed);
        Net_Tell(&s->head, kNetEventDisposing);
        Ptr_Dispose(s);
        return nullptr;
    }
    Announce(&s->head);
    return &s->head;
}

OSStatus NetStream_Listen(NetEndpoint* endpoint, NetAddress* local) {
    OTStream* s = AsStream(endpoint);
    if (s->provider == nullptr || s->head.state != kIdle) {
        return kNetErrBadState;
    }
    OSStatus status = Bind(s, local, true);
    if (status == kLibNoErr) {
        Atomic_SetBit(Flags(s), kListener);
        Atomic_SetBit(Flags(s), kBound);
        status = AllowAddressReuse(s->provider);
    }
    if (status == kLibNoErr) {
        s->head.state = kListening;
        NetAddress_Clear(&s->remote);
        if (local != nullptr) {
            NetAddress_Copy(local, &s->local);
        }
        status = Reattach(s);
    }
    if (status != kLibNoErr) {
        NetStream_Close(endpoint, false);
    }
    return status;
}

OSStatus NetStream_Connect(NetEndpoint* endpoint, NetAddress* local, const NetAddress* remote,
                           UInt32 waitMilliseconds) {
    OTStream* s = AsStream(endpoint);
    if (s->provider == nullptr || s->head.state != kIdle) {
        return kNetErrBadState;
    }
    OSStatus status = Bind(s, local, false);
    if (status == kLibNoErr) {
        Atomic_ClearBit(Flags(s), kListener);
        Atomic_SetBit(Flags(s), kBound);
        status = Reattach(s);
    }
    if (status == kLibNoErr) {
        s->head.state = kConnecting;
        UInt16 port = 0;
        UInt32 host = 0;
        NetAddress_GetInet(remote, &port, &host);
        InetAddress to{};
        OTInitInetAddress(&to, port, host);
        TCall call{};
        call.addr.buf = reinterpret_cast<UInt8*>(&to);
        call.addr.len = sizeof to;
        OSStatus result = OTConnect(s->provider, &call, nullptr);
        if (result == kOTLookErr) {
            OTResult pending = OTLook(s->provider);
            if (pending == OTResult(T_DISCONNECT)) {
                OTRcvDisconnect(s->provider, nullptr);
                status = kNetErrRefused;
            } else if (pending == OTResult(T_CONNECT)) {
                // The confirmation is already here: take it as the notifier would.
                result = OTRcvConnect(s->provider, nullptr);
                status = result == kOTNoError ? kLibNoErr : kNetErrConnect;
                if (status == kLibNoErr) {
                    SetState(s, kConnected, kNetEventConnected);
                }
            }
        } else if (result != kOTNoError && result != kOTNoDataErr) {
            status = kNetErrConnect;
        }
    }
    if (status == kLibNoErr) {
        NetAddress_Copy(&s->remote, remote);
        if (local != nullptr) {
            NetAddress_Copy(local, &s->local);
        }
        if (waitMilliseconds != 0) {
            std::uint64_t deadline = Clock_Milliseconds() + waitMilliseconds;
            while (s->head.state == kConnecting && Clock_Milliseconds() <= deadline) {
                Library_Delay(kConnectPollMilliseconds);
            }
            if (s->head.state == kConnecting) {
                ClientBracket bracket(endpoint);
                if (s->head.state == kConnecting) {
                    OTSndDisconnect(s->provider, nullptr);
                    status = kLibErrTimedOut;
                }
            }
        }
    }
    if (status != kLibNoErr) {
        NetStream_Close(endpoint, false);
    }
    return status;
}

OSStatus NetStream_Accept(NetEndpoint* listenerEndpoint, NetEndpoint* acceptorEndpoint) {
    OTStream* listener = AsStream(listenerEndpoint);
    if (listener->head.state == kIdle || listener->provider == nullptr) {
        return kNetErrBadState;
    }
    if (acceptorEndpoint == nullptr) {
        listener->head.state = kListening;
        TCall call{};
        call.sequence = listener->sequence;
        OSStatus result = OTSndDisconnect(listener->provider, &call);
        NetAddress_Clear(&listener->remote);
        return result;
    }
    OTStream* acceptor = AsStream(acceptorEndpoint);
    if (acceptor->provider == nullptr) {
        return kNetErrBadState;
    }
    // A pending event on the listener is handled and the accept tried again, a bounded number
    // of times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Atomic_ClearBit(Flags(acceptor), kShortage);
        if (acceptor != listener) {
            NetAddress_Copy(&acceptor->local, &listener->local);
            NetAddress_Copy(&acceptor->remote, &listener->remote);
            NetAddress_Clear(&listener->remote);
        }
        UInt16 before = acceptor->head.state;
        acceptor->head.state = kConnecting;
        TCall call{};
        call.sequence = listener->sequence;
        OSStatus result = OTAccept(listener->provider, acceptor->provider, &call);
        if (result == kOTLookErr) {
            HandleLook(listener);
            continue;
        }
        if (result != kOTNoError) {
            acceptor->head.state = before;
            return kNetErrConnect;
        }
        if (acceptor != listener) {
            listener->head.state = kListening;
        }
        return kLibNoErr;
    }
    return kNetErrConnect;
}

OSStatus NetStream_Send(NetEndpoint* endpoint, NetStreamBlock* block) {
    OTStream* s = AsStream(endpoint);
    return s->send.Send(endpoint, StreamSender{s}, block);
}

OSStatus NetStream_Release(NetEndpoint* endpoint) {
    OTStream* s = AsStream(endpoint);
    UInt16 state = s->head.state;
    if (state == kIdle || state == kPeerReleased || state == kDisconnected) {
        return kNetErrBadState;
    }
    GlobalLock_Enter();
    s->head.state = kReleasing;
    GlobalLock_Leave();
    WaitBounded([&] { return s->send.held == nullptr || s->head.state != kReleasing; });
    if (s->head.state == kReleasing) {
        return OTSndOrderlyDisconnect(s->provider) == kOTNoError ? kLibNoErr : kNetErrTransport;
    }
    state = s->head.state;
    return (state == kIdle || state == kPeerReleased || state == kDisconnected) ? kNetErrBadState
                                                                                : kLibNoErr;
}

void NetStream_Close(NetEndpoint* endpoint, bool orderly) {
    OTStream* s = AsStream(endpoint);
    bool unusable = false;
    bool bound = s->provider != nullptr && Atomic_TestBit(Flags(s), kBound);
    if (bound) {
        OTRemoveNotifier(s->provider);
        OTSetSynchronous(s->provider);
        HandleLook(s);
        bool listener = Atomic_TestBit(Flags(s), kListener);
        orderly = orderly && (s->head.state == kConnected || s->head.state == kPeerReleased);
        bool wasDisconnected = s->head.state == kDisconnected;
        s->head.state = kClosing;
        if (!listener) {
            if (orderly && s->send.held != nullptr) {
                WaitBounded([&] {
                    if (s->send.held == nullptr || s->head.state != kClosing) {
                        return true;
                    }
                    HandleLook(s);
                    return s->send.PushHeld(&s->head, StreamSender{s});
                });
                orderly = s->head.state == kClosing;
            }
            if (orderly) {
                OTSndOrderlyDisconnect(s->provider);
                for (int round = 0; round < kCloseRounds && s->head.state != kIdle; ++round) {
                    Net_IdlePass();
                    HandleLook(s);
                    if (OTGetEndpointState(s->provider) == OTResult(T_IDLE)) {
                        s->head.state = kIdle;
                    }
                }
            } else if (OTGetEndpointState(s->provider) == OTResult(T_IDLE)) {
                s->head.state = kIdle;
            }
            if (s->head.state != kIdle) {
                OTIoctl(s->provider, I_FLUSH, reinterpret_cast<void*>(std::uintptr_t(FLUSHRW)));
                OTSndDisconnect(s->provider, nullptr);
                if (!wasDisconnected) {
                    s->head.state = kIdle;
                } else {
                    for (int round = 0; round < kCloseRounds && s->head.state != kIdle; ++round) {
                        Net_IdlePass();
                        HandleLook(s);
                    }
                }
            }
        }
        if (OTUnbind(s->provider) != kOTNoError) {
            Net_IdlePass();
            unusable = OTUnbind(s->provider) != kOTNoError &&
                       OTGetEndpointState(s->provider) != OTResult(T_UNBND);
        }
    }
    if (s->provider != nullptr && !Atomic_TestBit(Flags(s), kDisposing)) {
        OSStatus status = kLibNoErr;
        if (unusable) {
            ReleaseProvider(s);
            status = MakeProvider(s);
        } else {
            status = Reattach(s);
        }
        if (status != kLibNoErr) {
            return;
        }
    }
    if (!OTNet_IsInitialised()) {
        ReleaseProvider(s);
    }
    s->head.state = kIdle;
    for (UInt32 bit :
         {kBound, kDataWaiting, kShortage, kSendDeferred, kFlowControlled, kListener}) {
        Atomic_ClearBit(Flags(s), bit);
    }
    s->sequence = 0;
    s->send.ReturnUnsent(s->head.queue2);
    Net_Tell(endpoint, kNetEventClosed);
}

void NetStream_Idle(NetEndpoint* endpoint) {
    OTStream* s = AsStream(endpoint);
    IdleDataEndpoint(
        endpoint, s->provider != nullptr, [&] { Receive(s); }, [&] { SendQueued(s); });
}

void NetStream_Dispose(NetEndpoint* endpoint) {
    OTStream* s = AsStream(endpoint);
    Atomic_SetBit(Flags(s), kDisposing);
    NetStream_Close(endpoint, false);
    ReleaseProvider(s);
    Net_Tell(endpoint, kNetEventDisposing);
    s->send.Dispose();
    Net_Unregister(endpoint, kNetKindStream);
    Ptr_Dispose(s);
}

OSStatus NetStream_Control(NetEndpoint*, void*, UInt32, UInt32) {
    // The only selector streams know names AppleTalk, which this system does not have.
    return kLibErrUnsupported;
}

OSStatus NetStream_GetAddresses(NetEndpoint* endpoint, NetAddress* local, NetAddress* remote) {
    OTStream* s = AsStream(endpoint);
    if (Unconnected(s)) {
        NetAddress_Clear(local);
        NetAddress_Clear(remote);
        return kNetErrBadState;
    }
    ClientBracket bracket(endpoint);
    NetAddress_Copy(local, &s->local);
    NetAddress_Copy(remote, &s->remote);
    return kLibNoErr;
}

bool NetStream_GetPending(NetEndpoint* endpoint, UInt32* blocks, UInt32* bytes, UInt32* incoming) {
    OTStream* s = AsStream(endpoint);
    for (UInt32* out : {blocks, bytes, incoming}) {
        if (out != nullptr) {
            *out = 0;
        }
    }
    if (s->head.state == kIncoming) {
        if (incoming != nullptr) {
            *incoming = 1;
        }
        return true;
    }
    return s->send.Report(blocks, bytes);
}
