#include "AudioToolbox/StreamCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace AudioToolboxDetail {
namespace {

constexpr bool kNativeBig = std::endian::native == std::endian::big;

bool IsBig(const AudioStreamBasicDescription& f) {
    return (f.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0;
}
bool IsFloat(const AudioStreamBasicDescription& f) {
    return (f.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
}
bool IsSigned(const AudioStreamBasicDescription& f) {
    return (f.mFormatFlags & kAudioFormatFlagIsSignedInteger) != 0;
}
UInt32 SampleBytes(const AudioStreamBasicDescription& f) {
    return f.mBitsPerChannel / 8;
}

// Reads one sample of `bytes` bytes as an unsigned big-or-little word.
std::uint64_t LoadWord(const std::uint8_t* p, UInt32 bytes, bool big) {
    std::uint64_t v = 0;
    for (UInt32 i = 0; i < bytes; ++i) {
        const std::uint8_t b = big ? p[i] : p[bytes - 1 - i];
        v = (v << 8) | b;
    }
    return v;
}

void StoreWord(std::uint8_t* p, UInt32 bytes, bool big, std::uint64_t v) {
    for (UInt32 i = 0; i < bytes; ++i) {
        const std::uint8_t b = std::uint8_t(v >> (8 * (bytes - 1 - i)));
        if (big)
            p[i] = b;
        else
            p[bytes - 1 - i] = b;
    }
}

float LoadSample(const AudioStreamBasicDescription& f, const std::uint8_t* p) {
    const UInt32 bytes = SampleBytes(f);
    const bool big = IsBig(f);
    if (IsFloat(f) && bytes == 4) {
        if (big == kNativeBig) {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        return std::bit_cast<float>(std::uint32_t(LoadWord(p, 4, big)));
    }
    if (IsFloat(f))
        return float(std::bit_cast<double>(LoadWord(p, 8, big)));
    const std::uint64_t raw = LoadWord(p, bytes, big);
    const double scale = std::ldexp(1.0, int(bytes * 8 - 1));
    if (!IsSigned(f))
        return float((double(raw) - scale) / scale);
    // Sign-extend the word of `bytes` bytes.
    const std::uint64_t sign = std::uint64_t(1) << (bytes * 8 - 1);
    const std::int64_t value = std::int64_t(raw ^ sign) - std::int64_t(sign);
    return float(double(value) / scale);
}

void StoreSample(const AudioStreamBasicDescription& f, std::uint8_t* p, float x) {
    const UInt32 bytes = SampleBytes(f);
    const bool big = IsBig(f);
    if (IsFloat(f) && bytes == 4) {
        if (big == kNativeBig)
            std::memcpy(p, &x, 4);
        else
            StoreWord(p, 4, big, std::bit_cast<std::uint32_t>(x));
        return;
    }
    if (IsFloat(f)) {
        StoreWord(p, 8, big, std::bit_cast<std::uint64_t>(double(x)));
        return;
    }
    const double scale = std::ldexp(1.0, int(bytes * 8 - 1));
    double v = std::nearbyint(double(x) * scale);
    v = std::clamp(v, -scale, scale - 1.0);
    std::int64_t i = std::int64_t(v);
    if (!IsSigned(f))
        i += std::int64_t(scale);
    StoreWord(p, bytes, big, std::uint64_t(i));
}

} // namespace

bool IsSupportedPCM(const AudioStreamBasicDescription& f) {
    if (f.mFormatID != kAudioFormatLinearPCM || f.mChannelsPerFrame == 0 || f.mSampleRate <= 0.0 ||
        !std::isfinite(f.mSampleRate) || f.mFramesPerPacket != 1)
        return false;
    const UInt32 bits = f.mBitsPerChannel;
    if (IsFloat(f) ? (bits != 32 && bits != 64)
                   : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    if (f.mChannelsPerFrame > 64)
        return false;
    const UInt32 expected = BytesPerBufferFrame(f);
    return f.mBytesPerFrame == expected && f.mBytesPerPacket == expected;
}

bool IsNativeFloat32(const AudioStreamBasicDescription& f) {
    return IsSupportedPCM(f) && IsFloat(f) && f.mBitsPerChannel == 32 && IsBig(f) == kNativeBig;
}

bool IsNonInterleaved(const AudioStreamBasicDescription& f) {
    return (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
}

UInt32 BytesPerBufferFrame(const AudioStreamBasicDescription& f) {
    const UInt32 sample = f.mBitsPerChannel / 8;
    return IsNonInterleaved(f) ? sample : sample * f.mChannelsPerFrame;
}

UInt32 BufferCount(const AudioStreamBasicDescription& f) {
    return IsNonInterleaved(f) ? f.mChannelsPerFrame : 1;
}

AudioStreamBasicDescription MakeFloatFormat(Float64 rate, UInt32 channels, bool nonInterleaved) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked |
                     (nonInterleaved ? kAudioFormatFlagIsNonInterleaved : 0);
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    f.mBytesPerFrame = nonInterleaved ? 4 : 4 * channels;
    f.mBytesPerPacket = f.mBytesPerFrame;
    return f;
}

// Stereo between one interleaved and two planar float buffers, in runs of a fixed length through
// small arrays: a shape the compiler turns into vector code.
constexpr UInt32 kRun = 16;

void InterleaveStereo(const float* left, const float* right, float* out, UInt32 frames) {
    UInt32 i = 0;
    for (; i + kRun <= frames; i += kRun) {
        float l[kRun], r[kRun], both[2 * kRun];
        std::memcpy(l, left + i, sizeof l);
        std::memcpy(r, right + i, sizeof r);
        for (UInt32 j = 0; j < kRun; ++j) {
            both[2 * j] = l[j];
            both[2 * j + 1] = r[j];
        }
        std::memcpy(out + 2 * i, both, sizeof both);
    }
    for (; i < frames; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

void DeinterleaveStereo(const float* in, float* left, float* right, UInt32 frames) {
    UInt32 i = 0;
    for (; i + kRun <= frames; i += kRun) {
        float both[2 * kRun], l[kRun], r[kRun];
        std::memcpy(both, in + 2 * i, sizeof both);
        for (UInt32 j = 0; j < kRun; ++j) {
            l[j] = both[2 * j];
            r[j] = both[2 * j + 1];
        }
        std::memcpy(left + i, l, sizeof l);
        std::memcpy(right + i, r, sizeof r);
    }
    for (; i < frames; ++i) {
        left[i] = in[2 * i];
        right[i] = in[2 * i + 1];
    }
}

// Two planar native float buffers that hold every frame asked for.
bool IsWholePlanarStereo(const AudioStreamBasicDescription& f, const AudioBufferList& list,
                         UInt32 frames) {
    if (!IsNonInterleaved(f) || f.mChannelsPerFrame != 2 || f.mBitsPerChannel != 32 ||
        (f.mFormatFlags & ~kAudioFormatFlagIsNonInterleaved) !=
            kAudioFormatFlagsNativeFloatPacked ||
        list.mNumberBuffers < 2)
        return false;
    for (UInt32 c = 0; c < 2; ++c)
        if (list.mBuffers[c].mData == nullptr || list.mBuffers[c].mDataByteSize < frames * 4)
            return false;
    return true;
}

// Interleaved native float in and out: whole frames move in one copy.
bool CopyInterleavedFloat(const AudioStreamBasicDescription& f, const AudioBufferList& list,
                          UInt32 offset, UInt32 frames, float* out) {
    if (IsNonInterleaved(f) || !IsNativeFloat32(f) || list.mNumberBuffers == 0)
        return false;
    const AudioBuffer& buffer = list.mBuffers[0];
    const UInt32 stride = BytesPerBufferFrame(f);
    const auto* base = static_cast<const std::uint8_t*>(buffer.mData);
    const UInt32 available = base ? buffer.mDataByteSize / stride : 0;
    const UInt32 present = available > offset ? std::min(frames, available - offset) : 0;
    if (present > 0)
        std::memcpy(out, base + std::size_t(offset) * stride, std::size_t(present) * stride);
    std::fill(out + std::size_t(present) * f.mChannelsPerFrame,
              out + std::size_t(frames) * f.mChannelsPerFrame, 0.0f);
    return true;
}

void DecodeToFloat(const AudioStreamBasicDescription& f, const AudioBufferList& list, UInt32 offset,
                   UInt32 frames, float* out) {
    if (CopyInterleavedFloat(f, list, offset, frames, out))
        return;
    if (IsWholePlanarStereo(f, list, offset + frames)) {
        InterleaveStereo(static_cast<const float*>(list.mBuffers[0].mData) + offset,
                         static_cast<const float*>(list.mBuffers[1].mData) + offset, out, frames);
        return;
    }
    const UInt32 channels = f.mChannelsPerFrame;
    const UInt32 sample = SampleBytes(f);
    const UInt32 stride = BytesPerBufferFrame(f);
    const bool planar = IsNonInterleaved(f);
    for (UInt32 c = 0; c < channels; ++c) {
        const UInt32 bufferIndex = planar ? c : 0;
        const AudioBuffer* buffer =
            bufferIndex < list.mNumberBuffers ? &list.mBuffers[bufferIndex] : nullptr;
        const auto* base = buffer ? static_cast<const std::uint8_t*>(buffer->mData) : nullptr;
        const UInt32 available =
            (base && stride) ? buffer->mDataByteSize / stride : 0; // whole frames present
        const UInt32 within = planar ? 0 : c * sample;
        const UInt32 present = available > offset ? std::min(frames, available - offset) : 0;
        if (IsNativeFloat32(f)) {
            const float* src = reinterpret_cast<const float*>(base + offset * stride + within);
            const UInt32 step = stride / 4;
            for (UInt32 i = 0; i < present; ++i)
                out[i * channels + c] = src[i * step];
        } else {
            for (UInt32 i = 0; i < present; ++i)
                out[i * channels + c] = LoadSample(f, base + (offset + i) * stride + within);
        }
        for (UInt32 i = present; i < frames; ++i)
            out[i * channels + c] = 0.0f;
    }
}

void EncodeFromFloat(const AudioStreamBasicDescription& f, const float* in, UInt32 frames,
                     AudioBufferList& list, UInt32 offset) {
    const UInt32 channels = f.mChannelsPerFrame;
    const UInt32 sample = SampleBytes(f);
    const UInt32 stride = BytesPerBufferFrame(f);
    const bool planar = IsNonInterleaved(f);
    if (!planar && f.mFormatFlags == kAudioFormatFlagsNativeFloatPacked && sample == 4 &&
        list.mNumberBuffers > 0 && list.mBuffers[0].mData != nullptr) {
        AudioBuffer& buffer = list.mBuffers[0];
        std::memcpy(static_cast<std::uint8_t*>(buffer.mData) + std::size_t(offset) * stride, in,
                    std::size_t(frames) * stride);
        buffer.mDataByteSize = (offset + frames) * stride;
        buffer.mNumberChannels = channels;
        return;
    }
    if (planar && IsWholePlanarStereo(f, list, 0)) {
        DeinterleaveStereo(in, static_cast<float*>(list.mBuffers[0].mData) + offset,
                           static_cast<float*>(list.mBuffers[1].mData) + offset, frames);
        for (UInt32 c = 0; c < 2; ++c)
            list.mBuffers[c].mDataByteSize = (offset + frames) * stride;
        return;
    }
    for (UInt32 c = 0; c < channels; ++c) {
        const UInt32 bufferIndex = planar ? c : 0;
        if (bufferIndex >= list.mNumberBuffers)
            break;
        AudioBuffer& buffer = list.mBuffers[bufferIndex];
        auto* base = static_cast<std::uint8_t*>(buffer.mData);
        if (!base)
            continue;
        const UInt32 within = planar ? 0 : c * sample;
        if ((f.mFormatFlags & ~kAudioFormatFlagIsNonInterleaved) ==
                kAudioFormatFlagsNativeFloatPacked &&
            sample == 4) {
            float* dst = reinterpret_cast<float*>(base + offset * stride + within);
            const UInt32 step = stride / 4;
            for (UInt32 i = 0; i < frames; ++i)
                dst[i * step] = in[i * channels + c];
        } else {
            for (UInt32 i = 0; i < frames; ++i)
                StoreSample(f, base + (offset + i) * stride + within, in[i * channels + c]);
        }
        buffer.mDataByteSize = (offset + frames) * stride;
        if (!planar)
            buffer.mNumberChannels = channels;
    }
}

std::size_t BufferListBytes(UInt32 buffers) {
    return offsetof(AudioBufferList, mBuffers) + std::max<UInt32>(buffers, 1) * sizeof(AudioBuffer);
}

void BufferListStorage::prepare(const AudioStreamBasicDescription& format, UInt32 frames) {
    const UInt32 buffers = BufferCount(format);
    mBytesPerFrame = BytesPerBufferFrame(format);
    mChannelsPerBuffer = IsNonInterleaved(format) ? 1 : format.mChannelsPerFrame;
    mListBytes.assign(BufferListBytes(buffers), std::byte{0});
    mData.resize(buffers);
    for (auto& data : mData)
        if (data.size() < std::size_t(frames) * mBytesPerFrame)
            data.resize(std::size_t(frames) * mBytesPerFrame);
    list()->mNumberBuffers = buffers;
    reset(frames);
}

AudioBufferList* BufferListStorage::reset(UInt32 frames) {
    AudioBufferList* l = list();
    for (UInt32 i = 0; i < l->mNumberBuffers; ++i) {
        l->mBuffers[i].mNumberChannels = mChannelsPerBuffer;
        l->mBuffers[i].mData = mData[i].data();
        l->mBuffers[i].mDataByteSize =
            UInt32(std::min<std::size_t>(std::size_t(frames) * mBytesPerFrame, mData[i].size()));
    }
    return l;
}

} // namespace AudioToolboxDetail
