#include "QuickTime/SoundComponents.h"

#include "QuickTime/AudioEncoder.h"
#include "QuickTime/ComponentInstance.h"
#include "QuickTime/HandleBytes.h"

namespace {

struct SoundCompressorInstance : ComponentInstanceRecord {
    explicit SoundCompressorInstance(OSType subtype)
        : ComponentInstanceRecord(kSoundCompressor, subtype) {}
    UnsignedFixed sampleRate = UnsignedFixed(44100) << 16;
    short channels = 2;
};

// The compressor behind an information call, or the status that refuses the call.
OSErr compressorOf(ComponentInstance ti, const void* infoPtr, SoundCompressorInstance** out) {
    *out = QuickTimeComponents::instanceAs<SoundCompressorInstance>(ti);
    if (*out == nullptr)
        return badComponentInstance;
    return infoPtr == nullptr ? OSErr(paramErr) : OSErr(noErr);
}

} // namespace

namespace QuickTimeComponents {
ComponentInstanceRecord* newSoundCompressor(OSType subtype) {
    return new SoundCompressorInstance(subtype);
}
} // namespace QuickTimeComponents

OSErr SoundComponentSetInfo(ComponentInstance ti, SoundSource, OSType selector, void* infoPtr) {
    SoundCompressorInstance* compressor = nullptr;
    if (OSErr err = compressorOf(ti, infoPtr, &compressor); err != noErr)
        return err;
    switch (selector) {
    case siCompressionSampleRate:
        compressor->sampleRate = *static_cast<const UnsignedFixed*>(infoPtr);
        return noErr;
    case siCompressionChannels: {
        const short channels = *static_cast<const short*>(infoPtr);
        if (channels < 1 || channels > 8)
            return paramErr;
        compressor->channels = channels;
        return noErr;
    }
    default:
        return siUnknownInfoType;
    }
}

OSErr SoundComponentGetInfo(ComponentInstance ti, SoundSource, OSType selector, void* infoPtr) {
    SoundCompressorInstance* compressor = nullptr;
    if (OSErr err = compressorOf(ti, infoPtr, &compressor); err != noErr)
        return err;
    switch (selector) {
    case siCompressionSampleRate:
        *static_cast<UnsignedFixed*>(infoPtr) = compressor->sampleRate;
        return noErr;
    case siCompressionChannels:
        *static_cast<short*>(infoPtr) = compressor->channels;
        return noErr;
    case siDecompressionParams: {
        *static_cast<Handle*>(infoPtr) = nullptr;
        if (compressor->subtype != kMPEG4AudioFormat)
            return noErr; // the other formats need no parameters to decode
        const auto cookie =
            QuickTimeCodecs::aacCookie(int(compressor->sampleRate >> 16), compressor->channels);
        if (cookie.empty())
            return paramErr;
        return QuickTimeHandles::newHandleWith(cookie.data(), long(cookie.size()),
                                               static_cast<Handle*>(infoPtr));
    }
    default:
        return siUnknownInfoType;
    }
}
