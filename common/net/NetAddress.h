#pragma once
// The one address type of the network library: a length word and 256 bytes holding a TCP/IP
// or AppleTalk DDP address in transport form (first 16-bit word: the type). Plain value,
// any thread.

#include "Carbon/MacTypes.h"

#include <cstdint>

constexpr UInt16 kNetAddressEmpty = 0;
constexpr UInt16 kNetAddressInet = 2;
constexpr UInt16 kNetAddressDDP = 0x100;
constexpr UInt32 kNetAddressBytes = 256;
constexpr UInt32 kNetAddressInetLength = 16;
constexpr UInt32 kNetAddressDDPLength = 8;
// Room NetAddress_ToText needs.
constexpr UInt32 kNetAddressTextSize = 22;

struct NetAddress {
    UInt32 length;
    UInt8 address[kNetAddressBytes];
};

// The address type (first word AND 0x0FFF).
UInt16 NetAddress_Type(const NetAddress* address);

void NetAddress_Clear(NetAddress* address);
void NetAddress_SetInet(NetAddress* address, UInt16 port, UInt32 host);
void NetAddress_SetDDP(NetAddress* address, UInt16 network, UInt8 node, UInt8 socket,
                       UInt8 ddpType);
// Protocol 0 TCP/IP, 1 AppleTalk; any other leaves the address cleared.
void NetAddress_InitAny(NetAddress* address, UInt16 protocol);
void NetAddress_GetInet(const NetAddress* address, UInt16* port, UInt32* host);
void NetAddress_GetDDP(const NetAddress* address, UInt16* network, UInt8* node, UInt8* socket,
                       UInt8* ddpType);
// Copies the length word and that many bytes (a length beyond the buffer is cut to it).
void NetAddress_Copy(NetAddress* destination, const NetAddress* source);
bool NetAddress_IsAppleTalk(const NetAddress* address);
bool NetAddress_IsEmpty(const NetAddress* address);
bool NetAddress_Equal(const NetAddress* a, const NetAddress* b);

void NetAddress_MakeBroadcast(NetAddress* destination, const NetAddress* source);
bool NetAddress_IsBroadcastFor(const NetAddress* a, const NetAddress* b);
bool NetAddress_MakeBroadcastWithMask(NetAddress* destination, const NetAddress* source,
                                      const NetAddress* mask);

// Writes the text form into buffer (at least kNetAddressTextSize bytes); other types leave the
// buffer alone.
void NetAddress_ToText(const NetAddress* address, char* buffer);
