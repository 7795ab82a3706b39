#pragma once
// Types and status codes of the movie and sound toolbox, beyond the platform's basic ones: 16.16
// fixed-point rates, time values, four-character codes written as text.

#include "Carbon/MacErrors.h"
#include "Carbon/MacTypes.h"

#include <cstdint>

using Fixed = std::int32_t;
using UnsignedFixed = std::uint32_t;
using Byte = std::uint8_t;
using ScriptCode = std::int16_t;
using TimeValue = std::int32_t;
using TimeScale = std::int32_t;
using ConstStr255Param = const unsigned char*;

// A four-character code from its text, first character in the high byte ('ima4' and the like).
constexpr OSType FOUR_CHAR(const char (&code)[5]) {
    return (OSType(std::uint8_t(code[0])) << 24) | (OSType(std::uint8_t(code[1])) << 16) |
           (OSType(std::uint8_t(code[2])) << 8) | OSType(std::uint8_t(code[3]));
}

// Sound and movie results.
constexpr OSErr siInvalidCompression = -223; // a compressor that has no encoder on this system
constexpr OSErr siUnknownInfoType = -231;
constexpr OSErr invalidMedia = -2008;
constexpr OSErr invalidTrack = -2009;
constexpr OSErr invalidMovie = -2010;
constexpr OSErr badComponentInstance = -2012;
constexpr OSErr badComponentType = -2016;
constexpr OSErr invalidAtomErr = -2021;
constexpr OSErr invalidAtomContainerErr = -2022;
constexpr OSErr cannotFindAtomErr = -2024;
constexpr OSErr notLeafAtomErr = -2026;
constexpr OSErr noCodecErr = -8961;

// Component calls answer an OSStatus; a selector a component does not know gives this one.
constexpr OSStatus badComponentSelector = OSStatus(0x80008002u);
