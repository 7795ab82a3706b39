#include "OpenTransport/OpenTransportProviders.h"

#include "Carbon/Gestalt.h"
#include "OpenTransport/FakeEndpoint.h"
#include "OpenTransport/InternetServices.h"
#include "OpenTransport/OTTesting.h"
#include "OpenTransport/Provider.h"
#include "OpenTransport/SocketEndpoint.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace OTInternal;

struct OTConfiguration {
    enum class Kind { Udp, Tcp, Dns } kind;
};

namespace {
OTConfiguration gDefaultInternetServices{OTConfiguration::Kind::Dns};
} // namespace

const OTConfigurationRef kDefaultInternetServicesPath = &gDefaultInternetServices;

namespace {

// The transport reports itself present at version 1.3 with TCP/IP loaded; AppleTalk is absent.
constexpr SInt32 kTransportAttributes =
    gestaltOpenTptPresentMask | gestaltOpenTptTCPPresentMask | gestaltOpenTptTCPLoadedMask;
constexpr SInt32 kTransportVersion = 0x01300000;

std::mutex gInterfaceMutex;
std::vector<OTTesting::InterfaceEntry> gInterfaces;

struct Interface {
    std::string name;
    std::vector<InetHost> addresses;
    InetHost netmask;
    InetHost broadcast;
};

// The IPv4 interfaces that are up, in the system's order, each with its addresses.
std::vector<Interface> Interfaces() {
    std::vector<Interface> result;
    auto add = [&](const std::string& name, InetHost address, InetHost mask, InetHost broadcast) {
        for (auto& known : result) {
            if (known.name == name) {
                known.addresses.push_back(address);
                return;
            }
        }
        result.push_back(Interface{name, {address}, mask, broadcast});
    };
    {
        std::lock_guard<std::mutex> lock(gInterfaceMutex);
        if (!gInterfaces.empty()) {
            for (const auto& entry : gInterfaces) {
                add(entry.name, entry.address, 0, 0);
            }
            return result;
        }
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return result;
    }
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        auto host = [](const sockaddr* address) -> InetHost {
            return address == nullptr
                       ? 0
                       : ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        };
        InetHost broadcast =
            (entry->ifa_flags & IFF_BROADCAST) != 0 ? host(entry->ifa_broadaddr) : 0;
        add(entry->ifa_name, host(entry->ifa_addr), host(entry->ifa_netmask), broadcast);
    }
    freeifaddrs(list);
    return result;
}

template <typename Call> auto WithProvider(ProviderRef ref, OTResult missing, Call call) {
    ProviderPtr provider = Lookup(ref);
    if (!provider) {
        return decltype(call(*provider))(missing);
    }
    return call(*provider);
}

} // namespace

OTNotifyUPP NewOTNotifyUPP(OTNotifyProcPtr proc) {
    return proc;
}
void DisposeOTNotifyUPP(OTNotifyUPP) {}

void OTInitInetAddress(InetAddress* address, InetPort port, InetHost host) {
    std::memset(address, 0, sizeof *address);
    address->fAddressType = AF_INET_OT;
    address->fPort = port;
    address->fHost = host;
}

OSStatus InitOpenTransportInContext(UInt32, OTClientContextPtr* outContext) {
    if (outContext != nullptr) {
        *outContext = nullptr;
    }
    return kOTNoError;
}

void CloseOpenTransportInContext(OTClientContextPtr) {}

OSErr OTGestalt(OSType selector, SInt32* response) {
    OSErr error = Gestalt(selector, response);
    if (error != gestaltUndefSelectorErr) {
        return error;
    }
    if (selector == gestaltOpenTpt || selector == gestaltOpenTptVersions) {
        if (response != nullptr) {
            *response = selector == gestaltOpenTpt ? kTransportAttributes : kTransportVersion;
        }
        return 0;
    }
    return error;
}

OTConfigurationRef OTCreateConfiguration(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    if (std::strcmp(path, "udp") == 0) {
        return new OTConfiguration{OTConfiguration::Kind::Udp};
    }
    if (std::strcmp(path, "tcp") == 0) {
        return new OTConfiguration{OTConfiguration::Kind::Tcp};
    }
    if (std::strcmp(path, "dns") == 0) {
        return new OTConfiguration{OTConfiguration::Kind::Dns};
    }
    return nullptr;
}

void OTDestroyConfiguration(OTConfigurationRef config) {
    if (config != kDefaultInternetServicesPath) {
        delete config;
    }
}

EndpointRef OTOpenEndpointInContext(OTConfigurationRef config, OTOpenFlags, TEndpointInfo*,
                                    OSStatus* err, OTClientContextPtr) {
    if (config == nullptr || config == kDefaultInternetServicesPath ||
        config->kind == OTConfiguration::Kind::Dns) {
        OTDestroyConfiguration(config);
        if (err != nullptr) {
            *err = kOTBadNameErr;
        }
        return nullptr;
    }
    bool stream = config->kind == OTConfiguration::Kind::Tcp;
    OTDestroyConfiguration(config);
    ProviderPtr provider = MakeFakeEndpointIfWanted(stream);
    if (!provider) {
        provider = MakeSocketEndpoint(stream);
    }
    if (err != nullptr) {
        *err = kOTNoError;
    }
    return Register(std::move(provider));
}

InetSvcRef OTOpenInternetServicesInContext(OTConfigurationRef config, OTOpenFlags, OSStatus* err,
                                           OTClientContextPtr) {
    OTDestroyConfiguration(config);
    if (err != nullptr) {
        *err = kOTNoError;
    }
    return Register(MakeInternetServices());
}

OSStatus OTCloseProvider(ProviderRef ref) {
    ProviderPtr provider = Unregister(ref);
    if (!provider) {
        return kOTBadReferenceErr;
    }
    provider->markClosed();
    provider->release();
    return kOTNoError;
}

OSStatus OTInstallNotifier(ProviderRef ref, OTNotifyUPP proc, void* context) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.installNotifier(proc, context); });
}

void OTRemoveNotifier(ProviderRef ref) {
    if (ProviderPtr provider = Lookup(ref)) {
        provider->removeNotifier();
    }
}

OSStatus OTSetAsynchronous(ProviderRef ref) {
    return WithProvider(ref, kOTBadReferenceErr, [&](Provider& p) {
        p.setSynchronous(false);
        return OSStatus(kOTNoError);
    });
}

OSStatus OTSetSynchronous(ProviderRef ref) {
    return WithProvider(ref, kOTBadReferenceErr, [&](Provider& p) {
        p.setSynchronous(true);
        return OSStatus(kOTNoError);
    });
}

Boolean OTIsSynchronous(ProviderRef ref) {
    return WithProvider(ref, 1, [&](Provider& p) { return Boolean(p.isSynchronous()); });
}

OSStatus OTUseSyncIdleEvents(ProviderRef ref, Boolean) {
    return Lookup(ref) ? kOTNoError : kOTBadReferenceErr;
}

Boolean OTEnterNotifier(ProviderRef ref) {
    return WithProvider(ref, 0, [&](Provider& p) { return Boolean(p.enterNotifier()); });
}

void OTLeaveNotifier(ProviderRef ref) {
    if (ProviderPtr provider = Lookup(ref)) {
        provider->leaveNotifier();
    }
}

OSStatus OTBind(EndpointRef ref, TBind* request, TBind* returned) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.bind(request, returned); });
}
OSStatus OTUnbind(EndpointRef ref) {
    return WithProvider(ref, kOTBadReferenceErr, [&](Provider& p) { return p.unbind(); });
}
OTResult OTLook(EndpointRef ref) {
    return WithProvider(ref, kOTBadReferenceErr, [&](Provider& p) { return p.look(); });
}
OTResult OTCountDataBytes(EndpointRef ref, OTByteCount* count) {
    if (count != nullptr) {
        *count = 0;
    }
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.countDataBytes(count); });
}
OTResult OTGetEndpointState(EndpointRef ref) {
    return WithProvider(ref, kOTBadReferenceErr, [&](Provider& p) { return p.endpointState(); });
}
OSStatus OTOptionManagement(EndpointRef ref, TOptMgmt* request, TOptMgmt* returned) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.optionManagement(request, returned); });
}
OSStatus OTGetProtAddress(EndpointRef ref, TBind* boundAddr, TBind* peerAddr) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.protAddress(boundAddr, peerAddr); });
}
SInt32 OTIoctl(ProviderRef ref, UInt32 command, void* data) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.ioctl(command, data); });
}
OSStatus OTSndUData(EndpointRef ref, TUnitData* data) {
    return WithProvider(ref, kOTBadReferenceErr, [&](Provider& p) { return p.sndUData(data); });
}
OSStatus OTRcvUData(EndpointRef ref, TUnitData* data, OTFlags* flags) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.rcvUData(data, flags); });
}
OSStatus OTRcvUDErr(EndpointRef ref, TUDErr* error) {
    return WithProvider(ref, kOTBadReferenceErr, [&](Provider& p) { return p.rcvUDErr(error); });
}
OSStatus OTConnect(EndpointRef ref, TCall* sndCall, TCall* rcvCall) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.connect(sndCall, rcvCall); });
}
OSStatus OTRcvConnect(EndpointRef ref, TCall* call) {
    return WithProvider(ref, kOTBadReferenceErr, [&](Provider& p) { return p.rcvConnect(call); });
}
OSStatus OTListen(EndpointRef ref, TCall* call) {
    return WithProvider(ref, kOTBadReferenceErr, [&](Provider& p) { return p.listen(call); });
}
OSStatus OTAccept(EndpointRef listener, EndpointRef worker, TCall* call) {
    ProviderPtr acceptor = Lookup(worker);
    if (!acceptor) {
        return kOTBadReferenceErr;
    }
    return WithProvider(listener, kOTBadReferenceErr,
                        [&](Provider& p) { return p.accept(acceptor.get(), call); });
}
OSStatus OTSndDisconnect(EndpointRef ref, TCall* call) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.sndDisconnect(call); });
}
OSStatus OTRcvDisconnect(EndpointRef ref, TDiscon* discon) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.rcvDisconnect(discon); });
}
OSStatus OTSndOrderlyDisconnect(EndpointRef ref) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.sndOrderlyDisconnect(); });
}
OSStatus OTRcvOrderlyDisconnect(EndpointRef ref) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.rcvOrderlyDisconnect(); });
}
OTResult OTSnd(EndpointRef ref, void* buffer, OTByteCount bytes, OTFlags flags) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.snd(buffer, bytes, flags); });
}
OTResult OTRcv(EndpointRef ref, void* buffer, OTByteCount bytes, OTFlags* flags) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.rcv(buffer, bytes, flags); });
}
OSStatus OTInetStringToAddress(InetSvcRef ref, char* name, InetHostInfo* hostInfo) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.stringToAddress(name, hostInfo); });
}
OSStatus OTInetAddressToName(InetSvcRef ref, InetHost host, char* name) {
    return WithProvider(ref, kOTBadReferenceErr,
                        [&](Provider& p) { return p.addressToName(host, name); });
}

OSStatus OTInetGetInterfaceInfo(InetInterfaceInfo* info, SInt32 index) {
    std::vector<Interface> interfaces = Interfaces();
    if (info == nullptr || index < 0 || std::size_t(index) >= interfaces.size()) {
        return kOTNotFoundErr;
    }
    const Interface& chosen = interfaces[std::size_t(index)];
    std::memset(info, 0, sizeof *info);
    info->fAddress = chosen.addresses.front();
    info->fNetmask = chosen.netmask;
    info->fBroadcastAddr = chosen.broadcast;
    info->fIPSecondaryCount = UInt32(chosen.addresses.size() - 1);
    return kOTNoError;
}

OSStatus OTInetGetSecondaryAddresses(InetHost* addresses, UInt32* count, SInt32 index) {
    std::vector<Interface> interfaces = Interfaces();
    if (addresses == nullptr || count == nullptr || index < 0 ||
        std::size_t(index) >= interfaces.size()) {
        return kOTNotFoundErr;
    }
    const Interface& chosen = interfaces[std::size_t(index)];
    UInt32 written = 0;
    for (std::size_t i = 1; i < chosen.addresses.size() && written < *count; ++i) {
        addresses[written++] = chosen.addresses[i];
    }
    *count = written;
    return kOTNoError;
}

namespace OTTesting {

void SetInterfaces(const std::vector<InterfaceEntry>& interfaces) {
    std::lock_guard<std::mutex> lock(gInterfaceMutex);
    gInterfaces = interfaces;
}

} // namespace OTTesting
