#pragma once
// The engine under a sound converter: takes host-order float frames at the source's rate and
// channel count, maps the channels, changes the rate and encodes them with the destination
// format's codec into packets held until the converter hands them out. Private to this library;
// one thread at a time.

#include "QuickTime/SoundCompressorCatalog.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace QuickTimeCodecs {

class IMA4Encoder;

// How hard a compressing codec works. Uncompressed formats and 'ima4' have nothing to choose.
struct EncoderChoices {
    static constexpr std::uint32_t kDefaultQuality = 5;
    static constexpr std::uint32_t kFastestQuality = 9;
    // Bits per second of all channels together; 0: 64 kbit/s per channel. Held within the
    // range the codec can encode at the output rate.
    std::uint32_t bitRate = 0;
    // 0 (best, slowest) to 9 (fastest), the MP3 encoder's scale; 7 and above search less.
    std::uint32_t quality = kDefaultQuality;
    bool operator==(const EncoderChoices&) const = default;
};

class AudioEncoder {
public:
    // noErr and the engine, or the status of the format that cannot be encoded.
    static OSErr create(const SoundComponentData& source, const SoundComponentData& destination,
                        std::unique_ptr<AudioEncoder>* out);
    static OSErr create(const SoundComponentData& source, const SoundComponentData& destination,
                        const EncoderChoices& choices, std::unique_ptr<AudioEncoder>* out);
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    // Encodes frameCount interleaved frames of the source's channel count.
    OSErr push(const float* frames, long frameCount);
    // Pads the last packet, drains the rate converter and the codec.
    OSErr finish();

    bool hasPending() const { return mPendingFirst < mPendingSizes.size(); }
    std::size_t pendingBytes() const { return mPendingBytes; }
    // Moves whole packets (uncompressed ones may be cut at frame boundaries) into out while they
    // fit. frames counts packets, which for uncompressed formats are single frames; sizes gets
    // the size of each packet moved.
    void drain(std::uint8_t* out, std::size_t capacity, std::size_t* bytes, std::size_t* frames,
               std::vector<std::uint32_t>* sizes);

    // The codec's decompression parameters (an AudioSpecificConfig for AAC); empty for others.
    const std::vector<std::uint8_t>& cookie() const { return mCookie; }
    UnsignedFixed outputRate() const { return UnsignedFixed(mOutRate) << 16; }
    CompressionInfo compressionInfo() const;
    std::uint32_t maxPacketSize() const;
    bool isVariable() const { return mLayout.compressionID == variableCompression; }

private:
    AudioEncoder() = default;
    OSErr open(const SoundComponentData& source, const SoundComponentData& destination,
               const EncoderChoices& choices);
    const float* mapChannels(const float* frames, long frameCount);
    OSErr encodeAccumulated(bool last);
    OSErr sendFrame(const float* frames, int frameCount);
    OSErr receivePackets();
    void appendPacket(const std::uint8_t* data, std::size_t size);
    void appendInt16Packet(const float* frames, int frameCount, bool bigEndian);

    OSType mFormat = 0;
    FormatLayout mLayout{};
    int mInChannels = 0;
    int mOutChannels = 0;
    int mInRate = 0;
    int mOutRate = 0;
    int mFrameSize = 0; // frames per codec frame; 0 for any
    AVCodecContext* mCodec = nullptr;
    AVFrame* mFrame = nullptr;
    AVPacket* mPacket = nullptr;
    SwrContext* mResampler = nullptr;
    std::unique_ptr<IMA4Encoder> mIMA4; // encodes 'ima4' in place of the codec library
    std::vector<float> mMapped;
    std::vector<float> mResampled;
    std::vector<float> mAccumulated; // interleaved, output channels, output rate
    void compactPending();

    // Packets waiting to be handed out, stored back to back: the bytes from mPendingRead on,
    // the sizes from mPendingFirst on (one buffer for all, not one allocation per packet).
    std::vector<std::uint8_t> mPendingData;
    std::vector<std::uint32_t> mPendingSizes;
    std::size_t mPendingRead = 0;
    std::size_t mPendingFirst = 0;
    std::size_t mPendingOffset = 0; // bytes of the front packet already handed out
    std::size_t mPendingBytes = 0;  // bytes not yet handed out
    std::vector<std::uint8_t> mCookie;
    bool mFinished = false;
};

// The decompression parameters the AAC encoder announces for that rate and channel count.
std::vector<std::uint8_t> aacCookie(int sampleRate, int channels);

} // namespace QuickTimeCodecs
