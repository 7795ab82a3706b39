#pragma once
// Basic types and result codes of the desktop platform that the portable library is written
// against. Sizes are those of the original 32-bit platform.

#include <cstdint>

using OSStatus = std::int32_t;
using OSErr = std::int16_t;
using Boolean = unsigned char;
using OSType = std::uint32_t;
using FourCharCode = std::uint32_t;
using UInt8 = std::uint8_t;
using SInt8 = std::int8_t;
using UInt16 = std::uint16_t;
using SInt16 = std::int16_t;
using UInt32 = std::uint32_t;
using SInt32 = std::int32_t;
using UInt64 = std::uint64_t;
using SInt64 = std::int64_t;

using Ptr = char*;
using Handle = char**;
using Size = std::int32_t;

// Length-prefixed strings: a length byte followed by at most 255 bytes.
using Str255 = unsigned char[256];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;

// Time-outs of the Multiprocessing calls: positive values are milliseconds, negative values
// microseconds, 0 is immediate and kDurationForever waits without limit.
using Duration = std::int32_t;
constexpr Duration kDurationImmediate = 0;
constexpr Duration kDurationForever = 0x7FFFFFFF;
constexpr Duration kDurationMillisecond = 1;
constexpr Duration kDurationMicrosecond = -1;

// Nanoseconds since system start, as the up-time clock reports them.
using AbsoluteTime = std::uint64_t;
using Nanoseconds = std::uint64_t;

constexpr OSStatus noErr = 0;
constexpr OSStatus paramErr = -50;
constexpr OSStatus memFullErr = -108;
constexpr OSStatus nilHandleErr = -109;
constexpr OSStatus memWZErr = -111;
constexpr OSStatus memLockedErr = -117;
constexpr OSStatus gestaltUndefSelectorErr = -5551;
constexpr OSStatus kMPTimeoutErr = -29296;
constexpr OSStatus kMPInsufficientResourcesErr = -29298;
constexpr OSStatus kMPInvalidIDErr = -29299;

// A four-character code from its text, 'sysv' style: FOUR_CHAR("sysv").
constexpr FourCharCode FourCharCodeOf(const char (&text)[5]) {
    return (FourCharCode(std::uint8_t(text[0])) << 24) |
           (FourCharCode(std::uint8_t(text[1])) << 16) |
           (FourCharCode(std::uint8_t(text[2])) << 8) | FourCharCode(std::uint8_t(text[3]));
}
