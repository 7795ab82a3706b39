// Every recording format, fed a known signal through the recorder and read back from outside.

#include "RecorderFixture.h"

#include <algorithm>
#include <string>

using namespace rectest;

namespace {

using qttest::PrintTo;

constexpr long kFrames = 128 * 700; // about 2 s at 44.1 kHz, not a whole number of chunks

struct FormatCase {
    const char* name;
    const char* fileFormat;
    OSType compression;
    short channels;
    unsigned rate;
    const char* codec;         // ffprobe's codec_name
    const char* container;     // a word of ffprobe's format_name
    bool exact;                // PCM at the input rate: every sample checked
    std::uint32_t mp3Type = 0; // MP3 rate mode
};

std::vector<float> testSignal(const FormatCase& c) {
    if (c.exact)
        return generate(kFrames, loudSample);
    // 1 kHz at half scale, the same on both channels so that a mono file keeps it whole.
    std::vector<float> out(size_t(kFrames) * 2);
    for (long f = 0; f < kFrames; ++f)
        out[size_t(f) * 2] = out[size_t(f) * 2 + 1] =
            float(0.5 * std::sin(2 * M_PI * 1000.0 * double(f) / 44100.0));
    return out;
}

AudioSettings settingsFor(const FormatCase& c) {
    AudioSettings s;
    s.format = c.compression;
    s.numChannels = c.channels;
    s.sampleSize = 16;
    s.sampleRate = fixedRate(c.rate);
    s.bitRate = 128;
    s.encoderQuality = 5;
    s.encodingType = c.mp3Type;
    return s;
}

class RecorderFormats : public RecorderTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RecorderFormats, FileReadsBackWithTheSignalFed) {
    const FormatCase& c = GetParam();
    const std::string file = path(std::string("Sonarel_Temp.") + c.name);
    Handle cookie = c.compression == kMPEG4AudioFormat ? aacCookie(c.rate, c.channels) : nullptr;
    ProgressLog progress(recorder);
    ASSERT_EQ(start(file, c.fileFormat, settingsFor(c), cookie), noErr);
    DisposeHandle(cookie);
    const auto signal = testSignal(c);
    feed(signal);
    stopAndFinish();

    EXPECT_EQ(controller.stopsAsked, 0);
    EXPECT_TRUE(controller.finishedOnMainThread);
    EXPECT_EQ(controller.finishedObject, recorder.get());
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(recorder->bytesProcessed(), (kFrames + 1023) / 1024 * 1024 * 8);
    EXPECT_EQ(qttest::probeStream(file, "codec_name"), c.codec);
    EXPECT_EQ(qttest::probeStream(file, "channels"), std::to_string(c.channels));
    EXPECT_EQ(qttest::probeStream(file, "sample_rate"), std::to_string(c.rate));
    EXPECT_NE(qttest::probeFormat(file, "format_name").find(c.container), std::string::npos);
    const double duration = std::stod(qttest::probeFormat(file, "duration"));
    EXPECT_NEAR(duration, double(kFrames) / 44100.0, 0.1);
    if (std::string(c.fileFormat) != "mp3") {
        EXPECT_FALSE(std::filesystem::exists(home.path() + "/cache/" + kSRBundleIdentifier +
                                             "/Temporary Items/" + kSRTemporaryExportFileName));
    }

    if (c.exact) {
        const bool aiff = std::string(c.fileFormat) == "aiff";
        EXPECT_EQ(samples16(file, path("decoded.raw"), aiff), expected16(signal));
    } else {
        const Signal s = analyse(file, path("decoded.f32"));
        EXPECT_NEAR(s.frequency, 1000.0, 10.0);
        EXPECT_NEAR(s.rms, 0.5 / std::sqrt(2.0), 0.05);
    }
    const auto values = progress.values();
    if (std::string(c.fileFormat) == "mpeg4") {
        // The drain fills the first half of the progress, the export the second.
        ASSERT_FALSE(values.empty());
        EXPECT_GE(*std::max_element(values.begin(), values.end()), 0.99f);
        EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](float v) { return v <= 0.5f; }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RecorderFormats,
    ::testing::Values(
        FormatCase{"aiff_raw_stereo", "aiff", kOffsetBinary, 2, 44100, "pcm_s16be", "aiff", true},
        FormatCase{"aifc_twos_stereo", "aiff", kTwosComplement, 2, 44100, "pcm_s16be", "aiff",
                   true},
        FormatCase{"aifc_sowt_stereo", "aiff", k16BitLittleEndianFormat, 2, 44100, "pcm_s16le",
                   "aiff", true},
        FormatCase{"aifc_ima4_stereo", "aiff", kIMACompression, 2, 44100, "adpcm_ima_qt", "aiff",
                   false},
        FormatCase{"aiff_raw_mono_22k", "aiff", kOffsetBinary, 1, 22050, "pcm_s16be", "aiff",
                   false},
        FormatCase{"mov_twos_stereo", "mov", kTwosComplement, 2, 44100, "pcm_s16be", "mov", true},
        FormatCase{"mov_aac_stereo", "mov", kMPEG4AudioFormat, 2, 44100, "aac", "mov", false},
        FormatCase{"mov_aac_mono_22k", "mov", kMPEG4AudioFormat, 1, 22050, "aac", "mov", false},
        FormatCase{"m4a_aac_stereo", "mpeg4", kMPEG4AudioFormat, 2, 44100, "aac", "mp4", false},
        FormatCase{"m4a_aac_mono_22k", "mpeg4", kMPEG4AudioFormat, 1, 22050, "aac", "mp4", false},
        FormatCase{"mp3_cbr_stereo", "mp3", 0, 2, 44100, "mp3", "mp3", false, 0},
        FormatCase{"mp3_abr_mono", "mp3", 0, 1, 44100, "mp3", "mp3", false, 1},
        FormatCase{"mp3_vbr_stereo_22k", "mp3", 0, 2, 22050, "mp3", "mp3", false, 2},
        FormatCase{"mp3_vbr_mono_22k", "mp3", 0, 1, 22050, "mp3", "mp3", false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- MP3 tags and rate modes ----

// Deterministic white noise: rich enough that an average bit rate is really spent.
std::vector<float> noise() {
    std::vector<float> out(size_t(kFrames) * 2);
    std::uint32_t state = 12345;
    for (auto& v : out) {
        state = state * 1664525u + 1013904223u;
        v = float(double(state >> 8) / double(1u << 24) - 0.5) * 0.6f;
    }
    return out;
}

class RecorderMP3 : public RecorderTest {
protected:
    std::vector<std::uint8_t> recordMP3(std::uint32_t type, std::uint32_t kbps,
                                        const std::string& name) {
        AudioSettings s;
        s.numChannels = 2;
        s.sampleRate = fixedRate(44100);
        s.bitRate = kbps;
        s.encoderQuality = 5;
        s.encodingType = type;
        file = path(name);
        EXPECT_EQ(start(file, "mp3", s), noErr);
        feed(noise());
        stopAndFinish();
        return qttest::readFile(file);
    }
    std::string file;
};

bool contains(const std::vector<std::uint8_t>& bytes, size_t from, size_t to,
              const std::string& text) {
    to = std::min(to, bytes.size());
    return std::search(bytes.begin() + long(std::min(from, to)), bytes.begin() + long(to),
                       text.begin(), text.end()) != bytes.begin() + long(to);
}

TEST_F(RecorderMP3, CarriesTheInfoFrameAndTheID3Tag) {
    const auto bytes = recordMP3(0, 128, "tags.mp3");
    ASSERT_GT(bytes.size(), 1000u);
    // The LAME info frame in the first audio frame, the ID3 tag at the end.
    EXPECT_TRUE(contains(bytes, 0, 8192, "Info"));
    EXPECT_TRUE(contains(bytes, 0, 8192, "LAME"));
    EXPECT_TRUE(contains(bytes, bytes.size() - 128, bytes.size(), "TAG"));
    EXPECT_EQ(qttest::probeTag(file, "artist"), "Sonarel Pro");
    EXPECT_EQ(qttest::probeTag(file, "genre"), "Sound Clip");
    EXPECT_EQ(qttest::probeTag(file, "comment"), kSRMakerWebAddress);
    EXPECT_EQ(qttest::probeTag(file, "date").size(), 4u);
}

TEST_F(RecorderMP3, VariableModesWriteAXingFrame) {
    const auto bytes = recordMP3(2, 128, "vbr.mp3");
    EXPECT_TRUE(contains(bytes, 0, 8192, "Xing"));
}

TEST_F(RecorderMP3, AverageBitRateFollowsTheChosenRate) {
    const auto low = recordMP3(1, 64, "abr64.mp3");
    const double lowRate = std::stod(qttest::probeFormat(file, "bit_rate"));
    controller = FakeController{};
    recorder = SRRecorder::create(clock);
    controller.recorder = recorder;
    recorder->setDelegate(&controller, nullptr);
    const auto high = recordMP3(1, 256, "abr256.mp3");
    const double highRate = std::stod(qttest::probeFormat(file, "bit_rate"));
    EXPECT_GT(double(high.size()), 2.5 * double(low.size()));
    EXPECT_NEAR(lowRate / 1000.0, 64, 16);
    EXPECT_NEAR(highRate / 1000.0, 256, 64);
}

// ---- AAC bit rate and quality ----

struct AACRateCase {
    const char* name;
    const char* format;
    const char* file;
};

void PrintTo(const AACRateCase& c, std::ostream* os) {
    *os << c.name;
}

class RecorderAACRate : public RecorderTest, public ::testing::WithParamInterface<AACRateCase> {
protected:
    // A new recording of the noise at that bit rate (kbit/s) and quality; its audio stream's bit
    // rate as ffprobe reads it, in kbit/s.
    double recordAAC(std::uint32_t kbps, std::uint32_t quality, const std::string& name) {
        controller = FakeController{};
        recorder = SRRecorder::create(clock);
        controller.recorder = recorder;
        recorder->setDelegate(&controller, nullptr);
        AudioSettings s = aacSettings();
        s.bitRate = kbps;
        s.encoderQuality = quality;
        file = path(name + "." + GetParam().file);
        Handle cookie = aacCookie(44100, 2);
        EXPECT_EQ(start(file, GetParam().format, s, cookie), noErr);
        DisposeHandle(cookie);
        feed(noise());
        stopAndFinish();
        return std::atof(qttest::probeStream(file, "bit_rate").c_str()) / 1000.0;
    }
    std::string file;
};

TEST_P(RecorderAACRate, StreamTakesTheBitRateAskedFor) {
    const double low = recordAAC(64, 5, "low");
    const double high = recordAAC(192, 5, "high");
    EXPECT_NEAR(low, 64, 12);
    EXPECT_NEAR(high, 192, 36);
}

TEST_P(RecorderAACRate, FastestQualityEncodesOtherwise) {
    recordAAC(128, 5, "searching");
    const auto searching = qttest::readFile(file);
    recordAAC(128, 9, "fastest");
    EXPECT_NE(qttest::readFile(file), searching);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecorderAACRate,
                         ::testing::Values(AACRateCase{"movie", "mov", "mov"},
                                           AACRateCase{"mpeg4", "mpeg4", "m4a"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST_F(RecorderTest, AnExportFileLeftByAnEarlierRunIsUsedAndRemoved) {
    const std::string folder = home.path() + "/cache/" + kSRBundleIdentifier + "/Temporary Items";
    std::filesystem::create_directories(folder);
    const std::string leftOver = folder + "/" + kSRTemporaryExportFileName;
    std::ofstream(leftOver) << "an interrupted export";
    Handle cookie = aacCookie(44100, 2);
    const std::string file = path("again.m4a");
    ASSERT_EQ(start(file, "mpeg4", aacSettings(), cookie), noErr);
    DisposeHandle(cookie);
    feed(qttest::sine(44100, 2, 44100, 1000, 0.5, false));
    stopAndFinish();
    EXPECT_EQ(qttest::probeStream(file, "codec_name"), "aac");
    EXPECT_FALSE(std::filesystem::exists(leftOver));
}

} // namespace
