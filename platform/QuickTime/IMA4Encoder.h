#pragma once
// The IMA 4:1 ('ima4') encoder: blocks of 64 frames, each channel packed into 34 bytes (a
// two-byte header with the predictor's top nine bits and the step index, then 32 bytes of
// 4-bit codes, the earlier sample in the low nibble). Byte for byte the output of the codec
// library's encoder of the format (without trellis search), done here because that
// library's per-block frame and packet hand-over cost more than the coding itself. Private to
// this library; one thread at a time.

#include <cstddef>
#include <cstdint>

namespace QuickTimeCodecs {

class IMA4Encoder {
public:
    static constexpr int kFramesPerBlock = 64;
    static constexpr std::size_t kBytesPerChannel = 34;
    static constexpr int kMaxChannels = 8; // as many as a sound description may carry

    explicit IMA4Encoder(int channels) : mChannels(channels) {}

    // Encodes one block of 64 interleaved float frames into channels x 34 bytes at out.
    void encodeBlock(const float* frames, std::uint8_t* out);

private:
    struct ChannelState {
        int predictor = 0;
        int stepIndex = 0;
    };
    static std::uint8_t encodeSample(ChannelState* state, int sample);
    // Channels 0: any count, as given.
    template <int Channels>
    void encodeChannels(const float* frames, std::uint8_t* out, int channels);

    int mChannels;
    ChannelState mState[kMaxChannels];
};

} // namespace QuickTimeCodecs
