#include "QuickTime/IMA4Encoder.h"

#include "QuickTime/SampleConversion.h"

#include <algorithm>
#include <cstdlib>

namespace QuickTimeCodecs {

namespace {

constexpr std::int16_t kStepSizes[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::int8_t kIndexSteps[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

} // namespace

// Without branches: the comparisons go every way on real sound, and mispredicted jumps would
// cost more than the arithmetic.
inline std::uint8_t IMA4Encoder::encodeSample(ChannelState* state, int sample) {
    int delta = sample - state->predictor;
    int step = kStepSizes[state->stepIndex];
    const int negative = -int(delta < 0);
    delta = (delta ^ negative) - negative;
    // The quantised difference the decoder will rebuild: step / 8 plus the steps taken below.
    int difference = delta + (step >> 3);
    int code = negative & 8;
    for (int bit = 4; bit != 0; bit >>= 1, step >>= 1) {
        const int take = -int(delta >= step);
        code |= bit & take;
        delta -= step & take;
    }
    difference -= delta;
    difference = (difference ^ negative) - negative;
    state->predictor = std::clamp(state->predictor + difference, -32768, 32767);
    state->stepIndex = std::clamp(state->stepIndex + kIndexSteps[code], 0, 88);
    return std::uint8_t(code);
}

template <int Channels>
void IMA4Encoder::encodeChannels(const float* frames, std::uint8_t* out, int channels) {
    if constexpr (Channels != 0)
        channels = Channels;
    for (int c = 0; c < channels; ++c) {
        const ChannelState& state = mState[c];
        const unsigned header = (unsigned(state.predictor) & 0xFF80u) | unsigned(state.stepIndex);
        out[std::size_t(c) * kBytesPerChannel] = std::uint8_t(header >> 8);
        out[std::size_t(c) * kBytesPerChannel + 1] = std::uint8_t(header);
    }
    // Sample by sample across the channels, so that their independent chains overlap.
    for (int i = 0; i < kFramesPerBlock; i += 2) {
        const float* first = frames + std::size_t(i) * std::size_t(channels);
        const float* second = first + channels;
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t low = encodeSample(&mState[c], toInt16(first[c]));
            const std::uint8_t high = encodeSample(&mState[c], toInt16(second[c]));
            out[std::size_t(c) * kBytesPerChannel + 2 + std::size_t(i / 2)] =
                std::uint8_t(high << 4 | low);
        }
    }
}

void IMA4Encoder::encodeBlock(const float* frames, std::uint8_t* out) {
    switch (mChannels) {
    case 1:
        return encodeChannels<1>(frames, out, 1);
    case 2:
        return encodeChannels<2>(frames, out, 2);
    default:
        return encodeChannels<0>(frames, out, mChannels);
    }
}

} // namespace QuickTimeCodecs
