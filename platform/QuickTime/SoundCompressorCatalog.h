#pragma once
// The sound formats this system knows: the registered compressors with their names, and for each
// format it can encode, the codec behind it and how it packs samples. Private to this library.

#include "QuickTime/SoundComponents.h"

#include <optional>
#include <vector>

namespace QuickTimeCodecs {

struct CompressorSpec {
    OSType subtype;
    const char* name;
};

// The sound compressors in the order the registry lists them.
const std::vector<CompressorSpec>& registeredCompressors();

struct FormatLayout {
    int codecId; // an AVCodecID
    short compressionID;
    unsigned samplesPerPacket;
    unsigned bytesPerPacket; // per channel; 0 for variable packets
    unsigned bytesPerSample;
};

// How format with that sample size is encoded. siInvalidCompression for a compressor that has no
// encoder here, paramErr for a sample size the format cannot carry, noCodecErr for an unknown
// format.
OSErr layoutFor(OSType format, short sampleSize, FormatLayout* layout);

CompressionInfo compressionInfoOf(OSType format, const FormatLayout& layout);

} // namespace QuickTimeCodecs
