// Datagram endpoints: UDP over TCP/IP (AppleTalk is absent on this system and refused at open).
#include "core/BlockQueue.h"
#include "core/CString.h"
#include "core/Memory.h"
#include "core/Runtime.h"
#include "net/Net.h"
#include "net/NetEndpoint.h"
#include "net/NetInternal.h"
#include "net/NetSendQueue.h"

using namespace NetInternal;

namespace {

// Flag bits of this kind, besides those it shares with streams.
constexpr UInt32 kReportsOn = 16;
constexpr UInt32 kErrorStored = 17;
constexpr UInt32 kErrorBusy = 18;
constexpr UInt32 kNameIsHost = 19;
constexpr UInt32 kNotifierRunning = 20;

struct OTDgram {
    NetEndpoint head;
    NetAddress local;
    EndpointRef provider;
    UInt32 nameId;
    SendQueue<NetDgramBlock> send;
    NetAddress errorAddress;
    UInt32 broadcastHost;
    char nbpName[kNetNameBytes];
    std::uint32_t lastSendError; // the last failed send's result, until taken
};

OTDgram* AsDgram(NetEndpoint* endpoint) {
    return reinterpret_cast<OTDgram*>(endpoint);
}
std::uint32_t* Flags(OTDgram* d) {
    return &d->head.flags;
}

void Notifier(void* context, OTEventCode code, OTResult result, void* cookie);

void ProviderLost(OTDgram* d) {
    if (d->head.state != kNetStateClosed) {
        d->head.state = kNetStateClosed;
        Net_Tell(&d->head, kNetEventProviderLost);
    }
    if (d->provider != nullptr) {
        EndpointRef provider = d->provider;
        d->provider = nullptr;
        DropProvider(provider);
    }
}

void HandleLook(OTDgram* d) {
    if (d->provider == nullptr) {
        return;
    }
    OTResult event = OTLook(d->provider);
    if (event > 0) {
        Notifier(d, OTEventCode(event), kOTNoError, nullptr);
    }
}

OTResult Transmit(OTDgram* d, NetDgramBlock* block) {
    InetAddress to{};
    UInt16 port = 0;
    UInt32 host = 0;
    NetAddress_GetInet(&block->address, &port, &host);
    OTInitInetAddress(&to, port, host);
    TUnitData unit{};
    unit.addr.buf = reinterpret_cast<UInt8*>(&to);
    unit.addr.len = sizeof to;
    unit.udata.buf = NetBlock_Data(block);
    unit.udata.len = block->length;
    return OTSndUData(d->provider, &unit);
}

// The datagram kind's part in the send pass: a failed datagram's result is kept until taken.
struct DgramSender {
    OTDgram* d;
    bool Stopped() const { return d->head.state == kNetStateClosed; }
    bool HasProvider() const { return d->provider != nullptr; }
    OTResult Transmit(NetDgramBlock* block) const { return ::Transmit(d, block); }
    void HandleLook() const { ::HandleLook(d); }
    void ProviderLost() const { ::ProviderLost(d); }
    void Failed(OTResult result) const { Atomic_Swap(&d->lastSendError, std::uint32_t(result)); }
};

void SendQueued(OTDgram* d) {
    d->send.Pass(&d->head, DgramSender{d});
}

void Receive(OTDgram* d) {
    if (d->head.state == kNetStateClosed) {
        return;
    }
    while (Atomic_TestBit(Flags(d), kDataWaiting) && !Atomic_TestBit(Flags(d), kShortage) &&
           d->provider != nullptr) {
        auto* block = static_cast<NetDgramBlock*>(TakeReceiveBlock(&d->head));
        if (block == nullptr) {
            return;
        }
        InetAddress from{};
        TUnitData unit{};
        unit.addr.buf = reinterpret_cast<UInt8*>(&from);
        unit.addr.maxlen = sizeof from;
        unit.udata.buf = NetBlock_Data(block);
        unit.udata.maxlen = block->capacity;
        OTFlags flags = 0;
        OSStatus result = OTRcvUData(d->provider, &unit, &flags);
        NoteDataLeft(&d->head, d->provider, result);
        if (result == kOTNoError) {
            NetAddress_SetInet(&block->address, from.fPort, from.fHost);
            block->length = unit.udata.len;
            DeliverReceived(&d->head, block, flags);
            continue;
        }
        BlockQueue_Put(d->head.queue2, block);
        if (result == kOTBadReferenceErr) {
            ProviderLost(d);
        } else if (result == kOTLookErr) {
            HandleLook(d);
        }
        return;
    }
}

void TakeErrorReport(OTDgram* d, OTResult result) {
    InetAddress offender{};
    UInt8 options[kNetAddressBytes];
    TUDErr report{};
    report.addr.buf = reinterpret_cast<UInt8*>(&offender);
    report.addr.maxlen = sizeof offender;
    report.opt.buf = options;
    report.opt.maxlen = sizeof options;
    if (OTRcvUDErr(d->provider, &report) != kOTNoError || result != kOTNoError) {
        return;
    }
    NetAddress address;
    NetAddress_SetInet(&address, offender.fPort, offender.fHost);
    if (NetAddress_IsEmpty(&address) || !Atomic_TestBit(Flags(d), kReportsOn) ||
        Atomic_TestBit(Flags(d), kErrorStored) || Atomic_SetBit(Flags(d), kErrorBusy)) {
        return;
    }
    NetAddress_Copy(&d->errorAddress, &address);
    Atomic_SetBit(Flags(d), kErrorStored);
    Atomic_ClearBit(Flags(d), kErrorBusy);
    Net_Tell(&d->head, kNetEventErrorReport);
}

// The events that run outside the notifier's bracket: true when the event is dealt with. In
// synchronous mode every event is ignored.
bool TakeOutside(OTDgram* d, OTEventCode code) {
    if (d->provider == nullptr || OTIsSynchronous(d->provider)) {
        return true;
    }
    switch (code) {
    case kOTSyncIdleEvent:
        NetDgram_Idle(&d->head);
        return true;
    case T_OPTMGMTCOMPLETE:
        return true;
    case kOTProviderWillClose:
    case kOTProviderIsClosed:
        ProviderLost(d);
        return true;
    default:
        return false;
    }
}

void TakeInside(OTDgram* d, OTEventCode code, OTResult result) {
    switch (code) {
    case T_DATA:
    case T_EXDATA:
        Atomic_SetBit(Flags(d), kDataWaiting);
        Receive(d);
        break;
    case T_GODATA:
    case T_GOEXDATA:
        d->send.Resume(&d->head, DgramSender{d});
        break;
    case T_UDERR:
        TakeErrorReport(d, result);
        break;
    default:
        break;
    }
}

void Notifier(void* context, OTEventCode code, OTResult result, void*) {
    auto* d = static_cast<OTDgram*>(context);
    RunNotifier(
        Flags(d), kNotifierRunning, &d->provider, [&] { return TakeOutside(d, code); },
        [&] { TakeInside(d, code, result); });
}

OSStatus SetErrorReports(OTDgram* d, bool on) {
    if (d->head.state != kNetStateOpen || d->provider == nullptr) {
        return kLibNoErr;
    }
    return SetOption(d->provider, INET_UDP, UDP_RX_ICMP, 1, on ? 1 : 0) == kOTNoError
               ? kLibNoErr
               : kNetErrTransport;
}

} // namespace

NetEndpoint* NetDgram_Create(UInt16 protocol, void* refcon, NetNotifyProc callback,
                             BlockQueue* sent, BlockQueue* free, BlockQueue* receive,
                             BlockQueue* expedited) {
    auto* d = NewEndpoint<OTDgram>(kNetKindDgram, protocol, refcon, callback, sent, free, receive,
                                   expedited);
    if (d == nullptr) {
        return nullptr;
    }
    Announce(&d->head);
    return &d->head;
}

OSStatus NetDgram_Open(NetEndpoint* endpoint, NetAddress* local) {
    OTDgram* d = AsDgram(endpoint);
    if (d->provider != nullptr) {
        return kNetErrBadState;
    }
    d->head.state = kNetStateOpen;
    for (UInt32 bit :
         {kDataWaiting, kShortage, kSendDeferred, kFlowControlled, kErrorStored, kErrorBusy}) {
        Atomic_ClearBit(Flags(d), bit);
    }
    OSStatus status = OpenProvider(&d->head, "udp", &d->provider);
    // Without a caller's address, any local port; the caller's buffer receives the bound one.
    if (status == kLibNoErr) {
        status = BindProvider(d->provider, local, 0, &d->local);
    }
    if (status == kLibNoErr) {
        Atomic_SetBit(Flags(d), kBound);
        status = AllowAddressReuse(d->provider);
    }
    if (status == kLibNoErr) {
        d->head.state = kNetStateOpen;
        if (local != nullptr) {
            NetAddress_Copy(local, &d->local);
        }
        if (Atomic_TestBit(Flags(d), kReportsOn)) {
            status = SetErrorReports(d, true);
        }
        if (AttachNotifier(d->provider, Notifier, d) != kLibNoErr) {
            status = kNetErrTransport;
        }
    }
    if (status != kLibNoErr) {
        NetDgram_Close(endpoint, false);
    }
    return status;
}

OSStatus NetDgram_Send(NetEndpoint* endpoint, NetDgramBlock* block) {
    OTDgram* d = AsDgram(endpoint);
    return d->send.Send(endpoint, DgramSender{d}, block);
}

void NetDgram_Close(NetEndpoint* endpoint, bool wait) {
    OTDgram* d = AsDgram(endpoint);
    if (d->provider != nullptr) {
        OTRemoveNotifier(d->provider);
        if (OTSetSynchronous(d->provider) == kOTOutStateErr) {
            d->provider = nullptr;
        }
    }
    if (d->provider != nullptr) {
        HandleLook(d);
        if (wait) {
            // Sending goes on synchronously here; the wait is bounded so that a provider that
            // never drains cannot hold the caller.
            WaitBounded([&] {
                return d->send.held == nullptr || d->send.PushHeld(&d->head, DgramSender{d});
            });
        }
        if (Atomic_ClearBit(Flags(d), kBound)) {
            OSStatus result = OTUnbind(d->provider);
            for (int attempt = 1; result == kOTLookErr && wait && attempt < 5; ++attempt) {
                Net_IdlePass();
                HandleLook(d);
                result = OTUnbind(d->provider);
            }
        }
        OTCloseProvider(d->provider);
        WaitBounded([&] { return !Atomic_TestBit(Flags(d), kNotifierRunning); });
    }
    d->provider = nullptr;
    NotifierLock_Dispose(&d->head.lock);
    d->head.state = kNetStateClosed;
    for (UInt32 bit :
         {kDataWaiting, kShortage, kSendDeferred, kFlowControlled, kErrorStored, kErrorBusy}) {
        Atomic_ClearBit(Flags(d), bit);
    }
    d->send.ReturnUnsent(d->head.queue2);
    d->broadcastHost = 0;
    Net_Tell(endpoint, kNetEventClosed);
}

void NetDgram_Idle(NetEndpoint* endpoint) {
    OTDgram* d = AsDgram(endpoint);
    IdleDataEndpoint(
        endpoint, d->provider != nullptr, [&] { Receive(d); }, [&] { SendQueued(d); });
}

void NetDgram_Dispose(NetEndpoint* endpoint) {
    OTDgram* d = AsDgram(endpoint);
    NetDgram_Close(endpoint, false);
    Net_Tell(endpoint, kNetEventDisposing);
    d->send.Dispose();
    Net_Unregister(endpoint, kNetKindDgram);
    Ptr_Dispose(d);
}

OSStatus NetDgram_Control(NetEndpoint* endpoint, void* value, UInt32 selector, UInt32 argument) {
    OTDgram* d = AsDgram(endpoint);
    switch (selector) {
    case kNetControlErrorReports:
        if ((argument & 1) != 0) {
            SetErrorReports(d, true);
            Atomic_SetBit(Flags(d), kReportsOn);
        } else {
            SetErrorReports(d, false);
            Atomic_ClearBit(Flags(d), kReportsOn);
            Atomic_ClearBit(Flags(d), kErrorStored);
            Atomic_ClearBit(Flags(d), kErrorBusy);
        }
        return kLibNoErr;
    case kNetControlBroadcastAddress: {
        if (value == nullptr) {
            return kLibErrBadArgument;
        }
        auto* out = static_cast<NetAddress*>(value);
        if (d->head.protocol == kNetProtocolTCP) {
            if (d->broadcastHost != 0) {
                NetAddress_SetInet(out, 0, d->broadcastHost);
            } else {
                NetAddress_Clear(out);
            }
        } else {
            NetAddress_SetDDP(out, 0, 255, 0, 0);
        }
        return kLibNoErr;
    }
    case kNetControlTimeToLive: {
        if (d->head.protocol != kNetProtocolTCP) {
            return kLibErrUnsupported;
        }
        if (d->provider == nullptr) {
            return kNetErrTransport;
        }
        if (value != nullptr) {
            UInt32 current = 0;
            if (GetOption(d->provider, INET_IP, IP_TTL_OT, 1, &current) != kOTNoError) {
                return kNetErrTransport;
            }
            *static_cast<UInt32*>(value) = current;
        }
        if (argument != 0 && SetOption(d->provider, INET_IP, IP_TTL_OT, 1,
                                       argument > 255 ? 255 : argument) != kOTNoError) {
            return kNetErrTransport;
        }
        return kLibNoErr;
    }
    case kNetControlNBPName:
        // Names are AppleTalk's, which this system does not have.
        if (d->head.protocol == kNetProtocolTCP) {
            return kLibErrUnsupported;
        }
        d->nbpName[0] = '\0';
        if (argument != 0 && value != nullptr) {
            CStr_CopyBounded(d->nbpName, static_cast<const char*>(value), sizeof d->nbpName);
            Atomic_ClearBit(Flags(d), kNameIsHost);
        }
        return kLibNoErr;
    default:
        return kLibErrUnsupported;
    }
}

OSStatus NetDgram_GetLocalAddress(NetEndpoint* endpoint, NetAddress* out) {
    OTDgram* d = AsDgram(endpoint);
    if (d->head.state == kNetStateClosed) {
        NetAddress_Clear(out);
        return kNetErrBadState;
    }
    NetAddress_Copy(out, &d->local);
    return kLibNoErr;
}

bool NetDgram_GetErrorAddress(NetEndpoint* endpoint, NetAddress* out) {
    OTDgram* d = AsDgram(endpoint);
    if (Atomic_TestBit(Flags(d), kErrorStored) && !Atomic_SetBit(Flags(d), kErrorBusy)) {
        NetAddress_Copy(out, &d->errorAddress);
        Atomic_ClearBit(Flags(d), kErrorStored);
        Atomic_ClearBit(Flags(d), kErrorBusy);
        return true;
    }
    NetAddress_Clear(out);
    return false;
}

bool NetDgram_GetPending(NetEndpoint* endpoint, UInt32* blocks, UInt32* bytes) {
    OTDgram* d = AsDgram(endpoint);
    *blocks = 0;
    *bytes = 0;
    return d->send.Report(blocks, bytes);
}

OSStatus NetDgram_TakeSendError(NetEndpoint* endpoint) {
    return OSStatus(Atomic_Swap(&AsDgram(endpoint)->lastSendError, 0));
}
