#include "AudioToolbox/StreamConverter.h"

#include "AudioToolbox/StreamCodec.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioToolboxDetail {

std::vector<SInt32> DefaultChannelMap(UInt32 inChannels, UInt32 outChannels) {
    std::vector<SInt32> map(outChannels);
    for (UInt32 c = 0; c < outChannels; ++c)
        map[c] = inChannels == 1 ? 0 : (c < inChannels ? SInt32(c) : -1);
    return map;
}

void MapChannels(const float* in, UInt32 inChannels, const std::vector<SInt32>& map, UInt32 frames,
                 float* out) {
    const auto outChannels = UInt32(map.size());
    // A mono source on both sides of a stereo output, as most microphones are: one plain loop.
    if (inChannels == 1 && outChannels == 2 && map[0] == 0 && map[1] == 0) {
        for (UInt32 i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = in[i];
        return;
    }
    // Any other map a column at a time, the choice of source made once per column.
    for (UInt32 c = 0; c < outChannels; ++c) {
        float* column = out + c;
        if (map[c] < 0) {
            for (UInt32 i = 0; i < frames; ++i)
                column[std::size_t(i) * outChannels] = 0.0f;
            continue;
        }
        const float* source = in + map[c];
        for (UInt32 i = 0; i < frames; ++i)
            column[std::size_t(i) * outChannels] = source[std::size_t(i) * inChannels];
    }
}

StreamConverter::~StreamConverter() {
    if (mSoxr)
        soxr_delete(mSoxr);
}

bool StreamConverter::configure(const AudioStreamBasicDescription& in,
                                const AudioStreamBasicDescription& out, UInt32 maxPullFrames) {
    if (!IsSupportedPCM(in) || !IsSupportedPCM(out))
        return false;
    if (mSoxr) {
        soxr_delete(mSoxr);
        mSoxr = nullptr;
    }
    mIn = in;
    mOut = out;
    mPassesThrough = std::memcmp(&in, &out, sizeof in) == 0;
    mInIsInterleavedFloat = IsNativeFloat32(in) && !IsNonInterleaved(in);
    mMaxPull = std::max<UInt32>(maxPullFrames, 16);
    if (in.mSampleRate != out.mSampleRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        mSoxr = soxr_create(in.mSampleRate, out.mSampleRate, out.mChannelsPerFrame, &error, &io,
                            &quality, nullptr);
        if (error || !mSoxr)
            return false;
    }
    mDecoded.assign(std::size_t(in.mChannelsPerFrame) * mMaxPull, 0.0f);
    mMapped.assign(std::size_t(out.mChannelsPerFrame) * mMaxPull, 0.0f);
    mFifo.clear();
    mFifoStart = 0;
    setChannelMap({});
    reset();
    return true;
}

bool StreamConverter::setChannelMap(const std::vector<SInt32>& map) {
    const UInt32 inChannels = mIn.mChannelsPerFrame;
    const UInt32 outChannels = mOut.mChannelsPerFrame;
    if (map.empty()) {
        useMap(DefaultChannelMap(inChannels, outChannels));
        return true;
    }
    if (map.size() != outChannels)
        return false;
    for (SInt32 source : map)
        if (source < -1 || source >= SInt32(inChannels))
            return false;
    useMap(map);
    return true;
}

void StreamConverter::useMap(std::vector<SInt32> map) {
    mMap = std::move(map);
    // Channel n to n with as many channels out as in: the decoded frames are the mapped ones.
    mIdentityMap = mMap.size() == mIn.mChannelsPerFrame;
    for (std::size_t c = 0; c < mMap.size() && mIdentityMap; ++c)
        mIdentityMap = mMap[c] == SInt32(c);
}

void StreamConverter::reset() {
    if (mSoxr)
        soxr_clear(mSoxr);
    mFifo.clear();
    mFifoStart = 0;
    mEnded = false;
    mFlushed = false;
}

UInt32 StreamConverter::fifoFrames() const {
    return UInt32((mFifo.size() - mFifoStart) / mOut.mChannelsPerFrame);
}

void StreamConverter::compactFifo() {
    if (mFifoStart == 0)
        return;
    mFifo.erase(mFifo.begin(), mFifo.begin() + std::ptrdiff_t(mFifoStart));
    mFifoStart = 0;
}

OSStatus StreamConverter::pullMapped(ConverterInput& input, UInt32 wanted, UInt32& got) {
    got = std::min(wanted, mMaxPull);
    const AudioBufferList* data = nullptr;
    const OSStatus status = input.pull(got, data);
    if (status != noErr) {
        got = 0;
        return status;
    }
    got = std::min(got, mMaxPull);
    if (got == 0 || !data) {
        got = 0;
        mEnded = true;
        return noErr;
    }
    // Interleaved float in, whole, is read where it lies instead of being copied first.
    const AudioBuffer& first = data->mBuffers[0];
    const float* decoded = nullptr;
    if (mInIsInterleavedFloat && data->mNumberBuffers > 0 && first.mData &&
        first.mDataByteSize >= got * mIn.mBytesPerFrame)
        decoded = static_cast<const float*>(first.mData);
    if (!decoded) {
        // Under the identity map the decoded frames are the mapped ones.
        float* into = mIdentityMap ? mMapped.data() : mDecoded.data();
        DecodeToFloat(mIn, *data, 0, got, into);
        decoded = into;
    }
    if (mIdentityMap) {
        mPulled = decoded;
        return noErr;
    }
    MapChannels(decoded, mIn.mChannelsPerFrame, mMap, got, mMapped.data());
    mPulled = mMapped.data();
    return noErr;
}

void StreamConverter::resampleInto(const float* in, UInt32 frames) {
    const UInt32 channels = mOut.mChannelsPerFrame;
    const double ratio = mOut.mSampleRate / mIn.mSampleRate;
    const std::size_t room = std::size_t(std::ceil(frames * ratio)) + 64;
    mScratch.resize(room * channels);
    std::size_t consumed = 0;
    // A null input flushes what the filter still holds; repeat until nothing more comes.
    for (;;) {
        std::size_t inDone = 0, outDone = 0;
        soxr_process(mSoxr, in ? in + consumed * channels : nullptr, in ? frames - consumed : 0,
                     &inDone, mScratch.data(), room, &outDone);
        consumed += inDone;
        mFifo.insert(mFifo.end(), mScratch.begin(),
                     mScratch.begin() + std::ptrdiff_t(outDone * channels));
        if (in ? consumed >= frames && outDone < room : outDone == 0)
            break;
    }
}

OSStatus StreamConverter::produce(ConverterInput& input, UInt32 frames, AudioBufferList& out,
                                  UInt32 offset, UInt32& produced) {
    produced = 0;
    const UInt32 outChannels = mOut.mChannelsPerFrame;
    if (!mSoxr) {
        // Same rate: one pull per chunk, straight through. An empty pull ends only this call.
        mEnded = false;
        while (produced < frames && !mEnded) {
            UInt32 got = 0;
            const OSStatus status = pullMapped(input, frames - produced, got);
            if (status != noErr)
                return status;
            if (got == 0)
                break;
            EncodeFromFloat(mOut, mPulled, got, out, offset + produced);
            produced += got;
        }
        return noErr;
    }
    const double ratio = mIn.mSampleRate / mOut.mSampleRate;
    while (fifoFrames() < frames && !mFlushed) {
        if (!mEnded) {
            const UInt32 missing = frames - fifoFrames();
            const UInt32 wanted = UInt32(std::ceil(missing * ratio));
            UInt32 got = 0;
            const OSStatus status = pullMapped(input, std::max<UInt32>(wanted, 1), got);
            if (status != noErr)
                return status;
            if (got > 0) {
                resampleInto(mPulled, got);
                continue;
            }
        }
        resampleInto(nullptr, 0);
        mFlushed = true;
    }
    produced = std::min(frames, fifoFrames());
    if (produced > 0)
        EncodeFromFloat(mOut, mFifo.data() + mFifoStart, produced, out, offset);
    mFifoStart += std::size_t(produced) * outChannels;
    if (mFifoStart * 2 > mFifo.size() || mFifoStart == mFifo.size())
        compactFifo();
    return noErr;
}

} // namespace AudioToolboxDetail
