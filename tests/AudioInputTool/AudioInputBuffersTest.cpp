// Whole-buffer conversion and whole-file reading of the audio device utilities.

#include "AudioInputTool/AudioInputBuffers.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

AudioStreamBasicDescription Float(double rate, UInt32 channels) {
    return {rate,
            kAudioFormatLinearPCM,
            kAudioFormatFlagsNativeFloatPacked,
            4 * channels,
            1,
            4 * channels,
            channels,
            32,
            0};
}

AudioStreamBasicDescription Int16(double rate, UInt32 channels, bool bigEndian) {
    const UInt32 flags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                         (bigEndian ? kAudioFormatFlagIsBigEndian : 0);
    return {rate, kAudioFormatLinearPCM, flags, 2 * channels, 1, 2 * channels, channels, 16, 0};
}

// Stereo float frames: a 1 kHz sine of amplitude 0.5 on the left, silence on the right.
std::vector<float> LeftSine(double rate, UInt32 frames) {
    std::vector<float> s(std::size_t(frames) * 2, 0.0f);
    for (UInt32 i = 0; i < frames; ++i)
        s[2 * i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * i / rate));
    return s;
}

struct Converted {
    OSStatus status;
    std::vector<std::uint8_t> bytes;
    UInt32 position;
};

Converted Convert(const AudioStreamBasicDescription& in, const void* data, UInt32 size,
                  const AudioStreamBasicDescription& out) {
    AI_Buffer input{};
    input.mData = const_cast<void*>(data);
    input.mSize = size;
    input.mStreamDesc = in;
    AI_Buffer output{};
    output.mStreamDesc = out;
    Converted result{AI_ConvertBuffer(&input, &output), {}, output.mPosition};
    if (output.mData) {
        const auto* bytes = static_cast<const std::uint8_t*>(output.mData);
        result.bytes.assign(bytes, bytes + output.mSize);
        std::free(output.mData);
    }
    EXPECT_EQ(input.mScratch, nullptr); // released
    return result;
}

struct LengthCase {
    const char* name;
    double inRate;
    UInt32 inFrames;
    UInt32 extraBytes; // a partial packet after the whole ones
    AudioStreamBasicDescription out;
    UInt32 expectedBytes;
};

class ConvertBufferLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ConvertBufferLength, EveryInputFrameIsConvertedAndTheLengthFollowsTheRate) {
    const LengthCase& c = GetParam();
    std::vector<float> samples = LeftSine(c.inRate, c.inFrames);
    samples.resize(samples.size() + 2, 0.25f);
    const Converted r =
        Convert(Float(c.inRate, 2), samples.data(), c.inFrames * 8 + c.extraBytes, c.out);
    ASSERT_EQ(r.status, noErr);
    EXPECT_EQ(r.bytes.size(), c.expectedBytes);
    EXPECT_EQ(r.position, c.expectedBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ConvertBufferLength,
    ::testing::Values(
        // One second at 44.1 kHz stereo float to 22.05 kHz mono 16-bit: one second of output.
        LengthCase{"OneSecondTo22kMono16", 44100, 44100, 0, Int16(22050, 1, false), 44100},
        // 1,000 frames unchanged: all of them, not only whole 512-frame fills.
        LengthCase{"ThousandFramesSameFormat", 44100, 1000, 0, Float(44100, 2), 8000},
        LengthCase{"PartialPacketIgnored", 44100, 1000, 3, Float(44100, 2), 8000},
        LengthCase{"Upsample44To48", 44100, 44100, 0, Float(48000, 2), 384000},
        LengthCase{"SmallerThanOneFill", 44100, 100, 0, Int16(44100, 2, true), 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertBuffer, MonoOutputCarriesTheLeftChannel) {
    const std::vector<float> samples = LeftSine(44100, 44100);
    const Converted r = Convert(Float(44100, 2), samples.data(), UInt32(samples.size() * 4),
                                Int16(22050, 1, false));
    ASSERT_EQ(r.status, noErr);
    std::vector<std::int16_t> mono(r.bytes.size() / 2);
    std::memcpy(mono.data(), r.bytes.data(), r.bytes.size());
    double sum = 0;
    int crossings = 0;
    for (std::size_t i = 1000; i < mono.size(); ++i) {
        sum += double(mono[i]) * mono[i];
        crossings += (mono[i - 1] < 0) != (mono[i] < 0);
    }
    const double rms = std::sqrt(sum / double(mono.size() - 1000)) / 32768.0;
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(crossings, 2000.0 * (mono.size() - 1000) / 22050.0, 4.0);
}

TEST(ConvertBuffer, SameFormatCopiesTheBytes) {
    const std::vector<float> samples = LeftSine(44100, 1000);
    const Converted r = Convert(Float(44100, 2), samples.data(), 8000, Float(44100, 2));
    ASSERT_EQ(r.bytes.size(), 8000u);
    EXPECT_EQ(std::memcmp(r.bytes.data(), samples.data(), 8000), 0);
}

TEST(ConvertBuffer, UnsupportedFormatFailsAndHandsNothingOut) {
    auto bad = Float(44100, 2);
    bad.mFormatID = FourCharCodeOf("mp3 ");
    const std::vector<float> samples(16);
    const Converted r = Convert(bad, samples.data(), 64, Float(44100, 2));
    EXPECT_EQ(r.status, kAudioConverterErr_FormatNotSupported);
    EXPECT_TRUE(r.bytes.empty());
}

TEST(ConvertBuffer, CallbackWithoutInputFails) {
    UInt32 packets = 512;
    AudioBufferList list{};
    EXPECT_EQ(AI_FormatConverterCallback(nullptr, &packets, &list, nullptr, nullptr), 1);
}

class TempFile {
public:
    explicit TempFile(const std::string& name)
        : path((std::filesystem::temp_directory_path() / ("aibuffers_" + name)).string()) {}
    ~TempFile() { std::filesystem::remove(path); }
    const std::string path;
};

// Writes frames of 16-bit samples with the given container.
void WriteFile(const std::string& path, int format, int rate, int channels,
               const std::vector<short>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_short(f, samples.data(), sf_count_t(samples.size() / channels));
    sf_close(f);
}

TEST(ReadFile, GivesTheWholeDataInTheFilesByteOrder) {
    TempFile file("read.aiff");
    WriteFile(file.path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, {0x1234, -2, 0x0102, 0x7FFF});
    void* buffer = nullptr;
    UInt32 size = 0;
    AudioStreamBasicDescription desc{};
    ASSERT_EQ(AI_ReadFile(file.path.c_str(), &buffer, &size, &desc), noErr);
    EXPECT_EQ(desc.mSampleRate, 44100.0);
    EXPECT_EQ(desc.mChannelsPerFrame, 2u);
    EXPECT_EQ(desc.mBitsPerChannel, 16u);
    EXPECT_TRUE(desc.mFormatFlags & kAudioFormatFlagIsBigEndian);
    ASSERT_EQ(size, 8u);
    const std::vector<std::uint8_t> expected{0x12, 0x34, 0xFF, 0xFE, 0x01, 0x02, 0x7F, 0xFF};
    EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(buffer),
                                        static_cast<std::uint8_t*>(buffer) + size),
              expected);
    std::free(buffer);
}

TEST(ReadFile, MissingFileHandsNothingOut) {
    void* buffer = nullptr;
    UInt32 size = 7;
    AudioStreamBasicDescription desc{};
    EXPECT_EQ(AI_ReadFile("/nonexistent/aibuffers.aiff", &buffer, &size, &desc),
              kAudioFileFileNotFoundError);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 7u);
}

// A 64-bit wave file whose data chunk claims 5 GiB, over a sparse file of that length.
void MakeHugeW64(const std::string& path) {
    WriteFile(path, SF_FORMAT_W64 | SF_FORMAT_PCM_16, 44100, 2, std::vector<short>(64, 0));
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    const std::string tag = "data";
    const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    ASSERT_NE(at, bytes.end());
    const std::uint64_t dataOffset = std::uint64_t(at - bytes.begin()) + 24;
    const std::uint64_t dataBytes = 5ull << 30;
    const std::uint64_t chunk = dataBytes + 24, whole = dataOffset + dataBytes;
    f.seekp(std::streamoff(dataOffset - 8));
    f.write(reinterpret_cast<const char*>(&chunk), 8); // sizes are little-endian
    f.seekp(16);
    f.write(reinterpret_cast<const char*>(&whole), 8);
    f.close();
    std::filesystem::resize_file(path, whole);
}

TEST(ReadFile, DataOfFourGibibytesOrMoreIsRefused) {
    TempFile file("huge.w64");
    MakeHugeW64(file.path);
    AudioFileID id = nullptr;
    ASSERT_EQ(AudioFileOpen(file.path.c_str(), kAudioFileReadPermission, 0, &id), noErr);
    UInt64 bytes = 0;
    UInt32 size = sizeof bytes;
    AudioFileGetProperty(id, kAudioFilePropertyAudioDataByteCount, &size, &bytes);
    AudioFileClose(id);
    ASSERT_GT(bytes, 0xFFFFFFFFull) << "the file does not claim more than 4 GiB";
    void* buffer = nullptr;
    UInt32 outSize = 0;
    AudioStreamBasicDescription desc{};
    EXPECT_EQ(AI_ReadFile(file.path.c_str(), &buffer, &outSize, &desc), memFullErr);
    EXPECT_EQ(buffer, nullptr);
}

TEST(ReadFileToFormat, ConvertsTheWholeFile) {
    TempFile file("convert.wav");
    std::vector<short> mono(22050);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = short(10000 * std::sin(2 * M_PI * 500.0 * double(i) / 22050.0));
    WriteFile(file.path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, mono);
    void* buffer = nullptr;
    UInt32 size = 0;
    ASSERT_EQ(AI_ReadFileToFormat(file.path.c_str(), Float(44100, 2), &buffer, &size), noErr);
    EXPECT_EQ(size, 44100u * 8);
    const float* samples = static_cast<const float*>(buffer);
    double peak = 0;
    for (UInt32 i = 1000; i < size / 8; ++i) {
        EXPECT_EQ(samples[2 * i], samples[2 * i + 1]) << "frame " << i;
        peak = std::max(peak, double(std::fabs(samples[2 * i])));
    }
    EXPECT_NEAR(peak, 10000.0 / 32768.0, 0.01);
    std::free(buffer);
}

} // namespace
