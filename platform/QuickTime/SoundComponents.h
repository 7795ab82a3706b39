#pragma once
// Sound descriptions of buffers and the information calls of sound compressor components
// (component type 'scom'). Records here live in memory in the host's byte order; they are never
// written to a file as they stand.

#include "QuickTime/Components.h"

// Formats: sound compressors and the uncompressed sample layouts.
constexpr OSType kSoundNotCompressed = FOUR_CHAR("NONE");
constexpr OSType kOffsetBinary = FOUR_CHAR("raw ");   // 8-bit unsigned
constexpr OSType kTwosComplement = FOUR_CHAR("twos"); // signed, big-endian
constexpr OSType k16BitLittleEndianFormat = FOUR_CHAR("sowt");
constexpr OSType kFloat32Format = FOUR_CHAR("fl32"); // host-order float in memory
constexpr OSType kIMACompression = FOUR_CHAR("ima4");
constexpr OSType kULawCompression = FOUR_CHAR("ulaw");
constexpr OSType kALawCompression = FOUR_CHAR("alaw");
constexpr OSType kMPEG4AudioFormat = FOUR_CHAR("mp4a");
constexpr OSType kQDesign2Compression = FOUR_CHAR("QDM2");
constexpr OSType kSoundCompressor = FOUR_CHAR("scom");

// Compression IDs of a sound description and of CompressionInfo.
enum : short {
    variableCompression = -2,
    fixedCompression = -1,
    notCompressed = 0,
};

// Information selectors of sound compressors and the sound converter.
constexpr OSType siClientAcceptsVBR = FOUR_CHAR("cvbr");
constexpr OSType siCompressionFactor = FOUR_CHAR("cmfa");
constexpr OSType siCompressionParams = FOUR_CHAR("evaw");
constexpr OSType siDecompressionParams = FOUR_CHAR("wave");
constexpr OSType siCompressionOutputSampleRate = FOUR_CHAR("cort");
constexpr OSType siCompressionMaxPacketSize = FOUR_CHAR("cmxp");
constexpr OSType siCompressionSampleRate = FOUR_CHAR("cprt");
constexpr OSType siCompressionChannels = FOUR_CHAR("cpct");
// The encoder's bit rate in bits per second of all channels (std::uint32_t; 0: the codec's own)
// and its quality, 0 (best) to 9 (fastest) (std::uint32_t). Compressing codecs use them.
constexpr OSType siCompressionBitRate = FOUR_CHAR("brat");
constexpr OSType siCompressionQuality = FOUR_CHAR("cdqu");

// Set in SoundComponentData::flags when the record is the head of an ExtendedSoundComponentData.
constexpr std::int32_t kExtendedSoundData = 1 << 14;
constexpr std::int32_t kExtendedSoundBufferSizeValid = 1 << 1;
constexpr std::int32_t kExtendedSoundCommonFrameSizeValid = 1 << 3;

// One buffer of sound: its format and where the samples are.
struct SoundComponentData {
    std::int32_t flags;
    OSType format;
    short numChannels;
    short sampleSize;
    UnsignedFixed sampleRate;
    std::int32_t sampleCount; // frames in buffer
    Byte* buffer;
    std::int32_t reserved;
};
using SoundComponentDataPtr = SoundComponentData*;

// A SoundComponentData with the byte size of its buffer and its frame layout.
struct ExtendedSoundComponentData {
    SoundComponentData desc;
    std::int32_t recordSize;
    std::int32_t extendedFlags;
    std::int32_t bufferSize;
    std::int32_t frameCount;
    std::int32_t* frameSizesArray;
    std::int32_t commonFrameSize;
    void* extendedBuffer;
    std::int32_t extendedBufferSize;
};

// How a format packs samples: samplesPerPacket frames make one packet of bytesPerPacket bytes per
// channel (0 for variable packets).
struct CompressionInfo {
    std::int32_t recordSize;
    OSType format;
    short compressionID;
    unsigned short samplesPerPacket;
    unsigned short bytesPerPacket;
    unsigned short bytesPerFrame;
    unsigned short bytesPerSample;
    short futureUse1;
};
static_assert(sizeof(CompressionInfo) == 20);

using SoundSource = void*;

// On an open sound compressor: 'cprt' (infoPtr -> UnsignedFixed) and 'cpct' (infoPtr -> short)
// set the rate and channels it compresses for.
OSErr SoundComponentSetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector,
                            void* infoPtr);
// 'wave' (infoPtr -> Handle): a new handle with the decompression parameters (the magic cookie)
// for the rate and channels set; the caller disposes of it. 'cprt', 'cpct' read the values back.
OSErr SoundComponentGetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector,
                            void* infoPtr);
