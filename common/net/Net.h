#pragma once
// The network library's front end: starting it for TCP/IP (and, where the system has it,
// AppleTalk), its exit and idle procedures, the transport tests, the local addresses and the
// host name. Main thread.

#include "Carbon/MacTypes.h"
#include "net/NetAddress.h"
#include "net/NetStatus.h"

constexpr UInt32 kNetFamilyTCP = 1;
constexpr UInt32 kNetFamilyAppleTalk = 2;

constexpr UInt32 kNetZonesNone = 0x20000;
constexpr UInt32 kNetZonesFetch = 0x20001;

OSStatus Net_Initialize(UInt32 familyMask);
void Net_ExitProc();
void Net_IdleProc();
// The family bits started and not yet shut down.
UInt32 Net_StartedMask();
OSStatus Net_GetZones(UInt16 protocol, char** zones, UInt32 operation, UInt32 which);
UInt32 Net_GetTransportMask();
bool Net_IsTransportAvailable(UInt16 protocol);
bool Net_IsTransportConfigured(UInt16 protocol);
// Clears the n addresses, fills up to n of them and answers how many the machine has.
UInt32 Net_GetLocalAddresses(UInt16 protocol, NetAddress* addresses, UInt32 n);
OSStatus Net_GetFirstLocalAddress(UInt16 protocol, NetAddress* out);

OSStatus OTNet_Startup(UInt32 familyMask);
OSStatus OTNet_Shutdown();
void OTNet_Idle();
bool OTNet_HasTCP();
bool OTNet_InitTCP();
bool OTNet_TCPLoaded();
bool OTNet_HasAppleTalk();
bool OTNet_AppleTalkUsable();
bool OTNet_AppleTalkLoaded();
bool OTNet_TransportUsable(UInt16 protocol);
bool OTNet_TransportConfigured(UInt16 protocol);
UInt32 OTNet_TransportMask();
UInt32 OTNet_LocalAddresses(UInt16 protocol, NetAddress* addresses, UInt32 n);
OSStatus OTNet_FirstLocalAddress(UInt16 protocol, NetAddress* out);
OSStatus OTNet_AppleTalkZones(UInt16 protocol, char** zones, UInt32 operation, UInt32 which);
// Writes into output (256 bytes) the object part of the NBP name, for attempt n > 0 followed by
// '-' and four hexadecimal digits, then the rest of the name; the result is cut to 255
// characters.
void OTNet_MakeUniqueName(const char* name, char* output, UInt32 attempt);
// buffer: 256 bytes.
OSStatus OTNet_GetHostName(char* buffer);
// True while the transport is initialised by this module.
bool OTNet_IsInitialised();
// Forgets the started families (tests that start the library over).
void Net_ResetForTesting();
