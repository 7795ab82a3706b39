// AudioConverter: whole-buffer lengths and continuity through the resampler, sample formats
// written byte for byte, and the channel map.

#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace TestSignals;

namespace {

// Hands the converter one block of bytes, a few frames at a time, then the end of input.
struct Source {
    const std::vector<std::uint8_t>* bytes;
    UInt32 bytesPerFrame;
    UInt32 chunkFrames;
    std::size_t position = 0;
    UInt32 channels;

    static OSStatus Proc(AudioConverterRef, UInt32* packets, AudioBufferList* data,
                         AudioStreamPacketDescription**, void* user) {
        auto* s = static_cast<Source*>(user);
        const std::size_t left = (s->bytes->size() - s->position) / s->bytesPerFrame;
        const UInt32 give = UInt32(std::min<std::size_t>({*packets, left, s->chunkFrames}));
        data->mBuffers[0].mData = const_cast<std::uint8_t*>(s->bytes->data() + s->position);
        data->mBuffers[0].mDataByteSize = give * s->bytesPerFrame;
        data->mBuffers[0].mNumberChannels = s->channels;
        s->position += std::size_t(give) * s->bytesPerFrame;
        *packets = give;
        return noErr;
    }
};

std::vector<std::uint8_t> AsBytes(const std::vector<float>& samples) {
    std::vector<std::uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Converts everything and returns the output bytes.
std::vector<std::uint8_t> ConvertAll(const AudioStreamBasicDescription& in,
                                     const AudioStreamBasicDescription& out,
                                     const std::vector<std::uint8_t>& bytes,
                                     const std::vector<SInt32>& map = {}) {
    AudioConverterRef converter = nullptr;
    EXPECT_EQ(AudioConverterNew(&in, &out, &converter), noErr);
    if (!map.empty()) {
        EXPECT_EQ(AudioConverterSetProperty(converter, kAudioConverterChannelMap,
                                            UInt32(map.size() * 4), map.data()),
                  noErr);
    }
    Source source{&bytes, in.mBytesPerFrame, 300, 0, in.mChannelsPerFrame};
    std::vector<std::uint8_t> result;
    std::vector<std::uint8_t> block(512 * out.mBytesPerFrame);
    for (;;) {
        AudioBufferList list{1, {{out.mChannelsPerFrame, UInt32(block.size()), block.data()}}};
        UInt32 packets = 512;
        EXPECT_EQ(AudioConverterFillComplexBuffer(converter, Source::Proc, &source, &packets, &list,
                                                  nullptr),
                  noErr);
        result.insert(result.end(), block.begin(), block.begin() + packets * out.mBytesPerFrame);
        if (packets < 512)
            break;
    }
    AudioConverterDispose(converter);
    return result;
}

std::vector<float> SineFrames(double rate, UInt32 frames, UInt32 channels, double hz = 1000.0) {
    std::vector<float> samples(std::size_t(frames) * channels);
    Sine sine{hz, 0.5, rate};
    sine.fill(samples.data(), frames, channels);
    return samples;
}

struct LengthCase {
    const char* name;
    double inRate, outRate;
    UInt32 inFrames;
};

class ConverterLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ConverterLength, EveryInputFrameComesOutAtTheNewRate) {
    const LengthCase& c = GetParam();
    const auto in = Float(c.inRate, 2), out = Float(c.outRate, 2);
    const auto bytes = AsBytes(SineFrames(c.inRate, c.inFrames, 2));
    const auto result = ConvertAll(in, out, bytes);
    const double expected = c.inFrames * c.outRate / c.inRate;
    EXPECT_NEAR(double(result.size() / out.mBytesPerFrame), expected, 1.0);
    // The middle of the output is the same sine, without seams.
    std::vector<float> samples(result.size() / 4);
    std::memcpy(samples.data(), result.data(), result.size());
    const double maxStep = 2.0 * M_PI * 1000.0 / c.outRate * 0.5 * 1.05;
    for (std::size_t i = 200; i + 200 < samples.size() / 2; ++i)
        ASSERT_LT(std::fabs(samples[(i + 1) * 2] - samples[i * 2]), maxStep) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, ConverterLength,
                         ::testing::Values(LengthCase{"OneSecond44to48", 44100, 48000, 44100},
                                           LengthCase{"Short44to48", 44100, 48000, 1000},
                                           LengthCase{"OneSecond48to44", 48000, 44100, 48000},
                                           LengthCase{"Halve44to22", 44100, 22050, 44100},
                                           LengthCase{"SameRate", 44100, 44100, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SampleCase {
    const char* name;
    AudioStreamBasicDescription format;
    std::vector<std::uint8_t> expected; // the bytes of 0.5 and -1.0 (mono)
};

class ConverterSampleFormat : public ::testing::TestWithParam<SampleCase> {};

TEST_P(ConverterSampleFormat, FloatBecomesTheDeclaredBytes) {
    const SampleCase& c = GetParam();
    const auto bytes = AsBytes({0.5f, -1.0f});
    EXPECT_EQ(ConvertAll(Float(44100, 1), c.format, bytes), c.expected);
    // And back: the samples read as they were written.
    const auto back = ConvertAll(c.format, Float(44100, 1), c.expected);
    std::vector<float> samples(2);
    std::memcpy(samples.data(), back.data(), 8);
    EXPECT_NEAR(samples[0], 0.5f, 1e-2);
    EXPECT_NEAR(samples[1], -1.0f, 1e-2);
}

AudioStreamBasicDescription Unsigned8() {
    auto f = Integer(44100, 1, 8, false);
    f.mFormatFlags = kAudioFormatFlagIsPacked;
    return f;
}
AudioStreamBasicDescription BigFloat() {
    auto f = Float(44100, 1);
    f.mFormatFlags =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsPacked;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ConverterSampleFormat,
    ::testing::Values(
        SampleCase{"Int16Big", Integer(44100, 1, 16, true), {0x40, 0x00, 0x80, 0x00}},
        SampleCase{"Int16Little", Integer(44100, 1, 16, false), {0x00, 0x40, 0x00, 0x80}},
        SampleCase{"Int24Big", Integer(44100, 1, 24, true), {0x40, 0x00, 0x00, 0x80, 0x00, 0x00}},
        SampleCase{"Int32Little",
                   Integer(44100, 1, 32, false),
                   {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80}},
        SampleCase{"Unsigned8", Unsigned8(), {0xC0, 0x00}},
        SampleCase{"Float32Big", BigFloat(), {0x3F, 0x00, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MapCase {
    const char* name;
    UInt32 inChannels, outChannels;
    std::vector<SInt32> map;
    std::vector<float> frames;   // two input frames: a slip of one frame shows
    std::vector<float> expected; // the output frames
};

class ConverterChannelMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(ConverterChannelMap, OutputChannelsCarryTheMappedInput) {
    const MapCase& c = GetParam();
    const auto result = ConvertAll(Float(44100, c.inChannels), Float(44100, c.outChannels),
                                   AsBytes(c.frames), c.map);
    std::vector<float> out(result.size() / 4);
    std::memcpy(out.data(), result.data(), result.size());
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, ConverterChannelMap,
    ::testing::Values(
        MapCase{
            "StereoToMonoDefaultTakesLeft", 2, 1, {}, {0.25f, 0.75f, -0.5f, 1.0f}, {0.25f, -0.5f}},
        MapCase{"StereoToMonoRight", 2, 1, {1}, {0.25f, 0.75f, -0.5f, 1.0f}, {0.75f, 1.0f}},
        MapCase{"MonoToStereoBothSides", 1, 2, {}, {0.5f, -0.25f}, {0.5f, 0.5f, -0.25f, -0.25f}},
        MapCase{"MonoToStereoLeftOnly", 1, 2, {0, -1}, {0.5f, -0.25f}, {0.5f, 0.0f, -0.25f, 0.0f}},
        MapCase{"Swap", 2, 2, {1, 0}, {0.25f, 0.75f, -0.5f, 1.0f}, {0.75f, 0.25f, 1.0f, -0.5f}},
        MapCase{"SilenceOneSide",
                2,
                2,
                {0, -1},
                {0.25f, 0.75f, -0.5f, 1.0f},
                {0.25f, 0.0f, -0.5f, 0.0f}},
        MapCase{"FourChannelPair",
                4,
                2,
                {2, 3},
                {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f},
                {0.3f, 0.4f, 0.7f, 0.8f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Converter, ChannelMapPropertyHasOneEntryPerOutputChannel) {
    AudioConverterRef converter = nullptr;
    const auto in = Float(44100, 2), out = Float(22050, 1);
    ASSERT_EQ(AudioConverterNew(&in, &out, &converter), noErr);
    UInt32 size = 0;
    Boolean writable = 0;
    ASSERT_EQ(AudioConverterGetPropertyInfo(converter, kAudioConverterChannelMap, &size, &writable),
              noErr);
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(writable);
    const SInt32 tooMany[2] = {0, 1};
    EXPECT_NE(AudioConverterSetProperty(converter, kAudioConverterChannelMap, 8, tooMany), noErr);
    AudioConverterDispose(converter);
}

TEST(Converter, UnsupportedFormatsAreRefused) {
    auto bad = Float(44100, 2);
    bad.mFormatID = FourCharCodeOf("aac ");
    const auto good = Float(44100, 2);
    AudioConverterRef converter = nullptr;
    EXPECT_EQ(AudioConverterNew(&bad, &good, &converter), kAudioConverterErr_FormatNotSupported);
    auto zeroRate = good;
    zeroRate.mSampleRate = 0;
    EXPECT_EQ(AudioConverterNew(&good, &zeroRate, &converter),
              kAudioConverterErr_FormatNotSupported);
}

} // namespace
