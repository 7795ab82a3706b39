#include "SRSoundDescription.h"

#include <cstdint>

void SRFillSoundDescription(SoundDescriptionV1& d, const SoundComponentData& dst,
                            const CompressionInfo& info) {
    d.desc.descSize = sizeof(SoundDescriptionV1);
    d.desc.dataFormat = dst.format;
    d.desc.version = 1;
    d.desc.numChannels = dst.numChannels;
    d.desc.sampleSize = dst.sampleSize;
    d.desc.compressionID = info.compressionID;
    d.desc.sampleRate = dst.sampleRate;
    d.samplesPerPacket = info.samplesPerPacket;
    d.bytesPerPacket = info.bytesPerPacket;
    d.bytesPerSample = info.bytesPerSample;
    d.bytesPerFrame = std::uint32_t(info.bytesPerPacket) * std::uint32_t(dst.numChannels);
}
