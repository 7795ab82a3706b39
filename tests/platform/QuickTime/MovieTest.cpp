#include "QuickTime/MovieExport.h"
#include "QuickTime/Movies.h"
#include "QuickTime/SoundConverter.h"
#include "QuickTime/SoundDescription.h"

#include "ConverterDriver.h"
#include "MovieWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace qttest;

namespace {

using qttest::PrintTo;

// Frequency (by zero crossings) and RMS of channel 0 of interleaved float samples.
void measure(const std::vector<std::uint8_t>& raw, int channels, double rate, double* freq,
             double* rms) {
    const size_t n = raw.size() / 4 / size_t(channels);
    const auto* s = reinterpret_cast<const float*>(raw.data());
    // Skip the first and last tenth, where codecs prime and pad.
    const size_t from = n / 10, to = n - n / 10;
    size_t crossings = 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        const float a = s[i * channels], b = s[(i + 1) * channels];
        crossings += (a < 0) != (b < 0);
        sum += double(a) * a;
    }
    *freq = double(crossings) / 2.0 / (double(to - from) / rate);
    *rms = std::sqrt(sum / double(to - from));
}

struct MovieCase {
    const char* name;
    MovieSpec spec;
    const char* codec;
    bool exact; // uncompressed 16-bit: compare samples
};

class MovieFileTest : public TempDirTest, public ::testing::WithParamInterface<MovieCase> {};

TEST_P(MovieFileTest, WritesAMovieThatReadsBackAsRecorded) {
    if (!toolAvailable("ffprobe") || !toolAvailable("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg tools not installed";
    }
    const MovieCase& c = GetParam();
    const std::string file = path("movie.mov");
    const long frames = long(c.spec.inRate) * 2; // two seconds
    {
        MovieWriter writer(file, c.spec);
        ASSERT_EQ(writer.status, noErr);
        const auto input =
            c.exact ? ramp16(frames, 2) : sine(frames, 2, c.spec.inRate, 441, 0.5, false);
        ASSERT_EQ(writer.add(input), noErr);
        EXPECT_EQ(writer.sampleErrors, 0);
        ASSERT_EQ(writer.finish(), noErr);
        const double seconds =
            double(GetMediaDuration(writer.media)) / double(GetMediaTimeScale(writer.media));
        EXPECT_NEAR(seconds, 2.0, 0.1);
    }
    EXPECT_EQ(probeStream(file, "codec_name"), c.codec);
    EXPECT_EQ(probeStream(file, "channels"), std::to_string(c.spec.channels));
    EXPECT_EQ(probeStream(file, "sample_rate"), std::to_string(c.spec.outRate));
    EXPECT_NEAR(std::stod(probeFormat(file, "duration")), 2.0, 0.1);
    if (c.exact) {
        const auto raw = decodeWithFFmpeg(file, "s16le", path("out.raw"));
        ASSERT_EQ(raw.size(), size_t(frames) * 4);
        for (long f = 0; f < frames; ++f)
            for (int ch = 0; ch < 2; ++ch) {
                const size_t at = (size_t(f) * 2 + ch) * 2;
                ASSERT_EQ(std::int16_t(raw[at] | (raw[at + 1] << 8)), expectedRamp16(f, ch))
                    << "frame " << f;
            }
    } else {
        double freq = 0, rms = 0;
        measure(decodeWithFFmpeg(file, "f32le", path("out.raw")), c.spec.channels, c.spec.outRate,
                &freq, &rms);
        EXPECT_NEAR(freq, 441.0, 441.0 * 0.03);
        EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.06);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MovieFileTest,
    ::testing::Values(
        MovieCase{"Twos16", {kTwosComplement, 2, 44100, 44100, 16}, "pcm_s16be", true},
        MovieCase{"Sowt16", {k16BitLittleEndianFormat, 2, 44100, 44100, 16}, "pcm_s16le", true},
        MovieCase{"IMA4", {kIMACompression, 2, 44100, 44100, 16}, "adpcm_ima_qt", false},
        MovieCase{"ULawMono22050", {kULawCompression, 1, 44100, 22050, 16}, "pcm_mulaw", false},
        MovieCase{"ALaw", {kALawCompression, 2, 44100, 44100, 16}, "pcm_alaw", false},
        MovieCase{"AACStereo", {kMPEG4AudioFormat, 2, 44100, 44100, 16}, "aac", false},
        MovieCase{"AACMono22050From48000", {kMPEG4AudioFormat, 1, 48000, 22050, 16}, "aac", false}),
    [](const auto& info) { return std::string(info.param.name); });

class MovieTest : public TempDirTest {};

TEST_F(MovieTest, AMovieWithoutSamplesHasNoMovieResource) {
    MovieWriter writer(path("empty.mov"), {kTwosComplement, 2, 44100, 44100, 16});
    ASSERT_EQ(writer.status, noErr);
    EXPECT_EQ(writer.finish(), invalidMedia);
}

TEST_F(MovieTest, AFileClosedBeforeItsMovieResourceKeepsItsSamples) {
    if (!toolAvailable("ffprobe")) {
        GTEST_SKIP() << "ffprobe not installed";
    }
    const std::string file = path("interrupted.mov");
    {
        MovieWriter writer(file, {kTwosComplement, 2, 44100, 44100, 16});
        ASSERT_EQ(writer.add(sine(44100, 2, 44100, 441, 0.5)), noErr);
        ASSERT_EQ(EndMediaEdits(writer.media), noErr);
    }
    EXPECT_EQ(probeStream(file, "codec_name"), "pcm_s16be");
    EXPECT_NEAR(std::stod(probeFormat(file, "duration")), 1.0, 0.01);
}

TEST_F(MovieTest, TheSpaceHeldForTheIndexIsNeverAFileInTheFolder) {
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            found.push_back(entry.path().filename().string());
        return found;
    };
    {
        MovieWriter writer(path("m.mov"), {kTwosComplement, 2, 44100, 44100, 16});
        ASSERT_EQ(writer.status, noErr);
        ASSERT_EQ(writer.add(sine(44100, 2, 44100, 441, 0.5)), noErr);
        EXPECT_EQ(names(), std::vector<std::string>{"m.mov"});
        ASSERT_EQ(writer.finish(), noErr);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"m.mov"});
}

TEST_F(MovieTest, SamplesOutsideMediaEditsAndASecondTrackAreRefused) {
    MovieWriter writer(path("m.mov"), {kTwosComplement, 2, 44100, 44100, 16});
    ASSERT_EQ(writer.status, noErr);
    EXPECT_EQ(NewMovieTrack(writer.movie, 0, 0, kFullVolume), nullptr);
    EXPECT_EQ(GetMoviesError(), paramErr);
    ASSERT_EQ(EndMediaEdits(writer.media), noErr);
    char bytes[4] = {};
    Ptr data = bytes;
    EXPECT_EQ(AddMediaSample(writer.media, &data, 0, 4, 1,
                             reinterpret_cast<SampleDescriptionHandle>(writer.desc), 1, 0, nullptr),
              paramErr);
}

TEST_F(MovieTest, AQDesignDescriptionCannotStartATrack) {
    MovieWriter writer(path("q.mov"), {kTwosComplement, 2, 44100, 44100, 16});
    (**writer.desc).dataFormat = kQDesign2Compression;
    char bytes[4] = {};
    Ptr data = bytes;
    EXPECT_EQ(AddMediaSample(writer.media, &data, 0, 4, 1,
                             reinterpret_cast<SampleDescriptionHandle>(writer.desc), 1, 0, nullptr),
              siInvalidCompression);
}

// The MPEG-4 export of an AAC movie, with its progress.
class MovieExportTest : public TempDirTest {
protected:
    struct Progress {
        std::vector<std::pair<short, Fixed>> calls;
        bool cancel = false;
    };
    static OSErr onProgress(Movie, short message, short, Fixed done, long refcon) {
        auto* p = reinterpret_cast<Progress*>(refcon);
        p->calls.emplace_back(message, done);
        return p->cancel && message == movieProgressUpdatePercent ? 1 : 0;
    }

    // Exports a two-second movie of the format; the exporter's 'enso' says ensoValue.
    OSErr exportMovie(OSType format, OSType ensoValue, Progress* progress) {
        MovieWriter writer(path("export.mov"), {format, 2, 44100, 44100, 16});
        EXPECT_EQ(writer.add(sine(88200, 2, 44100, 441, 0.5)), noErr);
        EXPECT_EQ(writer.sampleErrors, 0);
        EXPECT_EQ(writer.finish(), noErr);
        SetMovieActive(writer.movie, true);
        SetMovieProgressProc(writer.movie, onProgress, reinterpret_cast<long>(progress));
        ComponentInstance exporter = nullptr;
        EXPECT_EQ(OpenADefaultComponent(MovieExportType, kQTFileTypeMP4, &exporter), noErr);
        QTAtomContainer settings = nullptr;
        EXPECT_EQ(MovieExportGetSettingsAsAtomContainer(exporter, &settings), noErr);
        std::uint8_t value[4] = {std::uint8_t(ensoValue >> 24), std::uint8_t(ensoValue >> 16),
                                 std::uint8_t(ensoValue >> 8), std::uint8_t(ensoValue)};
        EXPECT_EQ(QTInsertChild(settings, kParentAtomIsContainer,
                                QTAtomType(kQTSettingsMovieExportEnableSound), 1, 0, 4, value,
                                nullptr),
                  noErr);
        EXPECT_EQ(MovieExportSetSettingsFromAtomContainer(exporter, settings), noErr);
        const OSErr err =
            ConvertMovieToFile(writer.movie, nullptr, path("out.m4a").c_str(), kQTFileTypeMP4, 0,
                               smSystemScript, nullptr, createMovieFileDeleteCurFile, exporter);
        CloseComponent(exporter);
        QTDisposeAtomContainer(settings);
        return err;
    }
};

TEST_F(MovieExportTest, PassesAACThroughIntoAnMPEG4AudioFileWithProgress) {
    if (!toolAvailable("ffprobe")) {
        GTEST_SKIP() << "ffprobe not installed";
    }
    Progress progress;
    ASSERT_EQ(exportMovie(kMPEG4AudioFormat, kQTSettingsSoundPassThrough, &progress), noErr);
    const std::string out = path("out.m4a");
    EXPECT_EQ(probeStream(out, "codec_name"), "aac");
    EXPECT_EQ(probeTag(out, "major_brand"), "M4A ");
    EXPECT_NEAR(std::stod(probeFormat(out, "duration")), 2.0, 0.1);

    ASSERT_GE(progress.calls.size(), 3u);
    EXPECT_EQ(progress.calls.front().first, movieProgressOpen);
    EXPECT_EQ(progress.calls.back().first, movieProgressClose);
    Fixed last = 0;
    for (size_t i = 1; i + 1 < progress.calls.size(); ++i) {
        EXPECT_EQ(progress.calls[i].first, movieProgressUpdatePercent);
        EXPECT_GE(progress.calls[i].second, last);
        last = progress.calls[i].second;
    }
    EXPECT_EQ(last, fixed1);
}

TEST_F(MovieExportTest, ACancelledExportLeavesNoFile) {
    Progress progress;
    progress.cancel = true;
    EXPECT_EQ(exportMovie(kMPEG4AudioFormat, kQTSettingsSoundPassThrough, &progress),
              userCanceledErr);
    EXPECT_FALSE(std::filesystem::exists(path("out.m4a")));
    EXPECT_EQ(progress.calls.back().first, movieProgressClose);
}

TEST_F(MovieExportTest, OnlyPassedThroughAACIsExported) {
    Progress progress;
    EXPECT_EQ(exportMovie(kTwosComplement, kQTSettingsSoundPassThrough, &progress), noCodecErr);
    EXPECT_FALSE(std::filesystem::exists(path("out.m4a")));
    EXPECT_EQ(exportMovie(kMPEG4AudioFormat, FOUR_CHAR("twos"), &progress), noCodecErr);
}

TEST_F(MovieExportTest, AMovieWithoutItsResourceCannotBeExported) {
    MovieWriter writer(path("open.mov"), {kMPEG4AudioFormat, 2, 44100, 44100, 16});
    EXPECT_EQ(ConvertMovieToFile(writer.movie, nullptr, path("out.m4a").c_str(), kQTFileTypeMP4, 0,
                                 smSystemScript, nullptr, 0, nullptr),
              invalidMovie);
}

TEST(SoundDescriptionTest, ExtensionsAreAddedReadAndRemoved) {
    auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(52));
    (**desc).descSize = 52;
    (**desc).version = 1;
    const std::uint8_t bytes[] = {0x12, 0x10, 0x56};
    Handle cookie = handleWith(bytes, 3);
    ASSERT_EQ(AddSoundDescriptionExtension(desc, cookie, FOUR_CHAR("wave")), noErr);
    EXPECT_EQ((**desc).descSize, 52 + 8 + 3);
    EXPECT_EQ(AddSoundDescriptionExtension(desc, cookie, FOUR_CHAR("wave")), paramErr);
    Handle back = nullptr;
    ASSERT_EQ(GetSoundDescriptionExtension(desc, &back, FOUR_CHAR("wave")), noErr);
    EXPECT_EQ(std::vector<std::uint8_t>(*back, *back + GetHandleSize(back)),
              std::vector<std::uint8_t>(bytes, bytes + 3));
    DisposeHandle(back);
    // Stored as a big-endian size and type after the fields.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(*reinterpret_cast<Handle>(desc));
    EXPECT_EQ(std::vector<std::uint8_t>(raw + 52, raw + 60),
              (std::vector<std::uint8_t>{0, 0, 0, 11, 'w', 'a', 'v', 'e'}));
    ASSERT_EQ(RemoveSoundDescriptionExtension(desc, FOUR_CHAR("wave")), noErr);
    EXPECT_EQ((**desc).descSize, 52);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(desc)), 52);
    EXPECT_EQ(RemoveSoundDescriptionExtension(desc, FOUR_CHAR("wave")), cannotFindAtomErr);
    DisposeHandle(cookie);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST(SoundDescriptionTest, ADamagedExtensionIsRefusedNotRead) {
    auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandleClear(60));
    (**desc).descSize = 60;
    (**desc).version = 1;
    auto* raw = reinterpret_cast<std::uint8_t*>(*reinterpret_cast<Handle>(desc));
    raw[52] = 0x7F; // an extension claiming two gigabytes
    Handle back = nullptr;
    EXPECT_EQ(GetSoundDescriptionExtension(desc, &back, FOUR_CHAR("wave")), paramErr);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

} // namespace
