#include "QuickTime/SoundConverter.h"

#include "QuickTime/AudioEncoder.h"
#include "QuickTime/HandleBytes.h"
#include "QuickTime/PacketLayout.h"

#include <algorithm>
#include <cstring>
#include <memory>

using QuickTimeCodecs::AudioEncoder;

struct OpaqueSoundConverter {
    std::unique_ptr<AudioEncoder> encoder;
    SoundComponentData source{};
    SoundComponentData destination{};
    QuickTimeCodecs::EncoderChoices choices;
    bool begun = false;
    bool ended = false;
};

namespace {

// The most the end of a conversion writes; callers hand a buffer of this size.
constexpr std::size_t kEndConversionCapacity = 524288;

thread_local struct {
    const void* buffer = nullptr;
    std::size_t bytes = 0;
    std::vector<std::uint32_t> sizes;
} tLastLayout;

// Takes every frame of one input buffer.
OSErr consume(OpaqueSoundConverter* sc, const SoundComponentData& data) {
    if (data.sampleCount <= 0 || data.buffer == nullptr)
        return noErr;
    if (data.format != 0 && data.format != kFloat32Format)
        return paramErr;
    if (data.numChannels != 0 && data.numChannels != sc->source.numChannels)
        return paramErr;
    long frames = data.sampleCount;
    if (data.flags & kExtendedSoundData) {
        // The extended record says how many bytes the buffer really holds.
        const auto& extended = reinterpret_cast<const ExtendedSoundComponentData&>(data);
        if (extended.extendedFlags & kExtendedSoundBufferSizeValid)
            frames = std::min<long>(frames, std::max<long>(extended.bufferSize, 0) /
                                                (long(sizeof(float)) * sc->source.numChannels));
    }
    return sc->encoder->push(reinterpret_cast<const float*>(data.buffer), frames);
}

void drainInto(OpaqueSoundConverter* sc, void* out, std::size_t capacity, unsigned long* bytes,
               unsigned long* frames) {
    std::size_t b = 0, f = 0;
    std::vector<std::uint32_t> sizes;
    sc->encoder->drain(static_cast<std::uint8_t*>(out), capacity, &b, &f, &sizes);
    QuickTimeCodecs::notePacketLayout(out, b, std::move(sizes));
    *bytes = (unsigned long)b;
    *frames = (unsigned long)f;
}

} // namespace

namespace QuickTimeCodecs {

void notePacketLayout(const void* buffer, std::size_t bytes, std::vector<std::uint32_t> sizes) {
    tLastLayout.buffer = buffer;
    tLastLayout.bytes = bytes;
    tLastLayout.sizes = std::move(sizes);
}

bool findPacketLayout(const void* buffer, std::size_t bytes, std::size_t count,
                      std::vector<std::uint32_t>* sizes) {
    if (tLastLayout.buffer != buffer || tLastLayout.bytes != bytes ||
        tLastLayout.sizes.size() != count)
        return false;
    *sizes = tLastLayout.sizes;
    return true;
}

} // namespace QuickTimeCodecs

SoundConverterFillBufferDataUPP
NewSoundConverterFillBufferDataUPP(SoundConverterFillBufferDataProcPtr proc) {
    return proc;
}

void DisposeSoundConverterFillBufferDataUPP(SoundConverterFillBufferDataUPP) {}

OSErr SoundConverterOpen(const SoundComponentData* inputFormat,
                         const SoundComponentData* outputFormat, SoundConverter* sc) {
    if (inputFormat == nullptr || outputFormat == nullptr || sc == nullptr)
        return paramErr;
    auto converter = std::make_unique<OpaqueSoundConverter>();
    if (OSErr err = AudioEncoder::create(*inputFormat, *outputFormat, &converter->encoder);
        err != noErr)
        return err;
    converter->source = *inputFormat;
    converter->destination = *outputFormat;
    *sc = converter.release();
    return noErr;
}

OSErr SoundConverterClose(SoundConverter sc) {
    if (sc == nullptr)
        return paramErr;
    delete sc;
    return noErr;
}

namespace {

// Makes the encoder anew for changed choices; nothing may have been converted yet. A choice the
// codec cannot take leaves the converter as it was.
OSErr choose(OpaqueSoundConverter* sc, const void* infoPtr,
             std::uint32_t QuickTimeCodecs::EncoderChoices::*choice) {
    if (infoPtr == nullptr || sc->begun)
        return paramErr;
    QuickTimeCodecs::EncoderChoices choices = sc->choices;
    choices.*choice = *static_cast<const std::uint32_t*>(infoPtr);
    if (choices == sc->choices)
        return noErr;
    std::unique_ptr<AudioEncoder> encoder;
    if (OSErr err = AudioEncoder::create(sc->source, sc->destination, choices, &encoder);
        err != noErr)
        return err;
    sc->encoder = std::move(encoder);
    sc->choices = choices;
    return noErr;
}

} // namespace

OSErr SoundConverterSetInfo(SoundConverter sc, OSType selector, void* infoPtr) {
    if (sc == nullptr)
        return paramErr;
    switch (selector) {
    case siClientAcceptsVBR:
        return noErr;
    case siCompressionParams:
        return noErr;
    case siCompressionBitRate:
        return choose(sc, infoPtr, &QuickTimeCodecs::EncoderChoices::bitRate);
    case siCompressionQuality:
        return choose(sc, infoPtr, &QuickTimeCodecs::EncoderChoices::quality);
    default:
        return siUnknownInfoType;
    }
}

OSErr SoundConverterGetInfo(SoundConverter sc, OSType selector, void* infoPtr) {
    if (sc == nullptr || infoPtr == nullptr)
        return paramErr;
    switch (selector) {
    case siCompressionFactor:
        *static_cast<CompressionInfo*>(infoPtr) = sc->encoder->compressionInfo();
        return noErr;
    case siCompressionOutputSampleRate:
        *static_cast<UnsignedFixed*>(infoPtr) = sc->encoder->outputRate();
        return noErr;
    case siCompressionMaxPacketSize:
        *static_cast<std::uint32_t*>(infoPtr) = sc->encoder->maxPacketSize();
        return noErr;
    case siDecompressionParams: {
        const auto& cookie = sc->encoder->cookie();
        Handle h = nullptr;
        if (!cookie.empty())
            if (OSErr err = QuickTimeHandles::newHandleWith(cookie.data(), long(cookie.size()), &h);
                err != noErr)
                return err;
        *static_cast<Handle*>(infoPtr) = h;
        return noErr;
    }
    default:
        return siUnknownInfoType;
    }
}

OSErr SoundConverterBeginConversion(SoundConverter sc) {
    if (sc == nullptr)
        return paramErr;
    sc->begun = true;
    return noErr;
}

OSErr SoundConverterFillBuffer(SoundConverter sc, SoundConverterFillBufferDataUPP fillBufferDataUPP,
                               void* fillBufferDataRefCon, void* outputBuffer,
                               unsigned long outputBufferByteSize, unsigned long* bytesWritten,
                               unsigned long* framesWritten, unsigned long* outputFlags) {
    if (sc == nullptr || fillBufferDataUPP == nullptr || outputBuffer == nullptr ||
        bytesWritten == nullptr || framesWritten == nullptr || outputFlags == nullptr)
        return paramErr;
    *bytesWritten = *framesWritten = *outputFlags = 0;
    if (!sc->begun || sc->ended)
        return paramErr;
    OSErr status = noErr;
    // Input is taken until the proc has no more or the output waiting fills the buffer; an input
    // that carries no frames ends the call so that a proc that always answers true cannot hold it.
    while (sc->encoder->pendingBytes() < outputBufferByteSize) {
        SoundComponentDataPtr data = nullptr;
        if (!fillBufferDataUPP(&data, fillBufferDataRefCon) || data == nullptr)
            break;
        if (data->sampleCount <= 0 || data->buffer == nullptr)
            break;
        if (status = consume(sc, *data); status != noErr)
            break;
    }
    drainInto(sc, outputBuffer, outputBufferByteSize, bytesWritten, framesWritten);
    if (sc->encoder->hasPending())
        *outputFlags = kSoundConverterHasLeftOverData;
    return status;
}

OSErr SoundConverterEndConversion(SoundConverter sc, void* outputPtr,
                                  unsigned long* numOutputFrames, unsigned long* numOutputBytes) {
    if (sc == nullptr || outputPtr == nullptr || numOutputFrames == nullptr ||
        numOutputBytes == nullptr)
        return paramErr;
    *numOutputFrames = *numOutputBytes = 0;
    if (sc->ended)
        return noErr;
    sc->ended = true;
    if (OSErr err = sc->encoder->finish(); err != noErr)
        return err;
    drainInto(sc, outputPtr, kEndConversionCapacity, numOutputBytes, numOutputFrames);
    return sc->encoder->hasPending() ? paramErr : noErr;
}
