#pragma once
// The transport services the network library is written against: providers (endpoints and
// internet services) referred to by opaque references, asynchronous notifiers, the result and
// event codes, and the calls the library makes. Providers are backed by non-blocking sockets;
// notifiers run on the transport's notifier thread (or on the thread that leaves a notifier
// bracket), never concurrently for one provider. Every call may be made on any thread.

#include "Carbon/MacTypes.h"

#include <cstdint>

using OTResult = SInt32;
using OTStatus = SInt32;
using OTEventCode = UInt32;
using OTFlags = UInt32;
using OTByteCount = UInt32;
using OTSequence = SInt32;
using OTQLen = UInt32;
using OTReason = SInt32;
using OTXTIStates = UInt32;

struct OpaqueProviderRef;
using ProviderRef = OpaqueProviderRef*;
using EndpointRef = ProviderRef;
using InetSvcRef = ProviderRef;
using MapperRef = ProviderRef;
using OTClientContextPtr = void*;
constexpr ProviderRef kOTInvalidProviderRef = nullptr;
constexpr EndpointRef kOTInvalidEndpointRef = nullptr;

struct OTConfiguration;
using OTConfigurationRef = OTConfiguration*;

// A notifier: (context given at installation, event, result, cookie of the completed call).
using OTNotifyProcPtr = void (*)(void* context, OTEventCode code, OTResult result, void* cookie);
using OTNotifyUPP = OTNotifyProcPtr;
OTNotifyUPP NewOTNotifyUPP(OTNotifyProcPtr proc);
void DisposeOTNotifyUPP(OTNotifyUPP upp);

// Result codes.
constexpr OTResult kOTNoError = 0;
constexpr OTResult kOTBadAddressErr = -3150;
constexpr OTResult kOTBadOptionErr = -3151;
constexpr OTResult kOTAccessErr = -3152;
constexpr OTResult kOTBadReferenceErr = -3153;
constexpr OTResult kOTNoAddressErr = -3154;
constexpr OTResult kOTOutStateErr = -3155;
constexpr OTResult kOTBadSequenceErr = -3156;
constexpr OTResult kOTSysErrorErr = -3157;
constexpr OTResult kOTLookErr = -3158;
constexpr OTResult kOTBadDataErr = -3159;
constexpr OTResult kOTBufferOverflowErr = -3160;
constexpr OTResult kOTFlowErr = -3161;
constexpr OTResult kOTNoDataErr = -3162;
constexpr OTResult kOTNoDisconnectErr = -3163;
constexpr OTResult kOTNoUDErrErr = -3164;
constexpr OTResult kOTBadFlagErr = -3165;
constexpr OTResult kOTNoReleaseErr = -3166;
constexpr OTResult kOTNotSupportedErr = -3167;
constexpr OTResult kOTStateChangeErr = -3168;
constexpr OTResult kOTBadNameErr = -3170;
constexpr OTResult kOTAddressBusyErr = -3172;
constexpr OTResult kOTCanceledErr = -3180;
constexpr OTResult kOTNotFoundErr = -3201;
constexpr OTResult kEBADFErr = -3208;
constexpr OTResult kOTOutOfMemoryErr = -3211;
constexpr OTResult kECONNREFUSEDErr = -3260;
constexpr OTResult kETIMEDOUTErr = -3259;
constexpr OTResult kEHOSTUNREACHErr = -3264;

// Event codes.
constexpr OTEventCode T_LISTEN = 0x0001;
constexpr OTEventCode T_CONNECT = 0x0002;
constexpr OTEventCode T_DATA = 0x0004;
constexpr OTEventCode T_EXDATA = 0x0008;
constexpr OTEventCode T_DISCONNECT = 0x0010;
constexpr OTEventCode T_UDERR = 0x0040;
constexpr OTEventCode T_ORDREL = 0x0080;
constexpr OTEventCode T_GODATA = 0x0100;
constexpr OTEventCode T_GOEXDATA = 0x0200;
constexpr OTEventCode T_PASSCON = 0x1000;
constexpr OTEventCode T_BINDCOMPLETE = 0x20000001;
constexpr OTEventCode T_UNBINDCOMPLETE = 0x20000002;
constexpr OTEventCode T_ACCEPTCOMPLETE = 0x20000003;
constexpr OTEventCode T_DISCONNECTCOMPLETE = 0x20000005;
constexpr OTEventCode T_OPTMGMTCOMPLETE = 0x20000006;
constexpr OTEventCode T_GETPROTADDRCOMPLETE = 0x20000008;
constexpr OTEventCode T_RESOLVEADDRCOMPLETE = 0x20000009;
constexpr OTEventCode T_LKUPNAMECOMPLETE = 0x2000000F;
constexpr OTEventCode T_LKUPNAMERESULT = 0x20000010;
constexpr OTEventCode kOTSyncIdleEvent = 0x20000011;
constexpr OTEventCode T_DNRSTRINGTOADDRCOMPLETE = 0x10000001;
constexpr OTEventCode T_DNRADDRTONAMECOMPLETE = 0x10000002;
constexpr OTEventCode kOTProviderWillClose = 0x24000001;
constexpr OTEventCode kOTProviderIsClosed = 0x24000002;

// Endpoint states.
constexpr OTXTIStates T_UNINIT = 0;
constexpr OTXTIStates T_UNBND = 1;
constexpr OTXTIStates T_IDLE = 2;
constexpr OTXTIStates T_OUTCON = 3;
constexpr OTXTIStates T_INCON = 4;
constexpr OTXTIStates T_DATAXFER = 5;
constexpr OTXTIStates T_OUTREL = 6;
constexpr OTXTIStates T_INREL = 7;

// Data flags.
constexpr OTFlags T_MORE = 0x0001;
constexpr OTFlags T_EXPEDITED = 0x0002;

// Option management flags.
constexpr OTFlags T_NEGOTIATE = 0x0004;
constexpr OTFlags T_CHECK = 0x0008;
constexpr OTFlags T_DEFAULT = 0x0010;
constexpr OTFlags T_CURRENT = 0x0080;
constexpr UInt32 T_SUCCESS = 0x0020;
constexpr UInt32 T_FAILURE = 0x0040;

// Stream ioctl: flush both directions.
constexpr UInt32 I_FLUSH = 0x4105;
constexpr UInt32 FLUSHRW = 3;

// A counted buffer: maxlen bytes of room at buf, len of them meaningful.
struct TNetbuf {
    OTByteCount maxlen;
    OTByteCount len;
    UInt8* buf;
};

struct TBind {
    TNetbuf addr;
    OTQLen qlen;
};

struct TUnitData {
    TNetbuf addr;
    TNetbuf opt;
    TNetbuf udata;
};

struct TUDErr {
    TNetbuf addr;
    TNetbuf opt;
    SInt32 error;
};

struct TCall {
    TNetbuf addr;
    TNetbuf opt;
    TNetbuf udata;
    OTSequence sequence;
};

struct TDiscon {
    TNetbuf udata;
    OTReason reason;
    OTSequence sequence;
};

// One option in an option buffer: len counts the whole record, value bytes included.
struct TOption {
    UInt32 len;
    UInt32 level;
    UInt32 name;
    UInt32 status;
    UInt32 value[1];
};
constexpr UInt32 kOTFourByteOptionSize = 20;
constexpr UInt32 kOTOneByteOptionSize = 17;

struct TOptMgmt {
    TNetbuf opt;
    OTFlags flags;
};

// Start and end of the transport for this process. Initialising also registers the notifier
// bracket with the common library's notifier lock.
OSStatus InitOpenTransportInContext(UInt32 flags, OTClientContextPtr* outContext);
void CloseOpenTransportInContext(OTClientContextPtr context);
constexpr UInt32 kInitOTForApplicationMask = 1;

// "udp", "tcp" and "dns"; any other name gives null. Consumed by the open call.
OTConfigurationRef OTCreateConfiguration(const char* path);
void OTDestroyConfiguration(OTConfigurationRef config);
// The configuration of the default internet services.
extern const OTConfigurationRef kDefaultInternetServicesPath;

using OTOpenFlags = UInt32;
struct TEndpointInfo;
EndpointRef OTOpenEndpointInContext(OTConfigurationRef config, OTOpenFlags flags,
                                    TEndpointInfo* info, OSStatus* err, OTClientContextPtr context);
// Closing forgets the provider at once: its reference is no longer valid (kOTBadReferenceErr)
// and no notifier of it runs after the call returns, except one already running on the calling
// thread.
OSStatus OTCloseProvider(ProviderRef ref);

OSStatus OTInstallNotifier(ProviderRef ref, OTNotifyUPP proc, void* context);
void OTRemoveNotifier(ProviderRef ref);
OSStatus OTSetAsynchronous(ProviderRef ref);
OSStatus OTSetSynchronous(ProviderRef ref);
Boolean OTIsSynchronous(ProviderRef ref);
// Asks for kOTSyncIdleEvent while a synchronous call waits; accepted and ignored here, since
// no call waits.
OSStatus OTUseSyncIdleEvents(ProviderRef ref, Boolean useEvents);
// The notifier bracket: while a thread is inside, no notifier of the provider runs on another
// thread; events that arrive meanwhile run when the bracket is left. Entering waits for a
// notifier running on another thread. True when the bracket was entered.
Boolean OTEnterNotifier(ProviderRef ref);
void OTLeaveNotifier(ProviderRef ref);

OSStatus OTBind(EndpointRef ref, TBind* request, TBind* returned);
OSStatus OTUnbind(EndpointRef ref);
OTResult OTLook(EndpointRef ref);
OTResult OTCountDataBytes(EndpointRef ref, OTByteCount* count);
OTResult OTGetEndpointState(EndpointRef ref);
OSStatus OTOptionManagement(EndpointRef ref, TOptMgmt* request, TOptMgmt* returned);
OSStatus OTGetProtAddress(EndpointRef ref, TBind* boundAddr, TBind* peerAddr);
SInt32 OTIoctl(ProviderRef ref, UInt32 command, void* data);

// Datagrams.
OSStatus OTSndUData(EndpointRef ref, TUnitData* data);
OSStatus OTRcvUData(EndpointRef ref, TUnitData* data, OTFlags* flags);
OSStatus OTRcvUDErr(EndpointRef ref, TUDErr* error);

// Connections. OTSnd and OTRcv answer the byte count or a negative result.
OSStatus OTConnect(EndpointRef ref, TCall* sndCall, TCall* rcvCall);
OSStatus OTRcvConnect(EndpointRef ref, TCall* call);
OSStatus OTListen(EndpointRef ref, TCall* call);
OSStatus OTAccept(EndpointRef listener, EndpointRef worker, TCall* call);
OSStatus OTSndDisconnect(EndpointRef ref, TCall* call);
OSStatus OTRcvDisconnect(EndpointRef ref, TDiscon* discon);
OSStatus OTSndOrderlyDisconnect(EndpointRef ref);
OSStatus OTRcvOrderlyDisconnect(EndpointRef ref);
OTResult OTSnd(EndpointRef ref, void* buffer, OTByteCount bytes, OTFlags flags);
OTResult OTRcv(EndpointRef ref, void* buffer, OTByteCount bytes, OTFlags* flags);
