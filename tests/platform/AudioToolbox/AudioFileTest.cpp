// Reading audio files: the format each container declares, the data byte count, the cookie,
// and the bytes exactly as stored.

#include "Signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct FileCase {
    const char* name;
    int sndfileFormat;
    const char* extension;
    UInt32 bits;
    UInt32 flags;
    std::vector<std::uint8_t> firstFrame; // the left and right of frame 0: 0.5 and -0.25
};

class AudioFileRead : public ::testing::TestWithParam<FileCase> {
protected:
    std::string write(const FileCase& c) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("toolbox_file_" + std::string(c.name) + c.extension))
                                     .string();
        SF_INFO info{};
        info.samplerate = 22050;
        info.channels = 2;
        info.format = c.sndfileFormat;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<float> frames(200 * 2);
        for (std::size_t i = 0; i < frames.size(); i += 2)
            frames[i] = 0.5f, frames[i + 1] = -0.25f;
        sf_writef_float(f, frames.data(), 200);
        sf_close(f);
        return path;
    }
};

TEST_P(AudioFileRead, GivesTheDeclaredFormatAndTheStoredBytes) {
    const FileCase& c = GetParam();
    const std::string path = write(c);
    AudioFileID file = nullptr;
    ASSERT_EQ(AudioFileOpen(path.c_str(), kAudioFileReadPermission, 0, &file), noErr);
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format), noErr);
    EXPECT_EQ(format.mSampleRate, 22050.0);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(format.mBitsPerChannel, c.bits);
    EXPECT_EQ(format.mFormatFlags, c.flags);
    EXPECT_EQ(format.mBytesPerFrame, c.bits / 8 * 2);
    UInt64 bytes = 0;
    size = sizeof bytes;
    ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyAudioDataByteCount, &size, &bytes),
              noErr);
    EXPECT_EQ(bytes, 200u * format.mBytesPerFrame);
    UInt32 cookie = 99;
    ASSERT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &cookie, nullptr),
              noErr);
    EXPECT_EQ(cookie, 0u);
    std::vector<std::uint8_t> data(bytes);
    UInt32 count = UInt32(bytes);
    ASSERT_EQ(AudioFileReadBytes(file, 0, 0, &count, data.data()), noErr);
    EXPECT_EQ(count, bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + c.firstFrame.size()),
              c.firstFrame);
    // A read that starts inside a frame gives the bytes from there on.
    std::vector<std::uint8_t> tail(5);
    count = 5;
    ASSERT_EQ(AudioFileReadBytes(file, 0, format.mBytesPerFrame + 1, &count, tail.data()), noErr);
    EXPECT_EQ(tail, std::vector<std::uint8_t>(data.begin() + format.mBytesPerFrame + 1,
                                              data.begin() + format.mBytesPerFrame + 6));
    // Reading past the end gives what there is and says so.
    count = 100;
    EXPECT_EQ(AudioFileReadBytes(file, 0, SInt64(bytes) - 4, &count, data.data()),
              kAudioFileEndOfFileError);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(AudioFileClose(file), noErr);
    std::filesystem::remove(path);
}

constexpr UInt32 kSigned = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
constexpr UInt32 kBig = kAudioFormatFlagIsBigEndian;

INSTANTIATE_TEST_SUITE_P(
    Containers, AudioFileRead,
    ::testing::Values(FileCase{"Aiff16",
                               SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                               ".aiff",
                               16,
                               kSigned | kBig,
                               {0x40, 0x00, 0xE0, 0x00}},
                      FileCase{"Wav16",
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                               ".wav",
                               16,
                               kSigned,
                               {0x00, 0x40, 0x00, 0xE0}},
                      FileCase{"Aiff24",
                               SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
                               ".aiff",
                               24,
                               kSigned | kBig,
                               {0x40, 0x00, 0x00, 0xE0, 0x00, 0x00}},
                      FileCase{"WavFloat",
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                               ".wav",
                               32,
                               kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
                               {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBE}},
                      FileCase{"WavUnsigned8",
                               SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
                               ".wav",
                               8,
                               kAudioFormatFlagIsPacked,
                               {0xC0, 0x60}},
                      // Compressed data comes decoded, as native float.
                      FileCase{"Flac16",
                               SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                               ".flac",
                               32,
                               kAudioFormatFlagsNativeFloatPacked,
                               {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBE}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioFile, MissingAndDamagedFilesAreRefused) {
    AudioFileID file = nullptr;
    EXPECT_EQ(AudioFileOpen("/nonexistent/toolbox.aiff", kAudioFileReadPermission, 0, &file),
              kAudioFileFileNotFoundError);
    const auto path = std::filesystem::temp_directory_path() / "toolbox_damaged.aiff";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("FORM\x00\x00\x00\x04"
               "AIFF garbage",
               f);
    std::fclose(f);
    EXPECT_EQ(AudioFileOpen(path.c_str(), kAudioFileReadPermission, 0, &file),
              kAudioFileInvalidFileError);
    std::filesystem::remove(path);
}

} // namespace
