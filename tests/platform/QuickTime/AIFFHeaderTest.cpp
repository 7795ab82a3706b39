#include "QuickTime/AIFFHeader.h"
#include "QuickTime/SoundComponents.h"

#include "ConverterDriver.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qttest;

namespace {

using qttest::PrintTo;

class AIFFHeaderTest : public TempDirTest {
protected:
    std::vector<std::uint8_t> header(short channels, UnsignedFixed rate, short size,
                                     OSType compression, unsigned long bytes,
                                     unsigned long frames) {
        const std::string file = path("header.aif");
        const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(SetupAIFFHeader(short(fd), channels, rate, size, compression, bytes, frames),
                  noErr);
        ::close(fd);
        return readFile(file);
    }
};

std::vector<std::uint8_t> text(const char* s) {
    return std::vector<std::uint8_t>(s, s + strlen(s));
}
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(AIFFHeaderTest, PlainAIFFHeaderForNoCompression) {
    const auto bytes = header(2, 0xAC440000, 16, kSoundNotCompressed, 0, 0);
    const auto expected =
        text("FORM") + std::vector<std::uint8_t>{0, 0, 0, 46} + text("AIFF") + text("COMM") +
        std::vector<std::uint8_t>{0,  0,    0,    18,   0,    2, 0, 0, 0, 0, 0,
                                  16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0} +
        text("SSND") + std::vector<std::uint8_t>{0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
}

TEST_F(AIFFHeaderTest, CompressedHeaderIsAIFFCWithVersionAndCompressionName) {
    const auto bytes = header(1, 0xAC440000, 16, kIMACompression, 680, 10);
    const auto expected =
        text("FORM") + std::vector<std::uint8_t>{0, 0, 0x02, 0xEE} + text("AIFC") + text("FVER") +
        std::vector<std::uint8_t>{0, 0, 0, 4, 0xA2, 0x80, 0x51, 0x40} + text("COMM") +
        std::vector<std::uint8_t>{0,  0,    0,    30,   0,    1, 0, 0, 0, 10, 0,
                                  16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0,  0} +
        text("ima4") + std::vector<std::uint8_t>{7} + text("IMA 4:1") + text("SSND") +
        std::vector<std::uint8_t>{0, 0, 0x02, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 78u); // the header alone; FORM counts the 680 bytes to follow
}

TEST_F(AIFFHeaderTest, FormCountsThePadByteOfOddData) {
    const auto bytes = header(1, 0xAC440000, 8, kSoundNotCompressed, 3, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 8),
              (std::vector<std::uint8_t>{0, 0, 0, 46 + 4}));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 42, bytes.begin() + 46),
              (std::vector<std::uint8_t>{0, 0, 0, 11})); // SSND: 8 + 3
}

struct RateCase {
    const char* name;
    UnsignedFixed rate;
    std::vector<std::uint8_t> extended;
};

class AIFFRateTest : public AIFFHeaderTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(AIFFRateTest, RateIsAnExactEightyBitExtended) {
    const auto bytes = header(2, GetParam().rate, 16, kSoundNotCompressed, 0, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 28, bytes.begin() + 38),
              GetParam().extended);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, AIFFRateTest,
    ::testing::Values(RateCase{"R44100", 44100u << 16, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
                      RateCase{"R48000", 48000u << 16, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
                      RateCase{"R22050", 22050u << 16, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
                      RateCase{"R8000", 8000u << 16, {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
                      RateCase{"HalfHertz", 0x8000, {0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}},
                      RateCase{"Zero", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AIFFHeaderWriteTest, AFailedWriteIsReported) {
    EXPECT_EQ(SetupAIFFHeader(-1, 2, 44100u << 16, 16, kSoundNotCompressed, 0, 0), paramErr);
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    EXPECT_EQ(SetupAIFFHeader(short(fd), 2, 44100u << 16, 16, kSoundNotCompressed, 0, 0),
              dskFulErr);
    ::close(fd);
}

// Whole files written as the recorder does (header, converted audio, header again with the
// counts), read back by the outside tools.
struct FileCase {
    const char* name;
    OSType format;
    short sampleSize;
    short channels;
    unsigned rate;
    const char* codec; // as ffprobe names it
};

class AIFFFileTest : public AIFFHeaderTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(AIFFFileTest, ReadsBackWithTheRightFormatAndLength) {
    if (!toolAvailable("ffprobe")) {
        GTEST_SKIP() << "ffprobe not installed";
    }
    const FileCase& c = GetParam();
    const long frames = c.rate; // one second
    const auto input = ramp16(frames, 2);
    std::vector<std::uint8_t> audio;
    unsigned long outFrames = 0;
    ASSERT_EQ(convertAll(input, 2, c.rate, destination(c.format, c.channels, c.rate, c.sampleSize),
                         &audio, &outFrames),
              noErr);
    const OSType compression = c.format == kTwosComplement ? kSoundNotCompressed : c.format;
    const std::string file = path("out.aif");
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    const UnsignedFixed rate = UnsignedFixed(c.rate) << 16;
    ASSERT_EQ(SetupAIFFHeader(short(fd), c.channels, rate, c.sampleSize, compression, 0, 0), noErr);
    ASSERT_EQ(::write(fd, audio.data(), audio.size()), ssize_t(audio.size()));
    if (audio.size() % 2 != 0) {
        ASSERT_EQ(::write(fd, "", 1), 1);
    }
    ::lseek(fd, 0, SEEK_SET);
    ASSERT_EQ(SetupAIFFHeader(short(fd), c.channels, rate, c.sampleSize, compression, audio.size(),
                              outFrames),
              noErr);
    ::close(fd);

    EXPECT_EQ(probeStream(file, "codec_name"), c.codec);
    EXPECT_EQ(probeStream(file, "channels"), std::to_string(c.channels));
    EXPECT_EQ(probeStream(file, "sample_rate"), std::to_string(c.rate));
    EXPECT_NEAR(std::stod(probeFormat(file, "duration")), 1.0, 0.01);

    if (c.format == kTwosComplement && c.sampleSize == 16 && c.channels == 2 &&
        toolAvailable("sox")) {
        // Sample-exact through an independent reader.
        const std::string raw = path("out.raw");
        run("sox '" + file + "' -t raw -e signed -b 16 -L '" + raw + "'");
        const auto samples = readFile(raw);
        ASSERT_EQ(samples.size(), size_t(frames) * 4);
        for (long f = 0; f < frames; ++f)
            for (int ch = 0; ch < 2; ++ch) {
                const size_t at = (size_t(f) * 2 + ch) * 2;
                ASSERT_EQ(std::int16_t(samples[at] | (samples[at + 1] << 8)),
                          expectedRamp16(f, ch));
            }
    }
}

// A writer killed between two header updates: the header counts less than what follows it,
// and the last frame is cut in the middle. The repair counts what is on disk.
TEST_P(AIFFFileTest, ACutOffFileKeepsItsWholeFrames) {
    if (!toolAvailable("ffprobe")) {
        GTEST_SKIP() << "ffprobe not installed";
    }
    const FileCase& c = GetParam();
    std::vector<std::uint8_t> audio;
    unsigned long outFrames = 0;
    ASSERT_EQ(convertAll(ramp16(c.rate, 2), 2, c.rate,
                         destination(c.format, c.channels, c.rate, c.sampleSize), &audio,
                         &outFrames),
              noErr);
    const OSType compression = c.format == kTwosComplement ? kSoundNotCompressed : c.format;
    const std::string file = path("cut.aif");
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    const UnsignedFixed rate = UnsignedFixed(c.rate) << 16;
    // The last header update saw a quarter of the audio.
    ASSERT_EQ(SetupAIFFHeader(short(fd), c.channels, rate, c.sampleSize, compression,
                              audio.size() / 4, outFrames / 4),
              noErr);
    const off_t headerSize = ::lseek(fd, 0, SEEK_CUR);
    ASSERT_EQ(::write(fd, audio.data(), audio.size()), ssize_t(audio.size()));
    // A frame (a packet) begun, never finished.
    const bool law = c.format == kULawCompression || c.format == kALawCompression;
    const std::size_t unit = c.format == kIMACompression ? 34u * c.channels
                             : law                       ? std::size_t(c.channels)
                                   : std::size_t(c.channels) * c.sampleSize / 8;
    const std::vector<std::uint8_t> begun(unit - 1, 0x11);
    ASSERT_EQ(::write(fd, begun.data(), begun.size()), ssize_t(begun.size()));
    ASSERT_EQ(RepairAIFFLength(fd), noErr);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::close(fd);

    EXPECT_EQ(size, headerSize + off_t(audio.size() + audio.size() % 2));
    EXPECT_NEAR(std::stod(probeFormat(file, "duration")), 1.0, 0.01);
    EXPECT_EQ(run("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "");
}

TEST_F(AIFFHeaderTest, RepairLeavesWhatIsNoAIFFFileAlone) {
    const std::string file = path("other.aif");
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "FORMxxxxWAVEjunk", 16), 16);
    EXPECT_EQ(RepairAIFFLength(fd), paramErr);
    ::close(fd);
    EXPECT_EQ(readFile(file), text("FORMxxxxWAVEjunk"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AIFFFileTest,
    ::testing::Values(FileCase{"Twos16Stereo", kTwosComplement, 16, 2, 44100, "pcm_s16be"},
                      FileCase{"Twos8Mono22050", kTwosComplement, 8, 1, 22050, "pcm_s8"},
                      FileCase{"Sowt16", k16BitLittleEndianFormat, 16, 2, 44100, "pcm_s16le"},
                      FileCase{"IMA4Stereo", kIMACompression, 16, 2, 44100, "adpcm_ima_qt"},
                      FileCase{"IMA4Mono22050", kIMACompression, 16, 1, 22050, "adpcm_ima_qt"},
                      FileCase{"ULaw", kULawCompression, 16, 2, 44100, "pcm_mulaw"},
                      FileCase{"ALaw", kALawCompression, 16, 1, 44100, "pcm_alaw"},
                      FileCase{"Float32", kFloat32Format, 32, 2, 48000, "pcm_f32be"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
