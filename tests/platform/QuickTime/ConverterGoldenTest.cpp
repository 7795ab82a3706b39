// The converter's output bytes for a fixed input, pinned by checksum: the encoders may be made
// faster, never different. The input mixes tones and noise with the samples where rounding and
// clipping decide (ties, full scale, beyond it, NaN, infinities, subnormals).

#include "QuickTime/SoundConverter.h"

#include "ConverterDriver.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using namespace qttest;

namespace {

using qttest::PrintTo;

std::vector<float> awkwardSignal(long frames, int channels, double rate) {
    const float special[] = {1.0f,
                             -1.0f,
                             1.5f,
                             -1.5f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             0.5f / 32768.0f,
                             1.5f / 32768.0f,
                             -2.5f / 32768.0f,
                             32766.5f / 32768.0f,
                             32767.5f / 32768.0f,
                             -32767.5f / 32768.0f,
                             1e-40f,
                             -0.0f};
    std::vector<float> out(size_t(frames) * size_t(channels));
    std::uint32_t state = 12345;
    size_t next = 0;
    for (long f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            state = state * 1664525u + 1013904223u;
            const double t = double(f) / rate;
            const double noise = double(state >> 8) / double(1u << 24) - 0.5;
            float v = float(0.6 * std::sin(2 * M_PI * (330 + 220 * c) * t) + 0.3 * noise);
            if ((f * channels + c) % 97 == 0)
                v = special[next++ % std::size(special)];
            out[size_t(f) * size_t(channels) + size_t(c)] = v;
        }
    return out;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

struct GoldenCase {
    const char* name;
    OSType format;
    short channels;
    unsigned outRate;
    short sampleSize;
    size_t bytes;
    unsigned long frames;
    std::uint64_t checksum;
};

class ConverterGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ConverterGoldenTest, GivesTheSameBytesAsEver) {
    const GoldenCase& c = GetParam();
    std::vector<std::uint8_t> out;
    unsigned long frames = 0;
    ASSERT_EQ(convertAll(awkwardSignal(44100 * 3 + 77, 2, 44100), 2, 44100,
                         destination(c.format, c.channels, c.outRate, c.sampleSize), &out, &frames),
              noErr);
    EXPECT_EQ(out.size(), c.bytes);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(fnv1a(out), c.checksum) << std::hex << "0x" << fnv1a(out);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ConverterGoldenTest,
    ::testing::Values(
        GoldenCase{"IMA4Stereo", kIMACompression, 2, 44100, 16, 140692, 2069,
                   0x5a89ebab5d315063ull},
        GoldenCase{"IMA4Mono", kIMACompression, 1, 44100, 16, 70346, 2069, 0x5c562ce3db61daull},
        GoldenCase{"IMA4Stereo22050", kIMACompression, 2, 22050, 16, 70380, 1035,
                   0xd44e0d3297a000a7ull},
        GoldenCase{"Twos16", kTwosComplement, 2, 44100, 16, 529508, 132377, 0x8681148fa87d0f99ull},
        GoldenCase{"Sowt16", k16BitLittleEndianFormat, 2, 44100, 16, 529508, 132377,
                   0x46d8e8ae2cb2df3dull},
        GoldenCase{"Twos8", kTwosComplement, 2, 44100, 8, 264754, 132377, 0x42af41fce3310edaull},
        GoldenCase{"Twos24", kTwosComplement, 2, 44100, 24, 794262, 132377, 0x971e5a9b355f77b5ull},
        GoldenCase{"ULaw", kULawCompression, 2, 44100, 16, 264754, 132377, 0x89ede8f453a1912aull},
        GoldenCase{"ALaw", kALawCompression, 1, 44100, 16, 132377, 132377, 0xa0522814fcf6ca45ull}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
