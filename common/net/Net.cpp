#include "net/Net.h"

#include "Carbon/Clocks.h"
#include "OpenTransport/OpenTransportProviders.h"
#include "core/CString.h"
#include "core/FormatConversion.h"
#include "core/Locks.h"
#include "core/Memory.h"
#include "core/Runtime.h"
#include "net/NetEndpoint.h"

#include <unistd.h>

#include <vector>

namespace {

constexpr SInt32 kMinimumVersion = 0x0110FFFF;   // 1.1.1 or later
constexpr SInt32 kSecondaryVersion = 0x012FFFFF; // 1.3 or later
constexpr UInt32 kLoopbackHost = 0x7F000001;

UInt32 gStartedMask = 0;
bool gModuleInitialised = false;
bool gLibraryInitialised = false;

bool Attributes(SInt32 required) {
    SInt32 response = 0;
    return OTGestalt(gestaltOpenTpt, &response) == 0 && (response & required) == required;
}

SInt32 Version() {
    SInt32 response = 0;
    return OTGestalt(gestaltOpenTptVersions, &response) == 0 ? response : 0;
}

bool EnterProviderNotifier(void* provider) {
    return OTEnterNotifier(static_cast<ProviderRef>(provider));
}
void LeaveProviderNotifier(void* provider) {
    OTLeaveNotifier(static_cast<ProviderRef>(provider));
}

// Opens the transport and lends the core's notifier lock the transport's notifier procedures,
// so that a lock tied to a provider keeps that provider's notifier out.
bool InitTransport() {
    if (InitOpenTransportInContext(kInitOTForApplicationMask, nullptr) != kOTNoError) {
        return false;
    }
    NotifierLock_SetProviderProcs(EnterProviderNotifier, LeaveProviderNotifier);
    return true;
}

} // namespace

UInt32 Net_StartedMask() {
    return gStartedMask;
}
bool OTNet_IsInitialised() {
    return gModuleInitialised;
}

void Net_ResetForTesting() {
    gStartedMask = 0;
    gModuleInitialised = false;
    gLibraryInitialised = false;
}

OSStatus Net_Initialize(UInt32 familyMask) {
    if (!Library_IsStarted()) {
        OSStatus status = Library_Startup();
        if (status != kLibNoErr) {
            return status;
        }
    }
    if ((familyMask & kNetFamilyTCP) != 0) {
        OSStatus status = OTNet_Startup(kNetFamilyTCP);
        if (status != kLibNoErr) {
            return status;
        }
        gStartedMask |= kNetFamilyTCP;
    }
    if ((familyMask & kNetFamilyAppleTalk) != 0) {
        OSStatus status = OTNet_Startup(kNetFamilyAppleTalk);
        if (status != kLibNoErr) {
            return status;
        }
        gStartedMask |= kNetFamilyAppleTalk;
    }
    Library_RemoveIdleTimer();
    // Adding an exit procedure installs the exit handling and the idle timer again only the
    // first time; a later start must not leave the process without them.
    Library_InstallExitHandling();
    Library_AddExitProc(Net_ExitProc);
    Library_AddIdleProc(Net_IdleProc);
    Library_SetIdleQuietTest(Net_IdleProc, Net_NoEndpoints);
    if (gStartedMask == 0) {
        return kNetErrNoTransport;
    }
    return (familyMask & gStartedMask) == familyMask ? kLibNoErr : kNetErrNoTransport;
}

void Net_ExitProc() {
    for (UInt32 family : {kNetFamilyAppleTalk, kNetFamilyTCP}) {
        if ((gStartedMask & family) != 0) {
            OTNet_Shutdown();
            gStartedMask &= ~family;
        }
    }
}

void Net_IdleProc() {
    if ((gStartedMask & (kNetFamilyTCP | kNetFamilyAppleTalk)) != 0) {
        Net_IdleAll();
    }
}

OSStatus Net_GetZones(UInt16 protocol, char** zones, UInt32 operation, UInt32 which) {
    if ((gStartedMask & (1u << protocol)) == 0) {
        return kLibErrBadState;
    }
    return OTNet_AppleTalkZones(protocol, zones, operation, which);
}

UInt32 Net_GetTransportMask() {
    return (Net_IsTransportAvailable(0) ? 1u : 0u) | (Net_IsTransportAvailable(1) ? 2u : 0u);
}

bool Net_IsTransportAvailable(UInt16 protocol) {
    return (protocol < 2 && (gStartedMask & (1u << protocol)) != 0) ||
           OTNet_TransportUsable(protocol);
}

bool Net_IsTransportConfigured(UInt16 protocol) {
    return (protocol < 2 && (gStartedMask & (1u << protocol)) != 0) ||
           OTNet_TransportConfigured(protocol);
}

UInt32 Net_GetLocalAddresses(UInt16 protocol, NetAddress* addresses, UInt32 n) {
    for (UInt32 i = 0; i < n; ++i) {
        NetAddress_Clear(&addresses[i]);
    }
    if (protocol >= 2 || (gStartedMask & (1u << protocol)) == 0) {
        return 0;
    }
    return OTNet_LocalAddresses(protocol, addresses, n);
}

OSStatus Net_GetFirstLocalAddress(UInt16 protocol, NetAddress* out) {
    return Net_GetLocalAddresses(protocol, out, 1) != 0 ? kLibNoErr : kNetErrNoAddress;
}

OSStatus OTNet_Startup(UInt32 familyMask) {
    if (!Library_IsStarted()) {
        OSStatus status = Library_Startup();
        if (status != kLibNoErr) {
            return status;
        }
    }
    if (!Attributes(gestaltOpenTptPresentMask) || Version() <= kMinimumVersion) {
        return kNetErrNoTransport;
    }
    if (((familyMask & kNetFamilyTCP) != 0 && !OTNet_HasTCP()) ||
        ((familyMask & kNetFamilyAppleTalk) != 0 && !OTNet_HasAppleTalk())) {
        return kNetErrNoTransport;
    }
    if (!gModuleInitialised && !gLibraryInitialised) {
        if (!InitTransport()) {
            return kNetErrNoTransport;
        }
        gModuleInitialised = true;
        gLibraryInitialised = true;
    }
    // The notifier procedures are the kinds' own functions here; nothing needs to be made.
    if ((familyMask & kNetFamilyTCP) != 0 && !OTNet_InitTCP()) {
        return kNetErrNoTransport;
    }
    if ((familyMask & kNetFamilyAppleTalk) != 0 && !OTNet_AppleTalkUsable()) {
        return kNetErrNoTransport;
    }
    return kLibNoErr;
}

OSStatus OTNet_Shutdown() {
    gModuleInitialised = false;
    return kLibNoErr;
}

void OTNet_Idle() {
    Net_IdleAll();
}

bool OTNet_HasTCP() {
    return Attributes(gestaltOpenTptPresentMask | gestaltOpenTptTCPPresentMask);
}

bool OTNet_InitTCP() {
    if (!OTNet_HasTCP()) {
        return false;
    }
    if (!gModuleInitialised) {
        if (!InitTransport()) {
            return false;
        }
        gModuleInitialised = true;
    }
    return true;
}

bool OTNet_TCPLoaded() {
    InetInterfaceInfo info;
    return Attributes(gestaltOpenTptPresentMask | gestaltOpenTptTCPPresentMask |
                      gestaltOpenTptTCPLoadedMask) &&
           OTInetGetInterfaceInfo(&info, 0) == kOTNoError;
}

bool OTNet_HasAppleTalk() {
    return Attributes(gestaltOpenTptPresentMask | gestaltOpenTptAppleTalkPresentMask |
                      gestaltOpenTptAppleTalkLoadedMask);
}

bool OTNet_AppleTalkUsable() {
    return OTNet_HasAppleTalk();
}

bool OTNet_AppleTalkLoaded() {
    return Attributes(gestaltOpenTptPresentMask | gestaltOpenTptAppleTalkPresentMask |
                      gestaltOpenTptAppleTalkLoadedMask);
}

bool OTNet_TransportUsable(UInt16 protocol) {
    switch (protocol) {
    case 0:
        return OTNet_HasTCP() && OTNet_InitTCP();
    case 1:
        return OTNet_HasAppleTalk() && OTNet_AppleTalkUsable();
    default:
        return false;
    }
}

bool OTNet_TransportConfigured(UInt16 protocol) {
    switch (protocol) {
    case 0:
        return OTNet_HasTCP() && OTNet_InitTCP() && OTNet_TCPLoaded();
    case 1:
        return OTNet_HasAppleTalk() && OTNet_AppleTalkUsable() && OTNet_AppleTalkLoaded();
    default:
        return false;
    }
}

UInt32 OTNet_TransportMask() {
    return Net_GetTransportMask();
}

UInt32 OTNet_LocalAddresses(UInt16 protocol, NetAddress* addresses, UInt32 n) {
    for (UInt32 i = 0; i < n; ++i) {
        NetAddress_Clear(&addresses[i]);
    }
    if (protocol != 0) {
        // AppleTalk services cannot be opened on this system.
        return 0;
    }
    std::vector<UInt32> hosts;
    auto addUnique = [&](UInt32 host) {
        for (UInt32 known : hosts) {
            if (known == host) {
                return;
            }
        }
        hosts.push_back(host);
    };
    bool secondaries = Version() > kSecondaryVersion;
    InetInterfaceInfo info;
    // The interface list is finite; the bound only guards against a list that never ends.
    for (SInt32 index = 0; index < 256 && OTInetGetInterfaceInfo(&info, index) == kOTNoError;
         ++index) {
        if (info.fAddress != 0) {
            addUnique(info.fAddress);
        }
        if (secondaries && info.fIPSecondaryCount != 0) {
            std::vector<InetHost> extra(info.fIPSecondaryCount);
            UInt32 count = info.fIPSecondaryCount;
            if (OTInetGetSecondaryAddresses(extra.data(), &count, index) != kOTNoError) {
                return 0;
            }
            for (UInt32 i = 0; i < count && i < extra.size(); ++i) {
                if (extra[i] != kLoopbackHost) {
                    addUnique(extra[i]);
                }
            }
        }
    }
    hosts.push_back(kLoopbackHost);
    for (UInt32 i = 0; i < n && i < hosts.size(); ++i) {
        NetAddress_SetInet(&addresses[i], 0, hosts[i]);
    }
    return UInt32(hosts.size());
}

OSStatus OTNet_FirstLocalAddress(UInt16 protocol, NetAddress* out) {
    return OTNet_LocalAddresses(protocol, out, 1) != 0 ? kLibNoErr : kNetErrNoAddress;
}

OSStatus OTNet_AppleTalkZones(UInt16 protocol, char** zones, UInt32 operation, UInt32) {
    if (operation == kNetZonesNone) {
        return kLibNoErr;
    }
    if (operation != kNetZonesFetch) {
        return kLibErrUnsupported;
    }
    *zones = nullptr;
    if (protocol != 1) {
        return kLibErrUnsupported;
    }
    // No AppleTalk services exist to ask.
    return kNetErrTransport;
}

void OTNet_MakeUniqueName(const char* name, char* output, UInt32 attempt) {
    const char* const kHex = FormatConversion::kUpperDigits;
    const char* colon = name;
    while (*colon != '\0' && *colon != ':') {
        ++colon;
    }
    UInt32 room = kNetNameBytes - 1;
    UInt32 used = 0;
    for (const char* p = name; p < colon && used < room; ++p) {
        output[used++] = *p;
    }
    if (attempt > 0) {
        UInt32 value = (TickCount() * (2 * attempt + 1)) & 0xFFFF;
        char suffix[5] = {'-', kHex[(value >> 12) & 0xF], kHex[(value >> 8) & 0xF],
                          kHex[(value >> 4) & 0xF], kHex[value & 0xF]};
        for (char c : suffix) {
            if (used < room) {
                output[used++] = c;
            }
        }
    }
    for (const char* p = colon; *p != '\0' && used < room; ++p) {
        output[used++] = *p;
    }
    output[used] = '\0';
}

OSStatus OTNet_GetHostName(char* buffer) {
    buffer[0] = '\0';
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return kNetErrNoAddress;
    }
    CStr_CopyBounded(buffer, name, 256);
    return kLibNoErr;
}
