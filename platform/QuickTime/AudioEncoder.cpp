#include "QuickTime/AudioEncoder.h"

#include "QuickTime/IMA4Encoder.h"
#include "QuickTime/SampleConversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace QuickTimeCodecs {

namespace {

// Uncompressed codecs take any frame count; encode them in runs of this many frames.
constexpr int kRunFrames = 4096;
constexpr int kMaxChannels = 8;
static_assert(IMA4Encoder::kMaxChannels >= kMaxChannels);
constexpr int kAACBitRatePerChannel = 64000;
// The least an AAC stream is given, and the most one channel's frame can hold (6144 bits per
// 1024 samples).
constexpr std::int64_t kAACMinBitRate = 8000;
constexpr std::int64_t kAACMaxBitsPerChannelFrame = 6144;
// Qualities from here on trade the encoder's quantiser search for speed.
constexpr std::uint32_t kFastSearchQuality = 7;

// The bit rate an AAC stream is encoded at: the one asked for (0: 64 kbit/s per channel), held
// within what the channels can carry at the rate.
std::int64_t aacBitRate(std::uint32_t asked, int channels, int rate) {
    if (asked == 0)
        return std::int64_t(kAACBitRatePerChannel) * channels;
    const std::int64_t most = kAACMaxBitsPerChannelFrame * channels * rate / 1024;
    return std::clamp<std::int64_t>(asked, kAACMinBitRate, std::max(most, kAACMinBitRate));
}

int fixedToInt(UnsignedFixed rate) {
    return int(rate >> 16);
}

std::int32_t toInteger(float x, float scale, std::int64_t lo, std::int64_t hi) {
    const std::int64_t v = std::llrint(double(clampUnit(x)) * double(scale));
    return std::int32_t(std::clamp<std::int64_t>(v, lo, hi));
}

// The sample rate nearest to wanted among the codec's supported rates (wanted when it lists none).
int nearestSupportedRate(const AVCodec* codec, int wanted) {
    if (codec->supported_samplerates == nullptr)
        return wanted;
    int best = codec->supported_samplerates[0];
    for (const int* r = codec->supported_samplerates; *r != 0; ++r)
        if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    return best;
}

// Writes frameCount interleaved float frames into the frame in the codec's sample format.
bool storeSamples(const float* in, int frameCount, int channels, AVFrame* frame) {
    const auto format = AVSampleFormat(frame->format);
    const int n = frameCount * channels;
    switch (format) {
    case AV_SAMPLE_FMT_FLT: {
        auto* out = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < n; ++i)
            out[i] = clampUnit(in[i]);
        return true;
    }
    case AV_SAMPLE_FMT_FLTP:
        for (int c = 0; c < channels; ++c) {
            auto* out = reinterpret_cast<float*>(frame->extended_data[c]);
            for (int i = 0; i < frameCount; ++i)
                out[i] = clampUnit(in[i * channels + c]);
        }
        return true;
    case AV_SAMPLE_FMT_S16: {
        auto* out = reinterpret_cast<std::int16_t*>(frame->data[0]);
        for (int i = 0; i < n; ++i)
            out[i] = toInt16(in[i]);
        return true;
    }
    case AV_SAMPLE_FMT_S16P:
        for (int c = 0; c < channels; ++c) {
            auto* out = reinterpret_cast<std::int16_t*>(frame->extended_data[c]);
            for (int i = 0; i < frameCount; ++i)
                out[i] = toInt16(in[i * channels + c]);
        }
        return true;
    case AV_SAMPLE_FMT_S32: {
        auto* out = reinterpret_cast<std::int32_t*>(frame->data[0]);
        for (int i = 0; i < n; ++i)
            out[i] = toInteger(in[i], 2147483648.0f, INT32_MIN, INT32_MAX);
        return true;
    }
    case AV_SAMPLE_FMT_U8: {
        auto* out = frame->data[0];
        for (int i = 0; i < n; ++i)
            out[i] = std::uint8_t(toInteger(in[i], 128.0f, -128, 127) + 128);
        return true;
    }
    default:
        return false;
    }
}

bool validChannels(short channels) {
    return channels >= 1 && channels <= kMaxChannels;
}

} // namespace

OSErr AudioEncoder::create(const SoundComponentData& source, const SoundComponentData& destination,
                           std::unique_ptr<AudioEncoder>* out) {
    return create(source, destination, EncoderChoices{}, out);
}

OSErr AudioEncoder::create(const SoundComponentData& source, const SoundComponentData& destination,
                           const EncoderChoices& choices, std::unique_ptr<AudioEncoder>* out) {
    if (out == nullptr)
        return paramErr;
    // The codecs' progress chatter is no use to a user; errors still reach standard error.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    std::unique_ptr<AudioEncoder> encoder(new AudioEncoder());
    if (OSErr err = encoder->open(source, destination, choices); err != noErr)
        return err;
    *out = std::move(encoder);
    return noErr;
}

OSErr AudioEncoder::open(const SoundComponentData& source, const SoundComponentData& destination,
                         const EncoderChoices& choices) {
    if (source.format != kFloat32Format || !validChannels(source.numChannels) ||
        !validChannels(destination.numChannels) || fixedToInt(source.sampleRate) <= 0 ||
        fixedToInt(destination.sampleRate) <= 0)
        return paramErr;
    if (OSErr err = layoutFor(destination.format, destination.sampleSize, &mLayout); err != noErr)
        return err;
    const AVCodec* codec = avcodec_find_encoder(AVCodecID(mLayout.codecId));
    if (codec == nullptr || codec->sample_fmts == nullptr)
        return noCodecErr;
    mFormat = destination.format;
    mInChannels = source.numChannels;
    mOutChannels = destination.numChannels;
    mInRate = fixedToInt(source.sampleRate);
    mOutRate = nearestSupportedRate(codec, fixedToInt(destination.sampleRate));

    mCodec = avcodec_alloc_context3(codec);
    mFrame = av_frame_alloc();
    mPacket = av_packet_alloc();
    if (mCodec == nullptr || mFrame == nullptr || mPacket == nullptr)
        return memFullErr;
    mCodec->sample_rate = mOutRate;
    mCodec->sample_fmt = codec->sample_fmts[0];
    mCodec->time_base = AVRational{1, mOutRate};
    av_channel_layout_default(&mCodec->ch_layout, mOutChannels);
    AVDictionary* options = nullptr;
    if (mLayout.codecId == AV_CODEC_ID_AAC) {
        mCodec->bit_rate = aacBitRate(choices.bitRate, mOutChannels, mOutRate);
        mCodec->profile = FF_PROFILE_AAC_LOW;
        mCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (choices.quality >= kFastSearchQuality)
            av_dict_set(&options, "aac_coder", "fast", 0);
    }
    const int opened = avcodec_open2(mCodec, codec, &options);
    av_dict_free(&options);
    if (opened < 0)
        return paramErr;
    if (mCodec->extradata != nullptr && mCodec->extradata_size > 0)
        mCookie.assign(mCodec->extradata, mCodec->extradata + mCodec->extradata_size);

    mFrameSize = mCodec->frame_size; // 0 for codecs that take any frame count
    // The library's codec still tells the rate, frame size and padding of 'ima4'; the blocks
    // are coded here.
    if (mLayout.codecId == AV_CODEC_ID_ADPCM_IMA_QT && mFrameSize == IMA4Encoder::kFramesPerBlock)
        mIMA4 = std::make_unique<IMA4Encoder>(mOutChannels);
    mFrame->format = mCodec->sample_fmt;
    mFrame->sample_rate = mOutRate;
    mFrame->nb_samples = mFrameSize > 0 ? mFrameSize : kRunFrames;
    if (av_channel_layout_copy(&mFrame->ch_layout, &mCodec->ch_layout) < 0 ||
        av_frame_get_buffer(mFrame, 0) < 0)
        return memFullErr;

    if (mInRate != mOutRate) {
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, mOutChannels);
        const int status = swr_alloc_set_opts2(&mResampler, &layout, AV_SAMPLE_FMT_FLT, mOutRate,
                                               &layout, AV_SAMPLE_FMT_FLT, mInRate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (status < 0 || swr_init(mResampler) < 0)
            return paramErr;
    }
    return noErr;
}

AudioEncoder::~AudioEncoder() {
    swr_free(&mResampler);
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
    avcodec_free_context(&mCodec);
}

const float* AudioEncoder::mapChannels(const float* frames, long frameCount) {
    if (mInChannels == mOutChannels)
        return frames;
    mMapped.resize(size_t(frameCount) * size_t(mOutChannels));
    for (long f = 0; f < frameCount; ++f) {
        const float* in = frames + f * mInChannels;
        float* out = mMapped.data() + f * mOutChannels;
        if (mOutChannels == 1) {
            float sum = 0.0f;
            for (int c = 0; c < mInChannels; ++c)
                sum += in[c];
            out[0] = sum / float(mInChannels);
        } else {
            for (int c = 0; c < mOutChannels; ++c)
                out[c] = in[c % mInChannels];
        }
    }
    return mMapped.data();
}

OSErr AudioEncoder::push(const float* frames, long frameCount) {
    if (mFinished || frameCount < 0 || (frames == nullptr && frameCount > 0))
        return paramErr;
    if (frameCount == 0)
        return noErr;
    const float* mapped = mapChannels(frames, frameCount);
    if (mResampler == nullptr) {
        mAccumulated.insert(mAccumulated.end(), mapped, mapped + frameCount * mOutChannels);
    } else {
        const int capacity = swr_get_out_samples(mResampler, int(frameCount));
        mResampled.resize(size_t(std::max(capacity, 0)) * size_t(mOutChannels));
        auto* out = reinterpret_cast<std::uint8_t*>(mResampled.data());
        const auto* in = reinterpret_cast<const std::uint8_t*>(mapped);
        const int produced = swr_convert(mResampler, &out, capacity, &in, int(frameCount));
        if (produced < 0)
            return paramErr;
        mAccumulated.insert(mAccumulated.end(), mResampled.begin(),
                            mResampled.begin() + produced * mOutChannels);
    }
    return encodeAccumulated(false);
}

OSErr AudioEncoder::encodeAccumulated(bool last) {
    // Codecs that take any frame count get everything at once (in runs the frame holds);
    // the others whole frames, the last one padded with silence unless the codec takes a short
    // one.
    const bool anyCount = mFrameSize == 0;
    const int run = anyCount ? kRunFrames : mFrameSize;
    const size_t runSamples = size_t(run) * size_t(mOutChannels);
    size_t consumed = 0;
    while (mAccumulated.size() - consumed >= runSamples) {
        if (OSErr err = sendFrame(mAccumulated.data() + consumed, run); err != noErr)
            return err;
        consumed += runSamples;
    }
    const size_t rest = mAccumulated.size() - consumed;
    if ((last || anyCount) && rest > 0) {
        const bool padded =
            !anyCount && !(mCodec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        if (padded)
            mAccumulated.resize(consumed + runSamples, 0.0f);
        const size_t samples = mAccumulated.size() - consumed;
        if (OSErr err =
                sendFrame(mAccumulated.data() + consumed, int(samples / size_t(mOutChannels)));
            err != noErr)
            return err;
        consumed = mAccumulated.size();
    }
    mAccumulated.erase(mAccumulated.begin(), mAccumulated.begin() + long(consumed));
    return noErr;
}

// 16-bit integers in either byte order, written straight into the waiting packets: the same
// bytes the codec library makes, without its frame and packet copies. The samples go in runs of
// a fixed length through a small array, a shape the compiler turns into vector code.
void AudioEncoder::appendInt16Packet(const float* frames, int frameCount, bool bigEndian) {
    constexpr size_t kRun = 16;
    const size_t samples = size_t(frameCount) * size_t(mOutChannels);
    const size_t at = mPendingData.size();
    mPendingData.resize(at + samples * 2);
    std::uint8_t* out = mPendingData.data() + at;
    const bool swap = bigEndian != (std::endian::native == std::endian::big);
    for (size_t i = 0; i < samples; i += kRun) {
        const size_t n = std::min(kRun, samples - i);
        std::uint16_t run[kRun] = {};
        if (n == kRun)
            for (size_t j = 0; j < kRun; ++j)
                run[j] = std::uint16_t(toInt16(frames[i + j]));
        else
            for (size_t j = 0; j < n; ++j)
                run[j] = std::uint16_t(toInt16(frames[i + j]));
        if (swap)
            for (size_t j = 0; j < kRun; ++j)
                run[j] = std::uint16_t((run[j] << 8) | (run[j] >> 8));
        std::memcpy(out + 2 * i, run, 2 * n);
    }
    mPendingSizes.push_back(std::uint32_t(samples * 2));
    mPendingBytes += samples * 2;
}

OSErr AudioEncoder::sendFrame(const float* frames, int frameCount) {
    if (mIMA4 != nullptr) {
        std::uint8_t block[IMA4Encoder::kBytesPerChannel * kMaxChannels];
        mIMA4->encodeBlock(frames, block);
        appendPacket(block, IMA4Encoder::kBytesPerChannel * size_t(mOutChannels));
        return noErr;
    }
    if (mLayout.codecId == AV_CODEC_ID_PCM_S16BE || mLayout.codecId == AV_CODEC_ID_PCM_S16LE) {
        appendInt16Packet(frames, frameCount, mLayout.codecId == AV_CODEC_ID_PCM_S16BE);
        return noErr;
    }
    mFrame->nb_samples = mFrameSize > 0 ? mFrameSize : kRunFrames;
    if (av_frame_make_writable(mFrame) < 0)
        return memFullErr;
    mFrame->nb_samples = frameCount;
    if (!storeSamples(frames, frameCount, mOutChannels, mFrame))
        return noCodecErr;
    if (avcodec_send_frame(mCodec, mFrame) < 0)
        return paramErr;
    return receivePackets();
}

OSErr AudioEncoder::receivePackets() {
    for (;;) {
        const int status = avcodec_receive_packet(mCodec, mPacket);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return noErr;
        if (status < 0)
            return paramErr;
        appendPacket(mPacket->data, size_t(mPacket->size));
        av_packet_unref(mPacket);
    }
}

void AudioEncoder::appendPacket(const std::uint8_t* data, std::size_t size) {
    mPendingData.insert(mPendingData.end(), data, data + size);
    mPendingSizes.push_back(std::uint32_t(size));
    mPendingBytes += size;
}

OSErr AudioEncoder::finish() {
    if (mFinished)
        return noErr;
    mFinished = true;
    if (mResampler != nullptr) {
        const int capacity = swr_get_out_samples(mResampler, 0);
        if (capacity > 0) {
            mResampled.resize(size_t(capacity) * size_t(mOutChannels));
            auto* out = reinterpret_cast<std::uint8_t*>(mResampled.data());
            const int produced = swr_convert(mResampler, &out, capacity, nullptr, 0);
            if (produced > 0)
                mAccumulated.insert(mAccumulated.end(), mResampled.begin(),
                                    mResampled.begin() + produced * mOutChannels);
        }
    }
    if (OSErr err = encodeAccumulated(true); err != noErr)
        return err;
    if (avcodec_send_frame(mCodec, nullptr) < 0)
        return paramErr;
    return receivePackets();
}

void AudioEncoder::drain(std::uint8_t* out, std::size_t capacity, std::size_t* bytes,
                         std::size_t* frames, std::vector<std::uint32_t>* sizes) {
    // Packets of single frames of one size (uncompressed, the 2:1 laws) are runs of frames.
    const bool splittable = mLayout.samplesPerPacket == 1 && mLayout.bytesPerPacket > 0;
    const size_t bytesPerFrame = size_t(mLayout.bytesPerPacket) * size_t(mOutChannels);
    *bytes = 0;
    *frames = 0;
    while (hasPending()) {
        const size_t packetSize = mPendingSizes[mPendingFirst];
        const size_t remaining = packetSize - mPendingOffset;
        const size_t room = capacity - *bytes;
        size_t take = remaining;
        if (remaining > room) {
            take = splittable ? room - room % bytesPerFrame : 0;
            if (take == 0)
                break;
        }
        std::memcpy(out + *bytes, mPendingData.data() + mPendingRead, take);
        *bytes += take;
        *frames += splittable ? take / bytesPerFrame : 1;
        if (sizes != nullptr)
            sizes->push_back(std::uint32_t(take));
        mPendingRead += take;
        mPendingOffset += take;
        mPendingBytes -= take;
        if (mPendingOffset == packetSize) {
            ++mPendingFirst;
            mPendingOffset = 0;
        }
    }
    compactPending();
}

void AudioEncoder::compactPending() {
    if (!hasPending()) {
        mPendingData.clear();
        mPendingSizes.clear();
        mPendingRead = mPendingFirst = 0;
    } else if (mPendingRead > mPendingData.size() / 2) {
        mPendingData.erase(mPendingData.begin(), mPendingData.begin() + long(mPendingRead));
        mPendingSizes.erase(mPendingSizes.begin(), mPendingSizes.begin() + long(mPendingFirst));
        mPendingRead = mPendingFirst = 0;
    }
}

CompressionInfo AudioEncoder::compressionInfo() const {
    CompressionInfo info = compressionInfoOf(mFormat, mLayout);
    info.bytesPerFrame =
        static_cast<unsigned short>(mLayout.bytesPerPacket * unsigned(mOutChannels));
    return info;
}

std::uint32_t AudioEncoder::maxPacketSize() const {
    if (mLayout.codecId == AV_CODEC_ID_AAC)
        return 768u * unsigned(mOutChannels); // 6144 bits per channel and frame
    return mLayout.bytesPerPacket * unsigned(mOutChannels);
}

std::vector<std::uint8_t> aacCookie(int sampleRate, int channels) {
    SoundComponentData source{
        0, kFloat32Format, short(channels), 32, UnsignedFixed(sampleRate) << 16, 0, nullptr, 0};
    SoundComponentData destination = source;
    destination.format = kMPEG4AudioFormat;
    destination.sampleSize = 16;
    std::unique_ptr<AudioEncoder> encoder;
    if (AudioEncoder::create(source, destination, &encoder) != noErr)
        return {};
    return encoder->cookie();
}

} // namespace QuickTimeCodecs
