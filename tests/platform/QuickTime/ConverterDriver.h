#pragma once
// Drives a sound converter the way the encoder thread does: one chunk of frames per fill, the
// fill repeated while output is left over, then the end of the conversion.

#include "QuickTime/SoundConverter.h"

#include <functional>
#include <vector>

namespace qttest {

inline SoundComponentData floatSource(short channels, unsigned rate) {
    return {0, kFloat32Format, channels, 32, UnsignedFixed(rate) << 16, 0, nullptr, 0};
}

inline SoundComponentData destination(OSType format, short channels, unsigned rate,
                                      short sampleSize) {
    return {0, format, channels, sampleSize, UnsignedFixed(rate) << 16, 0, nullptr, 0};
}

class ConverterDriver {
public:
    // Called with each output: the bytes, the frame (packet) count.
    using Sink = std::function<void(const std::uint8_t*, unsigned long, unsigned long)>;

    ConverterDriver(SoundConverter sc, short channels, unsigned long outputSize = 524288)
        : mConverter(sc), mChannels(channels), mOutput(outputSize) {
        mSource = floatSource(channels, 44100);
    }

    // Encodes the frames in chunks of chunkFrames, then ends the conversion.
    OSErr encode(const std::vector<float>& frames, long chunkFrames, const Sink& sink) {
        const long total = long(frames.size()) / mChannels;
        for (long at = 0; at < total; at += chunkFrames) {
            mPending = frames.data() + at * mChannels;
            mPendingFrames = std::min(chunkFrames, total - at);
            unsigned long flags = 0;
            do {
                unsigned long bytes = 0, count = 0;
                if (OSErr err = SoundConverterFillBuffer(mConverter, &ConverterDriver::fill, this,
                                                         mOutput.data(), mOutput.size(), &bytes,
                                                         &count, &flags);
                    err != noErr)
                    return err;
                ++fills;
                if (bytes > 0)
                    sink(mOutput.data(), bytes, count);
            } while (flags & kSoundConverterHasLeftOverData);
        }
        std::vector<std::uint8_t> last(524288);
        unsigned long bytes = 0, count = 0;
        if (OSErr err = SoundConverterEndConversion(mConverter, last.data(), &count, &bytes);
            err != noErr)
            return err;
        if (bytes > 0)
            sink(last.data(), bytes, count);
        return noErr;
    }

    int fills = 0;

private:
    static Boolean fill(SoundComponentDataPtr* data, void* refCon) {
        auto* self = static_cast<ConverterDriver*>(refCon);
        SoundComponentData& s = self->mSource;
        s.flags = 0;
        s.reserved = 0;
        if (self->mPending != nullptr && self->mPendingFrames > 0) {
            s.sampleCount = std::int32_t(self->mPendingFrames);
            s.buffer = reinterpret_cast<Byte*>(const_cast<float*>(self->mPending));
            self->mPending = nullptr;
            *data = &s;
            return true;
        }
        s.sampleCount = 0;
        s.buffer = nullptr;
        *data = &s;
        return false;
    }

    SoundConverter mConverter;
    short mChannels;
    std::vector<std::uint8_t> mOutput;
    SoundComponentData mSource{};
    const float* mPending = nullptr;
    long mPendingFrames = 0;
};

// All output of converting frames from a float source to dst, with the frame count.
inline OSErr convertAll(const std::vector<float>& frames, short inChannels, unsigned inRate,
                        const SoundComponentData& dst, std::vector<std::uint8_t>* out,
                        unsigned long* outFrames, long chunkFrames = 1024,
                        unsigned long outputSize = 524288) {
    SoundComponentData src = floatSource(inChannels, inRate);
    SoundConverter sc = nullptr;
    if (OSErr err = SoundConverterOpen(&src, &dst, &sc); err != noErr)
        return err;
    SoundConverterBeginConversion(sc);
    ConverterDriver driver(sc, inChannels, outputSize);
    *outFrames = 0;
    OSErr err = driver.encode(frames, chunkFrames,
                              [&](const std::uint8_t* b, unsigned long n, unsigned long f) {
                                  out->insert(out->end(), b, b + n);
                                  *outFrames += f;
                              });
    SoundConverterClose(sc);
    return err;
}

} // namespace qttest
