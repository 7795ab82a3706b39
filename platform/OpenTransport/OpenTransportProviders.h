#pragma once
// The internet side of the transport services: addresses, options, name services, interface
// queries and the attributes the transport reports. AppleTalk is not offered: its attribute
// bits read clear and its providers cannot be opened.

#include "OpenTransport/OpenTransport.h"

constexpr UInt16 AF_INET_OT = 2;
constexpr UInt16 AF_DNS_OT = 42;

// A TCP/IP address; numbers in host order (the socket layer converts them).
struct InetAddress {
    UInt16 fAddressType; // AF_INET_OT
    UInt16 fPort;
    UInt32 fHost;
    UInt8 fUnused[8];
};
using InetHost = UInt32;
using InetPort = UInt16;

void OTInitInetAddress(InetAddress* address, InetPort port, InetHost host);

// Option levels and names.
constexpr UInt32 INET_IP = 0;
constexpr UInt32 INET_TCP = 6;
constexpr UInt32 INET_UDP = 17;
constexpr UInt32 IP_TTL_OT = 3;
constexpr UInt32 IP_REUSEADDR_OT = 4;
constexpr UInt32 UDP_RX_ICMP = 2;

// Name services.
constexpr UInt32 kMaxHostAddrs = 10;
constexpr UInt32 kMaxHostNameLen = 255;
struct InetHostInfo {
    char name[kMaxHostNameLen + 1];
    InetHost addrs[kMaxHostAddrs];
};

InetSvcRef OTOpenInternetServicesInContext(OTConfigurationRef config, OTOpenFlags flags,
                                           OSStatus* err, OTClientContextPtr context);
// Asynchronous: the answer is written into hostInfo and T_DNRSTRINGTOADDRCOMPLETE follows on
// the notifier; an answer that arrives after the provider was closed is discarded. A dotted
// address is answered without a lookup.
OSStatus OTInetStringToAddress(InetSvcRef ref, char* name, InetHostInfo* hostInfo);
// Asynchronous: name (256 bytes) receives the host's name; T_DNRADDRTONAMECOMPLETE follows.
OSStatus OTInetAddressToName(InetSvcRef ref, InetHost host, char* name);

// Interfaces: index 0, 1, ... while the call answers 0.
struct InetInterfaceInfo {
    InetHost fAddress;
    InetHost fNetmask;
    InetHost fBroadcastAddr;
    InetHost fDefaultGatewayAddr;
    InetHost fDNSAddr;
    UInt16 fVersion;
    UInt16 fHWAddrLen;
    UInt8* fHWAddr;
    UInt32 fDomainName;
    char* fReserved;
    char fDomainNameText[256];
    UInt32 fIPSecondaryCount;
    UInt8 fReserved2[252];
};
OSStatus OTInetGetInterfaceInfo(InetInterfaceInfo* info, SInt32 index);
// Up to *count secondary addresses of the interface; *count becomes the number written.
OSStatus OTInetGetSecondaryAddresses(InetHost* addresses, UInt32* count, SInt32 index);

// Attributes of the transport, as the 'otan' and 'otvr' system attribute selectors report them
// (the platform's Gestalt answers first; these are the transport's own answers behind it).
constexpr OSType gestaltOpenTpt = FourCharCodeOf("otan");
constexpr OSType gestaltOpenTptVersions = FourCharCodeOf("otvr");
constexpr SInt32 gestaltOpenTptPresentMask = 0x1;
constexpr SInt32 gestaltOpenTptAppleTalkPresentMask = 0x4;
constexpr SInt32 gestaltOpenTptAppleTalkLoadedMask = 0x8;
constexpr SInt32 gestaltOpenTptTCPPresentMask = 0x10;
constexpr SInt32 gestaltOpenTptTCPLoadedMask = 0x20;
// Gestalt's answer, or for the two selectors above the transport's own when Gestalt has none.
OSErr OTGestalt(OSType selector, SInt32* response);
