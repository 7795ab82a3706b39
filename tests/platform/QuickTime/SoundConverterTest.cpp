#include "QuickTime/SoundConverter.h"

#include "ConverterDriver.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace qttest;

namespace {

using qttest::PrintTo;

// A converter from 44.1 kHz stereo float to dst, closed at the end of the scope.
struct OpenConverter {
    explicit OpenConverter(const SoundComponentData& dst) {
        const SoundComponentData src = floatSource(2, 44100);
        status = SoundConverterOpen(&src, &dst, &sc);
    }
    ~OpenConverter() { SoundConverterClose(sc); }
    SoundConverter sc = nullptr;
    OSErr status = noErr;
};

// How each destination format packs its samples, as the converter reports it.
struct InfoCase {
    const char* name;
    OSType format;
    short sampleSize;
    short compressionID;
    unsigned short samplesPerPacket, bytesPerPacket, bytesPerSample;
    std::uint32_t maxPacketStereo;
};

class CompressionInfoTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(CompressionInfoTest, ReportsThePacketLayout) {
    const InfoCase& c = GetParam();
    OpenConverter converter(destination(c.format, 2, 44100, c.sampleSize));
    ASSERT_EQ(converter.status, noErr);
    SoundConverter sc = converter.sc;
    CompressionInfo info{};
    ASSERT_EQ(SoundConverterGetInfo(sc, siCompressionFactor, &info), noErr);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.compressionID, c.compressionID);
    EXPECT_EQ(info.samplesPerPacket, c.samplesPerPacket);
    EXPECT_EQ(info.bytesPerPacket, c.bytesPerPacket);
    EXPECT_EQ(info.bytesPerFrame, c.bytesPerPacket * 2);
    EXPECT_EQ(info.bytesPerSample, c.bytesPerSample);
    std::uint32_t maxPacket = 0;
    ASSERT_EQ(SoundConverterGetInfo(sc, siCompressionMaxPacketSize, &maxPacket), noErr);
    EXPECT_EQ(maxPacket, c.maxPacketStereo);
    UnsignedFixed rate = 0;
    ASSERT_EQ(SoundConverterGetInfo(sc, siCompressionOutputSampleRate, &rate), noErr);
    EXPECT_EQ(rate, UnsignedFixed(44100) << 16);
    EXPECT_EQ(SoundConverterSetInfo(sc, siClientAcceptsVBR, reinterpret_cast<void*>(1)), noErr);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CompressionInfoTest,
    ::testing::Values(InfoCase{"Twos16", kTwosComplement, 16, notCompressed, 1, 2, 2, 4},
                      InfoCase{"Twos8", kTwosComplement, 8, notCompressed, 1, 1, 1, 2},
                      InfoCase{"Sowt16", k16BitLittleEndianFormat, 16, notCompressed, 1, 2, 2, 4},
                      InfoCase{"Raw8", kOffsetBinary, 8, notCompressed, 1, 1, 1, 2},
                      InfoCase{"Float32", kFloat32Format, 32, notCompressed, 1, 4, 4, 8},
                      InfoCase{"IMA4", kIMACompression, 16, fixedCompression, 64, 34, 2, 68},
                      InfoCase{"ULaw", kULawCompression, 16, fixedCompression, 1, 1, 2, 2},
                      InfoCase{"ALaw", kALawCompression, 16, fixedCompression, 1, 1, 2, 2},
                      InfoCase{"AAC", kMPEG4AudioFormat, 16, variableCompression, 1024, 0, 2,
                               1536}),
    [](const auto& info) { return std::string(info.param.name); });

struct OpenFailure {
    const char* name;
    SoundComponentData src;
    SoundComponentData dst;
    OSErr expected;
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFailureTest, RefusesWithAClearStatus) {
    SoundConverter sc = nullptr;
    EXPECT_EQ(SoundConverterOpen(&GetParam().src, &GetParam().dst, &sc), GetParam().expected);
    EXPECT_EQ(sc, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    ::testing::Values(OpenFailure{"QDesignHasNoEncoder", floatSource(2, 44100),
                                  destination(kQDesign2Compression, 2, 44100, 16),
                                  siInvalidCompression},
                      OpenFailure{"UnknownFormat", floatSource(2, 44100),
                                  destination(FOUR_CHAR("zzzz"), 2, 44100, 16), noCodecErr},
                      OpenFailure{"SourceNotFloat", destination(kTwosComplement, 2, 44100, 16),
                                  destination(kTwosComplement, 2, 44100, 16), paramErr},
                      OpenFailure{"RawIsEightBitOnly", floatSource(2, 44100),
                                  destination(kOffsetBinary, 2, 44100, 16), paramErr},
                      OpenFailure{"NoChannels", floatSource(2, 44100),
                                  destination(kTwosComplement, 0, 44100, 16), paramErr},
                      OpenFailure{"NoRate", floatSource(2, 44100),
                                  destination(kTwosComplement, 2, 0, 16), paramErr}),
    [](const auto& info) { return std::string(info.param.name); });

// Uncompressed output is sample-exact in the format's byte order.
struct PCMCase {
    const char* name;
    OSType format;
    short sampleSize;
    std::vector<std::uint8_t> (*expected)(std::int16_t);
};

std::vector<std::uint8_t> be16(std::int16_t v) {
    return {std::uint8_t(std::uint16_t(v) >> 8), std::uint8_t(v)};
}
std::vector<std::uint8_t> le16(std::int16_t v) {
    return {std::uint8_t(v), std::uint8_t(std::uint16_t(v) >> 8)};
}
// Eight-bit output keeps the high byte, rounded.
std::int32_t to8(std::int16_t v) {
    return std::clamp(int(std::lrint(v / 256.0)), -128, 127);
}
std::vector<std::uint8_t> signed8(std::int16_t v) {
    return {std::uint8_t(std::int8_t(to8(v)))};
}
std::vector<std::uint8_t> offset8(std::int16_t v) {
    return {std::uint8_t(to8(v) + 128)};
}

class PCMOutputTest : public ::testing::TestWithParam<PCMCase> {};

TEST_P(PCMOutputTest, IsSampleExact) {
    const long frames = 3000; // not a multiple of the chunk
    const auto input = ramp16(frames, 2);
    std::vector<std::uint8_t> out;
    unsigned long outFrames = 0;
    ASSERT_EQ(convertAll(input, 2, 44100,
                         destination(GetParam().format, 2, 44100, GetParam().sampleSize), &out,
                         &outFrames),
              noErr);
    EXPECT_EQ(outFrames, unsigned(frames));
    std::vector<std::uint8_t> expected;
    for (long f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) {
            auto bytes = GetParam().expected(expectedRamp16(f, c));
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, PCMOutputTest,
                         ::testing::Values(PCMCase{"Twos16", kTwosComplement, 16, be16},
                                           PCMCase{"Sowt16", k16BitLittleEndianFormat, 16, le16},
                                           PCMCase{"Twos8", kTwosComplement, 8, signed8},
                                           PCMCase{"Raw8", kOffsetBinary, 8, offset8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundConverterTest, SamplesBeyondFullScaleAreClipped) {
    std::vector<float> input = {2.0f, -3.0f, 1.0f, -1.0f};
    std::vector<std::uint8_t> out;
    unsigned long frames = 0;
    ASSERT_EQ(
        convertAll(input, 2, 44100, destination(kTwosComplement, 2, 44100, 16), &out, &frames),
        noErr);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x7F, 0xFF, 0x80, 0x00, 0x7F, 0xFF, 0x80, 0x00}));
}

TEST(SoundConverterTest, StereoToMonoAveragesAndMonoToStereoDuplicates) {
    std::vector<float> stereo = {0.5f, 0.25f, -0.5f, 0.0f};
    std::vector<std::uint8_t> out;
    unsigned long frames = 0;
    ASSERT_EQ(
        convertAll(stereo, 2, 44100, destination(kTwosComplement, 1, 44100, 16), &out, &frames),
        noErr);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x30, 0x00, 0xE0, 0x00})); // 0.375, -0.25
    out.clear();
    std::vector<float> mono = {0.5f};
    ASSERT_EQ(convertAll(mono, 1, 44100, destination(kTwosComplement, 2, 44100, 16), &out, &frames),
              noErr);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x40, 0x00, 0x40, 0x00}));
}

TEST(SoundConverterTest, IMAPacketsCountAsFramesAndTheLastIsPadded) {
    std::vector<std::uint8_t> out;
    unsigned long packets = 0;
    ASSERT_EQ(convertAll(sine(1000, 2, 44100, 440, 0.5), 2, 44100,
                         destination(kIMACompression, 2, 44100, 16), &out, &packets),
              noErr);
    EXPECT_EQ(packets, 16u); // 15 full packets of 64 frames and one padded
    EXPECT_EQ(out.size(), 16u * 68u);
}

TEST(SoundConverterTest, OutputThatDoesNotFitIsLeftOverForTheNextFill) {
    std::vector<std::uint8_t> whole, split;
    unsigned long wholeFrames = 0, splitFrames = 0;
    const auto input = sine(4096, 2, 44100, 440, 0.5);
    const auto dst = destination(kIMACompression, 2, 44100, 16);
    ASSERT_EQ(convertAll(input, 2, 44100, dst, &whole, &wholeFrames), noErr);
    // 100 bytes hold one 68-byte packet at a time.
    ASSERT_EQ(convertAll(input, 2, 44100, dst, &split, &splitFrames, 1024, 100), noErr);
    EXPECT_EQ(split, whole);
    EXPECT_EQ(splitFrames, wholeFrames);
}

TEST(SoundConverterTest, ChangesTheRateOnTheWay) {
    std::vector<std::uint8_t> out;
    unsigned long frames = 0;
    ASSERT_EQ(convertAll(sine(48000, 2, 48000, 440, 0.5), 2, 48000,
                         destination(kTwosComplement, 2, 44100, 16), &out, &frames),
              noErr);
    EXPECT_NEAR(double(frames), 44100.0, 2.0);
    EXPECT_EQ(out.size(), size_t(frames) * 4);
}

TEST(SoundConverterTest, AACGivesOnePacketPer1024FramesAndItsCookie) {
    const auto dst = destination(kMPEG4AudioFormat, 2, 44100, 16);
    std::vector<std::uint8_t> out;
    unsigned long packets = 0;
    ASSERT_EQ(convertAll(sine(44100, 2, 44100, 440, 0.5), 2, 44100, dst, &out, &packets), noErr);
    // The encoder's delay adds a packet ahead; the flush empties it.
    EXPECT_GE(packets, 44u);
    EXPECT_LE(packets, 47u);
    EXPECT_LT(out.size(), 44100u * 4 / 5); // compressed

    OpenConverter converter(dst);
    ASSERT_EQ(converter.status, noErr);
    SoundConverter sc = converter.sc;
    Handle cookie = nullptr;
    ASSERT_EQ(SoundConverterGetInfo(sc, siDecompressionParams, &cookie), noErr);
    ASSERT_NE(cookie, nullptr);
    EXPECT_EQ(std::uint8_t((*cookie)[0]), 0x12);
    EXPECT_EQ(std::uint8_t((*cookie)[1]), 0x10);
    DisposeHandle(cookie);
    EXPECT_EQ(SoundConverterSetInfo(sc, siCompressionParams, nullptr), noErr);
}

TEST(SoundConverterTest, BitRateAndQualityAreChosenBeforeTheConversionBegins) {
    for (OSType format : {kMPEG4AudioFormat, kTwosComplement}) {
        OpenConverter converter(destination(format, 2, 44100, 16));
        ASSERT_EQ(converter.status, noErr);
        std::uint32_t bitRate = 96000, quality = 9;
        EXPECT_EQ(SoundConverterSetInfo(converter.sc, siCompressionBitRate, &bitRate), noErr);
        EXPECT_EQ(SoundConverterSetInfo(converter.sc, siCompressionQuality, &quality), noErr);
        EXPECT_EQ(SoundConverterSetInfo(converter.sc, siCompressionBitRate, nullptr), paramErr);
        ASSERT_EQ(SoundConverterBeginConversion(converter.sc), noErr);
        bitRate = 128000;
        EXPECT_EQ(SoundConverterSetInfo(converter.sc, siCompressionBitRate, &bitRate), paramErr)
            << "the rate of a conversion under way stays";
    }
}

TEST(SoundConverterTest, AACAtARateItDoesNotTakeReportsTheRateItUses) {
    OpenConverter converter(destination(kMPEG4AudioFormat, 2, 44000, 16));
    ASSERT_EQ(converter.status, noErr);
    SoundConverter sc = converter.sc;
    UnsignedFixed rate = 0;
    ASSERT_EQ(SoundConverterGetInfo(sc, siCompressionOutputSampleRate, &rate), noErr);
    EXPECT_EQ(rate, UnsignedFixed(44100) << 16);
}

Boolean alwaysEmpty(SoundComponentDataPtr* data, void* refCon) {
    static SoundComponentData empty{};
    *data = &empty;
    ++*static_cast<int*>(refCon);
    return true;
}

TEST(SoundConverterTest, AFillProcThatAnswersTrueWithNoFramesDoesNotHoldTheFill) {
    OpenConverter converter(destination(kTwosComplement, 2, 44100, 16));
    ASSERT_EQ(converter.status, noErr);
    SoundConverter sc = converter.sc;
    ASSERT_EQ(SoundConverterBeginConversion(sc), noErr);
    std::vector<std::uint8_t> out(4096);
    unsigned long bytes = 9, frames = 9, flags = 9;
    int calls = 0;
    EXPECT_EQ(SoundConverterFillBuffer(sc, alwaysEmpty, &calls, out.data(), out.size(), &bytes,
                                       &frames, &flags),
              noErr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(flags, 0u);
}

// Hands one extended record once.
struct OneRecord {
    ExtendedSoundComponentData record{};
    bool given = false;
};
Boolean shortExtendedBuffer(SoundComponentDataPtr* data, void* refCon) {
    auto* one = static_cast<OneRecord*>(refCon);
    if (one->given)
        return false;
    one->given = true;
    *data = &one->record.desc;
    return true;
}

TEST(SoundConverterTest, AnExtendedRecordsBufferSizeBoundsTheFramesRead) {
    OpenConverter converter(destination(kTwosComplement, 2, 44100, 16));
    ASSERT_EQ(SoundConverterBeginConversion(converter.sc), noErr);
    std::vector<float> frames(2 * 100, 0.5f);
    OneRecord one;
    ExtendedSoundComponentData& record = one.record;
    record.desc = floatSource(2, 44100);
    record.desc.flags = kExtendedSoundData;
    record.desc.sampleCount = 1000; // more than the buffer holds
    record.desc.buffer = reinterpret_cast<Byte*>(frames.data());
    record.extendedFlags = kExtendedSoundBufferSizeValid;
    record.bufferSize = std::int32_t(frames.size() * sizeof(float));
    std::vector<std::uint8_t> out(8192);
    unsigned long bytes = 0, count = 0, flags = 0;
    ASSERT_EQ(SoundConverterFillBuffer(converter.sc, shortExtendedBuffer, &one, out.data(), 400,
                                       &bytes, &count, &flags),
              noErr);
    EXPECT_EQ(bytes, 400u);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(flags, 0u);
}

TEST(SoundConverterTest, FillingBeforeTheBeginIsRefused) {
    OpenConverter converter(destination(kTwosComplement, 2, 44100, 16));
    ASSERT_EQ(converter.status, noErr);
    SoundConverter sc = converter.sc;
    std::vector<std::uint8_t> out(64);
    unsigned long bytes, frames, flags;
    int calls = 0;
    EXPECT_EQ(SoundConverterFillBuffer(sc, alwaysEmpty, &calls, out.data(), out.size(), &bytes,
                                       &frames, &flags),
              paramErr);
}

} // namespace
