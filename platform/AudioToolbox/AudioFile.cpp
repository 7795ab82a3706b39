#include "AudioToolbox/AudioFile.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

struct OpaqueAudioFileID {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    AudioStreamBasicDescription format{};
    bool raw = false;                  // the stored bytes are read as they are
    UInt32 frameBytes = 0;             // bytes of one frame as handed out
    std::vector<std::uint8_t> partial; // a frame split by a read that starts inside it
};

namespace {

// Containers whose audio data is plain samples, readable byte for byte.
bool StoresPlainSamples(const SF_INFO& info) {
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
    case SF_FORMAT_CAF:
    case SF_FORMAT_RAW:
        return true;
    default:
        return false;
    }
}

// How the stored samples look, for the formats whose bytes are handed out unchanged.
bool DescribeStored(SNDFILE* file, const SF_INFO& info, AudioStreamBasicDescription& f) {
    if (!StoresPlainSamples(info))
        return false;
    UInt32 bits = 0;
    UInt32 flags = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
        bits = 8, flags = kAudioFormatFlagIsSignedInteger;
        break;
    case SF_FORMAT_PCM_U8:
        bits = 8;
        break;
    case SF_FORMAT_PCM_16:
        bits = 16, flags = kAudioFormatFlagIsSignedInteger;
        break;
    case SF_FORMAT_PCM_24:
        bits = 24, flags = kAudioFormatFlagIsSignedInteger;
        break;
    case SF_FORMAT_PCM_32:
        bits = 32, flags = kAudioFormatFlagIsSignedInteger;
        break;
    case SF_FORMAT_FLOAT:
        bits = 32, flags = kAudioFormatFlagIsFloat;
        break;
    case SF_FORMAT_DOUBLE:
        bits = 64, flags = kAudioFormatFlagIsFloat;
        break;
    default:
        return false;
    }
    // WAV stores 8-bit samples unsigned whatever the subtype says.
    if (bits == 8 && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV)
        flags = 0;
    // The library knows whether the stored order differs from this machine's.
    const bool swapped = sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) != 0;
    if (bits > 8 && swapped != (std::endian::native == std::endian::big))
        flags |= kAudioFormatFlagIsBigEndian;
    f.mFormatFlags = flags | kAudioFormatFlagIsPacked;
    f.mBitsPerChannel = bits;
    return true;
}

AudioStreamBasicDescription Describe(SNDFILE* file, const SF_INFO& info, bool& raw) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = info.samplerate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = UInt32(info.channels);
    raw = DescribeStored(file, info, f);
    if (!raw) {
        f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
        f.mBitsPerChannel = 32;
    }
    f.mBytesPerFrame = f.mBitsPerChannel / 8 * f.mChannelsPerFrame;
    f.mBytesPerPacket = f.mBytesPerFrame;
    return f;
}

UInt64 DataBytes(const OpaqueAudioFileID& file) {
    return UInt64(file.info.frames) * file.frameBytes;
}

// Reads whole frames at the current position into out; returns the bytes read.
UInt64 ReadFrames(OpaqueAudioFileID& file, std::uint8_t* out, UInt64 frames) {
    if (file.raw)
        return UInt64(std::max<sf_count_t>(
            sf_read_raw(file.file, out, sf_count_t(frames * file.frameBytes)), 0));
    const sf_count_t got =
        sf_readf_float(file.file, reinterpret_cast<float*>(out), sf_count_t(frames));
    return UInt64(std::max<sf_count_t>(got, 0)) * file.frameBytes;
}

} // namespace

OSStatus AudioFileOpen(const char* path, SInt8 permissions, AudioFileTypeID, AudioFileID* outFile) {
    if (!path || !outFile)
        return kAudioFileUnspecifiedError;
    if (permissions != kAudioFileReadPermission)
        return kAudioFilePermissionsError;
    if (access(path, F_OK) != 0)
        return kAudioFileFileNotFoundError;
    auto* file = new OpaqueAudioFileID;
    file->file = sf_open(path, SFM_READ, &file->info);
    if (!file->file) {
        const bool missing = access(path, F_OK) != 0;
        delete file;
        return missing ? kAudioFileFileNotFoundError : kAudioFileInvalidFileError;
    }
    if (file->info.channels <= 0 || file->info.channels > 64 || file->info.samplerate <= 0 ||
        file->info.frames < 0) {
        sf_close(file->file);
        delete file;
        return kAudioFileUnsupportedDataFormatError;
    }
    file->format = Describe(file->file, file->info, file->raw);
    file->frameBytes = file->format.mBytesPerFrame;
    *outFile = file;
    return noErr;
}

OSStatus AudioFileClose(AudioFileID file) {
    if (!file)
        return kAudioFileUnspecifiedError;
    sf_close(file->file);
    delete file;
    return noErr;
}

OSStatus AudioFileGetPropertyInfo(AudioFileID file, AudioFilePropertyID id, UInt32* outSize,
                                  UInt32* isWritable) {
    if (!file)
        return kAudioFileUnspecifiedError;
    UInt32 size = 0;
    switch (id) {
    case kAudioFilePropertyDataFormat:
        size = sizeof(AudioStreamBasicDescription);
        break;
    case kAudioFilePropertyAudioDataByteCount:
    case kAudioFilePropertyAudioDataPacketCount:
        size = sizeof(UInt64);
        break;
    case kAudioFilePropertyMagicCookieData:
        size = 0; // linear PCM and decoded audio carry no cookie
        break;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
    if (outSize)
        *outSize = size;
    if (isWritable)
        *isWritable = 0;
    return noErr;
}

OSStatus AudioFileGetProperty(AudioFileID file, AudioFilePropertyID id, UInt32* ioSize,
                              void* outData) {
    if (!file || !ioSize)
        return kAudioFileUnspecifiedError;
    auto give = [&](const void* value, UInt32 size) {
        if (*ioSize < size || (size && !outData))
            return kAudioFileBadPropertySizeError;
        std::memcpy(outData, value, size);
        *ioSize = size;
        return noErr;
    };
    switch (id) {
    case kAudioFilePropertyDataFormat:
        return give(&file->format, sizeof file->format);
    case kAudioFilePropertyAudioDataByteCount: {
        const UInt64 bytes = DataBytes(*file);
        return give(&bytes, sizeof bytes);
    }
    case kAudioFilePropertyAudioDataPacketCount: {
        const UInt64 frames = UInt64(file->info.frames);
        return give(&frames, sizeof frames);
    }
    case kAudioFilePropertyMagicCookieData:
        return give(nullptr, 0);
    default:
        return kAudioFileUnsupportedPropertyError;
    }
}

OSStatus AudioFileReadBytes(AudioFileID file, Boolean, SInt64 start, UInt32* ioNumBytes,
                            void* outBuffer) {
    if (!file || !ioNumBytes || (*ioNumBytes && !outBuffer) || start < 0)
        return kAudioFileUnspecifiedError;
    const UInt64 total = DataBytes(*file);
    const UInt32 wanted = *ioNumBytes;
    *ioNumBytes = 0;
    if (UInt64(start) >= total)
        return wanted ? kAudioFileEndOfFileError : noErr;
    const UInt64 frameBytes = file->frameBytes;
    if (sf_seek(file->file, sf_count_t(UInt64(start) / frameBytes), SEEK_SET) < 0)
        return kAudioFileInvalidFileError;
    auto* out = static_cast<std::uint8_t*>(outBuffer);
    UInt64 done = 0;
    const UInt64 count = std::min<UInt64>(wanted, total - UInt64(start));
    // A read that starts or ends inside a frame goes through one frame of scratch.
    UInt64 skip = UInt64(start) % frameBytes;
    file->partial.resize(frameBytes);
    while (done < count) {
        const UInt64 whole = skip ? 0 : (count - done) / frameBytes;
        if (whole > 0) {
            const UInt64 got = ReadFrames(*file, out + done, whole);
            done += got;
            if (got < whole * frameBytes)
                break;
            continue;
        }
        if (ReadFrames(*file, file->partial.data(), 1) < frameBytes)
            break;
        const UInt64 chunk = std::min(frameBytes - skip, count - done);
        std::memcpy(out + done, file->partial.data() + skip, chunk);
        done += chunk;
        skip = 0;
    }
    *ioNumBytes = UInt32(done);
    return done < wanted ? kAudioFileEndOfFileError : noErr;
}
