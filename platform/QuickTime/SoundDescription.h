#pragma once
// Sound descriptions: how a sound track's samples are coded, kept in a handle that the caller
// fills field by field (host byte order; the movie writer turns them into the file's form).
// Extensions (such as the 'wave' decompression parameters) follow the fields as atoms of a
// big-endian size and type and their data; descSize covers them.

#include "Carbon/MacMemory.h"
#include "QuickTime/QuickTimeTypes.h"

struct SampleDescription {
    std::int32_t descSize;
    OSType dataFormat;
    std::int32_t resvd1;
    std::int16_t resvd2;
    std::int16_t dataRefIndex;
};
using SampleDescriptionPtr = SampleDescription*;
using SampleDescriptionHandle = SampleDescription**;

// Version 0: the fields through sampleRate (36 bytes).
struct SoundDescription {
    std::int32_t descSize;
    OSType dataFormat;
    std::int32_t resvd1;
    std::int16_t resvd2;
    std::int16_t dataRefIndex;
    std::int16_t version;
    std::int16_t revlevel;
    std::int32_t vendor;
    std::int16_t numChannels;
    std::int16_t sampleSize;
    std::int16_t compressionID;
    std::int16_t packetSize;
    UnsignedFixed sampleRate;
};
using SoundDescriptionPtr = SoundDescription*;
using SoundDescriptionHandle = SoundDescription**;

// Version 1 adds the packet layout (52 bytes).
struct SoundDescriptionV1 {
    SoundDescription desc;
    std::uint32_t samplesPerPacket;
    std::uint32_t bytesPerPacket;
    std::uint32_t bytesPerFrame;
    std::uint32_t bytesPerSample;
};
using SoundDescriptionV1Ptr = SoundDescriptionV1*;
using SoundDescriptionV1Handle = SoundDescriptionV1**;

static_assert(sizeof(SoundDescription) == 36);
static_assert(sizeof(SoundDescriptionV1) == 52);

// Appends the extension's bytes under idType; paramErr when one of that type is there already.
OSErr AddSoundDescriptionExtension(SoundDescriptionHandle desc, Handle extension, OSType idType);
// A new handle with the extension's bytes (the caller disposes of it); cannotFindAtomErr when
// there is none.
OSErr GetSoundDescriptionExtension(SoundDescriptionHandle desc, Handle* extension, OSType idType);
// Removes the extension of that type; cannotFindAtomErr when there is none.
OSErr RemoveSoundDescriptionExtension(SoundDescriptionHandle desc, OSType idType);
