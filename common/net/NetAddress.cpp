#include "net/NetAddress.h"

#include "core/FormatConversion.h"
#include "core/Memory.h"

#include <cstring>

namespace {

UInt16 ReadWord(const NetAddress* address, UInt32 offset) {
    UInt16 value = 0;
    std::memcpy(&value, address->address + offset, sizeof value);
    return value;
}

UInt32 ReadLong(const NetAddress* address, UInt32 offset) {
    UInt32 value = 0;
    std::memcpy(&value, address->address + offset, sizeof value);
    return value;
}

void WriteWord(NetAddress* address, UInt32 offset, UInt16 value) {
    std::memcpy(address->address + offset, &value, sizeof value);
}

void WriteLong(NetAddress* address, UInt32 offset, UInt32 value) {
    std::memcpy(address->address + offset, &value, sizeof value);
}

// The classful rule: class C and above get their last byte set, the rest their last two.
UInt32 ClassfulHostBits(UInt32 host) {
    return host > 0xBFFFFFFFu ? 0xFFu : 0xFFFFu;
}

char* AppendHex(char* out, UInt32 value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        *out++ = FormatConversion::kUpperDigits[(value >> (4 * i)) & 0xF];
    }
    return out;
}

char* AppendDecimal(char* out, UInt32 value) {
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = FormatConversion::kUpperDigits[value % 10];
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        *out++ = reversed[--count];
    }
    return out;
}

} // namespace

UInt16 NetAddress_Type(const NetAddress* address) {
    return UInt16(ReadWord(address, 0) & 0x0FFF);
}

void NetAddress_Clear(NetAddress* address) {
    std::memset(address, 0, sizeof *address);
}

void NetAddress_SetInet(NetAddress* address, UInt16 port, UInt32 host) {
    address->length = kNetAddressInetLength;
    WriteWord(address, 0, kNetAddressInet);
    WriteWord(address, 2, port);
    WriteLong(address, 4, host);
    std::memset(address->address + 8, 0, 8);
}

void NetAddress_SetDDP(NetAddress* address, UInt16 network, UInt8 node, UInt8 socket,
                       UInt8 ddpType) {
    address->length = kNetAddressDDPLength;
    WriteWord(address, 0, kNetAddressDDP);
    WriteWord(address, 2, network);
    address->address[4] = node;
    address->address[5] = socket;
    address->address[6] = ddpType;
    address->address[7] = 0;
}

void NetAddress_InitAny(NetAddress* address, UInt16 protocol) {
    NetAddress_Clear(address);
    if (protocol == 0) {
        NetAddress_SetInet(address, 0, 0);
    } else if (protocol == 1) {
        NetAddress_SetDDP(address, 0, 0, 0, 0);
    }
}

void NetAddress_GetInet(const NetAddress* address, UInt16* port, UInt32* host) {
    if (port != nullptr) {
        *port = ReadWord(address, 2);
    }
    if (host != nullptr) {
        *host = ReadLong(address, 4);
    }
}

void NetAddress_GetDDP(const NetAddress* address, UInt16* network, UInt8* node, UInt8* socket,
                       UInt8* ddpType) {
    if (network != nullptr) {
        *network = ReadWord(address, 2);
    }
    if (node != nullptr) {
        *node = address->address[4];
    }
    if (socket != nullptr) {
        *socket = address->address[5];
    }
    if (ddpType != nullptr) {
        *ddpType = address->address[6];
    }
}

void NetAddress_Copy(NetAddress* destination, const NetAddress* source) {
    UInt32 length = source->length > kNetAddressBytes ? kNetAddressBytes : source->length;
    destination->length = length;
    Mem_Move(destination->address, source->address, length);
}

bool NetAddress_IsAppleTalk(const NetAddress* address) {
    return NetAddress_Type(address) == kNetAddressDDP;
}

bool NetAddress_IsEmpty(const NetAddress* address) {
    return address->length < 2 || NetAddress_Type(address) == kNetAddressEmpty;
}

bool NetAddress_Equal(const NetAddress* a, const NetAddress* b) {
    UInt16 type = NetAddress_Type(a);
    if (type != NetAddress_Type(b)) {
        return false;
    }
    switch (type) {
    case kNetAddressInet:
        return ReadWord(a, 2) == ReadWord(b, 2) && ReadLong(a, 4) == ReadLong(b, 4);
    case kNetAddressDDP:
        return ReadWord(a, 2) == ReadWord(b, 2) && a->address[4] == b->address[4] &&
               a->address[5] == b->address[5];
    case kNetAddressEmpty:
        return true;
    default:
        return false;
    }
}

void NetAddress_MakeBroadcast(NetAddress* destination, const NetAddress* source) {
    switch (NetAddress_Type(source)) {
    case kNetAddressInet: {
        UInt32 host = ReadLong(source, 4);
        NetAddress_SetInet(destination, 0, host | ClassfulHostBits(host));
        break;
    }
    case kNetAddressDDP:
        NetAddress_SetDDP(destination, ReadWord(source, 2), 255, 0, 0);
        break;
    default:
        NetAddress_Clear(destination);
        break;
    }
}

bool NetAddress_IsBroadcastFor(const NetAddress* a, const NetAddress* b) {
    UInt16 type = NetAddress_Type(a);
    if (type != NetAddress_Type(b)) {
        return false;
    }
    switch (type) {
    case kNetAddressInet: {
        UInt32 host = ReadLong(b, 4);
        return ReadLong(a, 4) == (host | ClassfulHostBits(host));
    }
    case kNetAddressDDP:
        return ReadWord(a, 2) == ReadWord(b, 2);
    case kNetAddressEmpty:
        return true;
    default:
        return false;
    }
}

bool NetAddress_MakeBroadcastWithMask(NetAddress* destination, const NetAddress* source,
                                      const NetAddress* mask) {
    UInt16 type = NetAddress_Type(source);
    if (type == kNetAddressInet && ReadLong(mask, 4) != 0) {
        NetAddress_SetInet(destination, ReadWord(source, 2),
                           ReadLong(source, 4) | ~ReadLong(mask, 4));
        return true;
    }
    if (type == kNetAddressDDP && mask->address[4] != 0) {
        NetAddress_SetDDP(destination, ReadWord(source, 2), 255, source->address[5],
                          source->address[6]);
        return true;
    }
    if (type == kNetAddressInet || type == kNetAddressDDP) {
        NetAddress_Copy(destination, source);
    } else {
        NetAddress_Clear(destination);
    }
    return false;
}

void NetAddress_ToText(const NetAddress* address, char* buffer) {
    char* out = buffer;
    switch (NetAddress_Type(address)) {
    case kNetAddressInet: {
        UInt32 host = ReadLong(address, 4);
        for (int shift = 24; shift >= 0; shift -= 8) {
            out = AppendDecimal(out, (host >> shift) & 0xFF);
            if (shift != 0) {
                *out++ = '.';
            }
        }
        UInt16 port = ReadWord(address, 2);
        if (port != 0) {
            *out++ = ':';
            out = AppendDecimal(out, port);
        }
        break;
    }
    case kNetAddressDDP: {
        UInt16 network = ReadWord(address, 2);
        out = network == 0 ? (*out++ = '0', out) : AppendHex(out, network, 4);
        *out++ = '.';
        out = AppendHex(out, address->address[4], 2);
        if (address->address[5] != 0) {
            *out++ = ':';
            out = AppendHex(out, address->address[5], 2);
        }
        break;
    }
    default:
        return;
    }
    *out = '\0';
}
