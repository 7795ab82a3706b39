// Resolver endpoints: names to addresses and back through the internet name services, one
// request at a time in queue order. AppleTalk name lookups are absent on this system.
#include "core/BlockQueue.h"
#include "core/CString.h"
#include "core/Memory.h"
#include "core/Runtime.h"
#include "net/NetEndpoint.h"
#include "net/NetInternal.h"

using namespace NetInternal;

namespace {

// Flag bits of this kind, besides the shortage bit all kinds share.
constexpr UInt32 kWorking = 6;
constexpr UInt32 kBlockOut = 16; // the current block is not yet in the result queue
constexpr UInt32 kNotifierRunning = 17;

struct OTNameSvc {
    NetEndpoint head;
    BlockQueue requests;
    InetSvcRef provider;
    NetResolverBlock* current;
    SInt32 remaining;
    UInt32 limit;
    InetHostInfo answer;
    UInt32 host;
    UInt16 port;
    char text[kNetNameBytes];
};

OTNameSvc* AsResolver(NetEndpoint* endpoint) {
    return reinterpret_cast<OTNameSvc*>(endpoint);
}
std::uint32_t* Flags(OTNameSvc* r) {
    return &r->head.flags;
}

void StartNext(OTNameSvc* r, bool force);

void Finish(OTNameSvc* r) {
    Atomic_ClearBit(Flags(r), kBlockOut);
    if (r->current != nullptr) {
        BlockQueue_Put(r->head.queue2, r->current);
        r->current = nullptr;
        Net_Tell(&r->head, kNetEventResult);
    }
    Net_Tell(&r->head, kNetEventRequestDone);
    StartNext(r, true);
}

void AddressesAnswered(OTNameSvc* r) {
    if (r->current == nullptr) {
        return;
    }
    if (r->answer.addrs[0] != 0) {
        NetAddress_SetInet(&r->current->address, r->port, r->answer.addrs[0]);
    }
    Atomic_ClearBit(Flags(r), kBlockOut);
    BlockQueue_Put(r->head.queue2, r->current);
    r->current = nullptr;
    Net_Tell(&r->head, kNetEventResult);
    for (SInt32 given = 1;
         given < r->remaining && given < SInt32(kMaxHostAddrs) && r->answer.addrs[given] != 0;
         ++given) {
        auto* extra = static_cast<NetResolverBlock*>(
            Net_TakeBlock(&r->head, r->head.queue1, Flags(r), kShortage));
        if (extra == nullptr) {
            break;
        }
        Atomic_ClearBit(Flags(r), kShortage);
        CStr_CopyBounded(extra->name, r->text, sizeof extra->name);
        NetAddress_SetInet(&extra->address, r->port, r->answer.addrs[given]);
        BlockQueue_Put(r->head.queue2, extra);
        Net_Tell(&r->head, kNetEventResult);
    }
    Net_Tell(&r->head, kNetEventRequestDone);
    StartNext(r, true);
}

void NameAnswered(OTNameSvc* r) {
    if (r->current == nullptr) {
        return;
    }
    char* name = r->current->name;
    CStr_CopyBounded(name, r->answer.name, kNetNameBytes);
    UInt32 length = CStr_Length(name);
    if (length > 0 && name[length - 1] == '.') {
        name[--length] = '\0';
    }
    if (r->port != 0) {
        // The port is appended only when it fits whole; a name that leaves no room stays bare.
        char suffix[8] = ":";
        UInt32_To_Decimal(suffix + 1, r->port);
        if (length + CStr_Length(suffix) < kNetNameBytes) {
            CStr_Append(name, suffix);
        }
    }
    Finish(r);
}

void ProviderClosing(OTNameSvc* r) {
    if (r->head.state != kNetStateClosed) {
        r->head.state = kNetStateClosed;
        Net_Tell(&r->head, kNetEventProviderLost);
    }
    InetSvcRef provider = r->provider;
    r->provider = nullptr;
    DropProvider(provider);
}

// A provider that is going, or a call on one that has gone, leaves the resolver closed; that
// runs outside the notifier's bracket.
bool TakeOutside(OTNameSvc* r, OTEventCode code, OTResult result) {
    if (result == kOTBadReferenceErr || code == kOTProviderWillClose ||
        code == kOTProviderIsClosed) {
        ProviderClosing(r);
        return true;
    }
    return false;
}

void TakeInside(OTNameSvc* r, OTEventCode code, OTResult result) {
    if (result != kOTNoError) {
        if (code == T_DNRSTRINGTOADDRCOMPLETE || code == T_DNRADDRTONAMECOMPLETE) {
            Finish(r);
        }
        return;
    }
    if (code == T_DNRSTRINGTOADDRCOMPLETE) {
        AddressesAnswered(r);
    } else if (code == T_DNRADDRTONAMECOMPLETE) {
        NameAnswered(r);
    }
}

void Notifier(void* context, OTEventCode code, OTResult result, void*) {
    auto* r = static_cast<OTNameSvc*>(context);
    RunNotifier(
        Flags(r), kNotifierRunning, &r->provider, [&] { return TakeOutside(r, code, result); },
        [&] { TakeInside(r, code, result); });
}

void StartNext(OTNameSvc* r, bool force) {
    if (!force) {
        if (BlockQueue_IsEmpty(&r->requests) || Atomic_SetBit(Flags(r), kWorking)) {
            return;
        }
    }
    r->current = static_cast<NetResolverBlock*>(BlockQueue_Get(&r->requests));
    if (r->current == nullptr) {
        Atomic_ClearBit(Flags(r), kWorking);
        return;
    }
    Atomic_SetBit(Flags(r), kBlockOut);
    Mem_Zero(&r->answer, sizeof r->answer);
    r->remaining = SInt32(r->limit);
    OSStatus result = kOTNoError;
    OTEventCode completion = 0;
    if (r->current->name[0] != '\0') {
        r->port = 0;
        r->host = 0;
        CStr_CopyBounded(r->text, r->current->name, sizeof r->text);
        char* end = r->text;
        while (*end != '\0' && *end != ':' && *end != ',' && *end != ' ') {
            ++end;
        }
        if (*end != '\0') {
            *end = '\0';
            r->port = UInt16(Decimal_To_UInt32(end + 1));
        }
        completion = T_DNRSTRINGTOADDRCOMPLETE;
        result = OTInetStringToAddress(r->provider, r->text, &r->answer);
    } else {
        NetAddress_GetInet(&r->current->address, &r->port, &r->host);
        completion = T_DNRADDRTONAMECOMPLETE;
        result = OTInetAddressToName(r->provider, r->host, r->answer.name);
    }
    if (result != kOTNoError) {
        Notifier(r, completion, result, nullptr);
    }
}

OSStatus Queue(NetEndpoint* endpoint, NetResolverBlock* block) {
    OTNameSvc* r = AsResolver(endpoint);
    if (r->head.state == kNetStateClosed || r->provider == nullptr) {
        return kNetErrBadState;
    }
    BlockQueue_Put(&r->requests, block);
    ClientBracket bracket(endpoint);
    StartNext(r, false);
    return kLibNoErr;
}

} // namespace

NetEndpoint* NetNameSvc_Create(UInt16 protocol, void* refcon, NetNotifyProc callback,
                               BlockQueue* results, BlockQueue* free) {
    auto* r = reinterpret_cast<OTNameSvc*>(Ptr_NewClear(sizeof(OTNameSvc)));
    if (r == nullptr) {
        return nullptr;
    }
    InitHead(&r->head, kNetKindResolver, protocol, refcon, callback, free, results, nullptr,
             nullptr);
    r->limit = 1;
    BlockQueue_Init(&r->requests);
    Announce(&r->head);
    return &r->head;
}

OSStatus NetNameSvc_Open(NetEndpoint* endpoint) {
    OTNameSvc* r = AsResolver(endpoint);
    if (r->provider != nullptr) {
        return kNetErrBadState;
    }
    OSStatus status = kLibNoErr;
    if (r->head.protocol != kNetProtocolTCP) {
        status = kNetErrNoProvider;
    } else {
        OSStatus error = kOTNoError;
        r->provider =
            OTOpenInternetServicesInContext(kDefaultInternetServicesPath, 0, &error, nullptr);
        if (r->provider == nullptr || error != kOTNoError) {
            status = kNetErrNoProvider;
        } else {
            status = NotifierLock_InitForProvider(&r->head.lock, r->provider);
        }
    }
    if (status == kLibNoErr) {
        r->head.state = kNetStateOpen;
        Atomic_ClearBit(Flags(r), kShortage);
        Atomic_ClearBit(Flags(r), kWorking);
        Atomic_ClearBit(Flags(r), kBlockOut);
        if (OTInstallNotifier(r->provider, NewOTNotifyUPP(Notifier), r) != kOTNoError ||
            OTSetAsynchronous(r->provider) != kOTNoError) {
            status = kNetErrTransport;
        }
    }
    if (status != kLibNoErr) {
        NetNameSvc_Close(endpoint);
    }
    return status;
}

OSStatus NetNameSvc_ResolveName(NetEndpoint* endpoint, NetResolverBlock* block) {
    NetAddress_Clear(&block->address);
    block->name[kNetNameBytes - 1] = '\0';
    return Queue(endpoint, block);
}

OSStatus NetNameSvc_ResolveAddress(NetEndpoint* endpoint, NetResolverBlock* block) {
    Mem_Zero(block->name, kNetNameBytes);
    return Queue(endpoint, block);
}

void NetNameSvc_Close(NetEndpoint* endpoint) {
    OTNameSvc* r = AsResolver(endpoint);
    if (r->provider != nullptr) {
        // Closing the services discards any answer still on its way.
        DropProvider(r->provider);
        WaitBounded([&] { return !Atomic_TestBit(Flags(r), kNotifierRunning); });
    }
    r->provider = nullptr;
    NotifierLock_Dispose(&r->head.lock);
    r->head.state = kNetStateClosed;
    Atomic_ClearBit(Flags(r), kShortage);
    Atomic_ClearBit(Flags(r), kWorking);
    Atomic_ClearBit(Flags(r), kBlockOut);
    Net_Tell(endpoint, kNetEventClosed);
}

void NetNameSvc_Idle(NetEndpoint* endpoint) {
    if (endpoint->state != kNetStateClosed) {
        Net_Tell(endpoint, kNetEventIdle);
    }
}

void NetNameSvc_Dispose(NetEndpoint* endpoint) {
    OTNameSvc* r = AsResolver(endpoint);
    NetNameSvc_Close(endpoint);
    Net_Tell(endpoint, kNetEventDisposing);
    BlockQueue_Dispose(&r->requests);
    Net_Unregister(endpoint, kNetKindResolver);
    Ptr_Dispose(r);
}

OSStatus NetNameSvc_Control(NetEndpoint* endpoint, void*, UInt32 selector, UInt32 value) {
    if (selector != kNetControlResultLimit) {
        return kLibErrUnsupported;
    }
    AsResolver(endpoint)->limit = value;
    return kLibNoErr;
}

bool NetNameSvc_GetPending(NetEndpoint* endpoint, UInt32* count) {
    OTNameSvc* r = AsResolver(endpoint);
    if (count != nullptr) {
        *count = 0;
    }
    if (r->current == nullptr && BlockQueue_IsEmpty(&r->requests)) {
        return false;
    }
    if (count != nullptr) {
        *count = BlockQueue_Count(&r->requests) + 1;
    }
    return true;
}
