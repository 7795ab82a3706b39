#include "QuickTime/SoundCompressorCatalog.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace QuickTimeCodecs {

const std::vector<CompressorSpec>& registeredCompressors() {
    static const std::vector<CompressorSpec> compressors = {
        {kOffsetBinary, "None"},
        {kTwosComplement, "Linear PCM, big-endian"},
        {k16BitLittleEndianFormat, "Linear PCM, little-endian"},
        {kIMACompression, "IMA 4:1"},
        {kULawCompression, "mu-Law 2:1"},
        {kALawCompression, "A-Law 2:1"},
        {kMPEG4AudioFormat, "AAC"},
        {kQDesign2Compression, "QDesign Music 2"},
    };
    return compressors;
}

namespace {

FormatLayout pcm(AVCodecID codec, short sampleSize) {
    const unsigned bytes = unsigned(sampleSize) / 8;
    return {codec, notCompressed, 1, bytes, bytes};
}

OSErr pcmLayout(short sampleSize, AVCodecID s8, AVCodecID s16, AVCodecID s24, AVCodecID s32,
                FormatLayout* layout) {
    switch (sampleSize) {
    case 8:
        *layout = pcm(s8, 8);
        return noErr;
    case 16:
        *layout = pcm(s16, 16);
        return noErr;
    case 24:
        *layout = pcm(s24, 24);
        return noErr;
    case 32:
        *layout = pcm(s32, 32);
        return noErr;
    default:
        return paramErr;
    }
}

} // namespace

OSErr layoutFor(OSType format, short sampleSize, FormatLayout* layout) {
    switch (format) {
    case kTwosComplement:
        return pcmLayout(sampleSize, AV_CODEC_ID_PCM_S8, AV_CODEC_ID_PCM_S16BE,
                         AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S32BE, layout);
    case k16BitLittleEndianFormat:
        return pcmLayout(sampleSize, AV_CODEC_ID_PCM_S8, AV_CODEC_ID_PCM_S16LE,
                         AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S32LE, layout);
    case kOffsetBinary:
        if (sampleSize != 8)
            return paramErr;
        *layout = pcm(AV_CODEC_ID_PCM_U8, 8);
        return noErr;
    case kFloat32Format:
        if (sampleSize != 32)
            return paramErr;
        *layout = pcm(AV_CODEC_ID_PCM_F32BE, 32);
        return noErr;
    case kIMACompression:
        *layout = {AV_CODEC_ID_ADPCM_IMA_QT, fixedCompression, 64, 34, 2};
        return noErr;
    case kULawCompression:
        *layout = {AV_CODEC_ID_PCM_MULAW, fixedCompression, 1, 1, 2};
        return noErr;
    case kALawCompression:
        *layout = {AV_CODEC_ID_PCM_ALAW, fixedCompression, 1, 1, 2};
        return noErr;
    case kMPEG4AudioFormat:
        *layout = {AV_CODEC_ID_AAC, variableCompression, 1024, 0, 2};
        return noErr;
    case kQDesign2Compression:
        return siInvalidCompression;
    default:
        return noCodecErr;
    }
}

CompressionInfo compressionInfoOf(OSType format, const FormatLayout& layout) {
    CompressionInfo info{};
    info.recordSize = sizeof(CompressionInfo);
    info.format = format;
    info.compressionID = layout.compressionID;
    info.samplesPerPacket = static_cast<unsigned short>(layout.samplesPerPacket);
    info.bytesPerPacket = static_cast<unsigned short>(layout.bytesPerPacket);
    info.bytesPerFrame = 0; // the caller multiplies by its channel count
    info.bytesPerSample = static_cast<unsigned short>(layout.bytesPerSample);
    return info;
}

} // namespace QuickTimeCodecs
