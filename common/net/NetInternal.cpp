#include "net/NetInternal.h"

#include "core/Locks.h"
#include "core/Runtime.h"

#include <cstring>

namespace NetInternal {

ClientBracket::ClientBracket(NetEndpoint* endpoint)
    : mLock(endpoint->lock.magic == kNotifierLockMagic && endpoint->lock.provider != nullptr
                ? &endpoint->lock
                : nullptr) {
    if (mLock != nullptr) {
        NotifierLock_Enter(mLock);
    }
}

ClientBracket::~ClientBracket() {
    if (mLock != nullptr) {
        NotifierLock_Leave(mLock);
    }
}

NotifierScope::NotifierScope(ProviderRef provider)
    : mProvider(provider), mEntered(provider != nullptr && OTEnterNotifier(provider)) {
    Interrupt_Enter(false);
}

NotifierScope::~NotifierScope() {
    Interrupt_Leave(false);
    if (mEntered) {
        OTLeaveNotifier(mProvider);
    }
}

FlagScope::FlagScope(std::uint32_t* flags, UInt32 bit)
    : mFlags(flags), mBit(bit), mWasSet(Atomic_SetBit(flags, bit)) {}

FlagScope::~FlagScope() {
    if (!mWasSet) {
        Atomic_ClearBit(mFlags, mBit);
    }
}

void InitHead(NetEndpoint* head, UInt16 kind, UInt16 protocol, void* refcon, NetNotifyProc callback,
              BlockQueue* queue1, BlockQueue* queue2, BlockQueue* queue3, BlockQueue* queue4) {
    head->kind = kind;
    head->protocol = protocol;
    head->callback = callback;
    head->refcon = refcon;
    head->queue1 = queue1;
    head->queue2 = queue2;
    head->queue3 = queue3;
    head->queue4 = queue4;
}

void* TakeReceiveBlock(NetEndpoint* head) {
    void* block = Net_TakeBlock(head, head->queue2, &head->flags, kShortage);
    if (block != nullptr) {
        Atomic_ClearBit(&head->flags, kShortage);
    }
    return block;
}

void NoteDataLeft(NetEndpoint* head, EndpointRef provider, OTResult result) {
    OTByteCount left = 0;
    if (result == kOTNoDataErr || OTCountDataBytes(provider, &left) == kOTNoDataErr || left == 0) {
        Atomic_ClearBit(&head->flags, kDataWaiting);
    }
}

void DeliverReceived(NetEndpoint* head, void* block, OTFlags flags) {
    bool expedited = (flags & T_EXPEDITED) != 0;
    BlockQueue_Put(expedited ? head->queue4 : head->queue3, block);
    Net_Tell(head, expedited ? kNetEventExpeditedData : kNetEventData);
}

void Announce(NetEndpoint* head) {
    Net_Register(head, head->kind);
    Net_Tell(head, kNetEventCreated);
    Net_Tell(head, kNetEventClosed);
}

OSStatus OpenProvider(NetEndpoint* head, const char* configuration, EndpointRef* provider) {
    OTConfigurationRef config =
        head->protocol == kNetProtocolTCP ? OTCreateConfiguration(configuration) : nullptr;
    if (config == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus error = kOTNoError;
    *provider = OTOpenEndpointInContext(config, 0, nullptr, &error, nullptr);
    if (*provider == nullptr) {
        return kNetErrNoProvider;
    }
    return NotifierLock_InitForProvider(&head->lock, *provider);
}

OSStatus AttachNotifier(EndpointRef provider, OTNotifyProcPtr notifier, void* context) {
    if (OTInstallNotifier(provider, NewOTNotifyUPP(notifier), context) != kOTNoError ||
        OTSetAsynchronous(provider) != kOTNoError ||
        OTUseSyncIdleEvents(provider, true) != kOTNoError) {
        return kNetErrTransport;
    }
    return kLibNoErr;
}

OSStatus BindProvider(EndpointRef provider, const NetAddress* wanted, UInt32 queueLength,
                      NetAddress* local) {
    InetAddress request{};
    bool asked = false;
    if (wanted != nullptr && NetAddress_Type(wanted) == kNetAddressInet) {
        UInt16 port = 0;
        UInt32 host = 0;
        NetAddress_GetInet(wanted, &port, &host);
        if (port != 0 || host != 0) {
            OTInitInetAddress(&request, port, host);
            asked = true;
        }
    }
    InetAddress bound{};
    TBind ask{};
    ask.addr.buf = reinterpret_cast<UInt8*>(&request);
    ask.addr.len = asked ? sizeof request : 0;
    ask.addr.maxlen = sizeof request;
    ask.qlen = queueLength;
    TBind answer{};
    answer.addr.buf = reinterpret_cast<UInt8*>(&bound);
    answer.addr.maxlen = sizeof bound;
    if (OTBind(provider, &ask, &answer) != kOTNoError) {
        return kNetErrBind;
    }
    NetAddress_SetInet(local, bound.fPort, bound.fHost);
    return kLibNoErr;
}

namespace {

OSStatus Option(EndpointRef provider, UInt32 level, UInt32 name, UInt32 size, UInt32 flags,
                UInt32* value) {
    UInt8 buffer[kOTFourByteOptionSize] = {};
    auto* option = reinterpret_cast<TOption*>(buffer);
    option->len = 16 + size;
    option->level = level;
    option->name = name;
    if (size == 1) {
        buffer[16] = UInt8(*value);
    } else {
        std::memcpy(buffer + 16, value, 4);
    }
    TOptMgmt request{};
    request.opt.buf = buffer;
    request.opt.len = option->len;
    request.opt.maxlen = sizeof buffer;
    request.flags = flags;
    TOptMgmt returned{};
    returned.opt.buf = buffer;
    returned.opt.maxlen = sizeof buffer;
    OSStatus result = OTOptionManagement(provider, &request, &returned);
    if (result == kOTNoError) {
        if (size == 1) {
            *value = buffer[16];
        } else {
            std::memcpy(value, buffer + 16, 4);
        }
    }
    return result;
}

} // namespace

OSStatus SetOption(EndpointRef provider, UInt32 level, UInt32 name, UInt32 size, UInt32 value) {
    return Option(provider, level, name, size, T_NEGOTIATE, &value);
}

OSStatus GetOption(EndpointRef provider, UInt32 level, UInt32 name, UInt32 size, UInt32* current) {
    *current = 0;
    return Option(provider, level, name, size, T_CURRENT, current);
}

OSStatus AllowAddressReuse(EndpointRef provider) {
    return SetOption(provider, INET_IP, IP_REUSEADDR_OT, 4, 1) == kOTNoError ? kLibNoErr
                                                                             : kNetErrTransport;
}

void DropProvider(EndpointRef provider) {
    if (provider == nullptr) {
        return;
    }
    OTRemoveNotifier(provider);
    if (OTSetSynchronous(provider) != kOTOutStateErr) {
        OTCloseProvider(provider);
    }
}

} // namespace NetInternal
