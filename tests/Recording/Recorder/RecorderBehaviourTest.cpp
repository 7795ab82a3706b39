// Pause and resume, silence trimming, the recording clock, the size limit, a full disk and
// failed starts, each judged by the file the recording leaves.

#include "RecorderFixture.h"

#include <csignal>
#include <sys/resource.h>

using namespace rectest;

namespace {

using qttest::PrintTo;

constexpr long kSegment = 128 * 40; // 40 feeder buffers

// ---- pause and resume ----

TEST_F(RecorderTest, PausedAudioIsLeftOutAndTheClockDropsBackByThePause) {
    const std::string file = path("paused.aiff");
    clock->set(100);
    ASSERT_EQ(start(file, "aiff", pcmSettings()), noErr);
    const auto first = generate(kSegment, loudSample);
    const auto during = generate(kSegment, loudSample, 5000);
    const auto after = generate(kSegment, loudSample, 9000);
    feed(first);
    clock->set(110);
    recorder->pauseAudioCapture();
    feed(during);
    clock->set(120);
    EXPECT_DOUBLE_EQ(recorder->timeRecorded(), 20.0); // keeps counting during the pause
    recorder->resumeAudioCapture();
    EXPECT_DOUBLE_EQ(recorder->timeRecorded(), 10.0);
    feed(after);
    clock->set(130);
    EXPECT_DOUBLE_EQ(recorder->timeRecorded(), 20.0);
    stopAndFinish();
    EXPECT_DOUBLE_EQ(recorder->timeRecorded(), 0.0);
    EXPECT_EQ(controller.paused, 1);
    EXPECT_EQ(controller.resumed, 1);

    auto kept = first;
    append(kept, after);
    EXPECT_EQ(samples16(file, path("decoded.raw"), true), expected16(kept));
}

TEST_F(RecorderTest, ASecondStopChangesNothingButTheClock) {
    ASSERT_EQ(start(path("twice.aiff"), "aiff", pcmSettings()), noErr);
    feed(generate(kSegment, loudSample));
    stopAndFinish();
    recorder->stopAudioCapture();
    EXPECT_FALSE(recorder->recording());
    EXPECT_DOUBLE_EQ(recorder->timeRecorded(), 0.0);
}

// ---- silence trimming ----

struct TrimCase {
    const char* name;
    std::uint32_t method;
    const char* kept; // segments of quiet (q) and loud (L) audio that reach the file
    bool clockRunsFromStart;
};

class RecorderTrim : public RecorderTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(RecorderTrim, FileHoldsTheSegmentsTheMethodKeeps) {
    const TrimCase& c = GetParam();
    const std::string pattern = "qLqLq";
    std::vector<std::vector<float>> segments;
    for (size_t i = 0; i < pattern.size(); ++i)
        segments.push_back(
            generate(kSegment, pattern[i] == 'L' ? loudSample : quietSample, long(i) * kSegment));
    recorder->setTrimMethod(c.method, 0.01f);
    clock->set(50);
    const std::string file = path(std::string(c.name) + ".aiff");
    ASSERT_EQ(start(file, "aiff", pcmSettings()), noErr);
    clock->set(51);
    EXPECT_DOUBLE_EQ(recorder->timeRecorded(), c.clockRunsFromStart ? 1.0 : 0.0);
    for (const auto& segment : segments)
        feed(segment);
    stopAndFinish();

    std::vector<float> kept;
    for (const char* k = c.kept; *k; ++k)
        append(kept, segments[size_t(*k - '0')]);
    if (kept.empty()) {
        EXPECT_EQ(recorder->bytesProcessed(), 0u);
        EXPECT_EQ(qttest::probeStream(file, "codec_name"), "pcm_s16be");
        EXPECT_TRUE(samples16(file, path("decoded.raw"), true).empty());
    } else {
        EXPECT_EQ(samples16(file, path("decoded.raw"), true), expected16(kept));
    }
}

// Segments: 0 quiet, 1 loud, 2 quiet, 3 loud, 4 quiet.
INSTANTIATE_TEST_SUITE_P(Methods, RecorderTrim,
                         ::testing::Values(TrimCase{"everything", 0, "01234", true},
                                           TrimCase{"all_silence", 1, "13", false},
                                           TrimCase{"leading", 2, "1234", false},
                                           TrimCase{"method_3_keeps_nothing", 3, "", false},
                                           TrimCase{"leading_and_trailing", 4, "123", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecorderTest, ABufferExactlyAtTheThresholdIsQuiet) {
    // Every sample +-0.25: the RMS is exactly 0.25 on both channels.
    std::vector<float> level(kFeederFrames * 2 * 8, 0.25f);
    for (size_t i = 0; i < level.size(); i += 4)
        level[i] = level[i + 1] = -0.25f;
    recorder->setTrimMethod(1, 0.25f);
    const std::string file = path("threshold.aiff");
    ASSERT_EQ(start(file, "aiff", pcmSettings()), noErr);
    feed(level);
    stopAndFinish();
    EXPECT_FLOAT_EQ(recorder->measuredLeftLevel(), 0.25f);
    EXPECT_EQ(recorder->bytesProcessed(), 0u);
}

// ---- the recording stops itself and keeps a valid file ----

struct StopCase {
    const char* name;
    const char* format;
    bool diskFull;     // else a small size limit
    const char* codec; // as ffprobe names it
};

class RecorderSelfStop : public RecorderTest, public ::testing::WithParamInterface<StopCase> {
protected:
    void TearDown() override { restoreFileSizeLimit(); }
    void limitFileSize(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
        limited_ = true;
    }
    void restoreFileSizeLimit() {
        if (limited_)
            setrlimit(RLIMIT_FSIZE, &saved_);
        limited_ = false;
    }
    rlimit saved_{};
    bool limited_ = false;
};

TEST_P(RecorderSelfStop, StopsAndKeepsAFileThatAgreesWithItsHeader) {
    const StopCase& c = GetParam();
    const bool aiff = std::string(c.format) == "aiff";
    const bool mp3 = std::string(c.format) == "mp3";
    const std::string file = path(std::string(c.name) + "." + c.format);
    constexpr std::uint64_t kLimit = 120000;
    CapturedLog log;
    AudioSettings settings = pcmSettings();
    if (mp3)
        settings.format = 0;
    if (!c.diskFull)
        recorder->setSizeLimit(kLimit);
    ASSERT_EQ(start(file, c.format, settings), noErr);
    if (c.diskFull)
        limitFileSize(kLimit);
    // 10 s: far more than the file may take.
    const auto signal =
        mp3 ? qttest::sine(441000, 2, 44100, 440, 0.5) : generate(441000, loudSample);
    feed(signal);
    waitUntilFinished(); // without a stop from the test: the recorder asks for it
    restoreFileSizeLimit();

    EXPECT_EQ(controller.stopsAsked, 1);
    EXPECT_EQ(recorder->encoderFailure() != noErr, c.diskFull);
    EXPECT_EQ(!log.titles.empty(), c.diskFull);
    const auto bytes = qttest::readFile(file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_LE(bytes.size(), kLimit + 4096);
    if (!aiff) {
        EXPECT_EQ(qttest::probeStream(file, "codec_name"), c.codec);
        const double duration = std::stod(qttest::probeFormat(file, "duration"));
        EXPECT_GT(duration, 0.5);
        EXPECT_LT(duration, 10.0);
        EXPECT_EQ(qttest::run("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "");
        return;
    }
    long dataStart = 0;
    const long dataBytes = ssndDataBytes(bytes, &dataStart);
    ASSERT_GT(dataBytes, 0);
    EXPECT_EQ(dataBytes % 4, 0);
    EXPECT_EQ(long(bytes.size()), dataStart + dataBytes + (dataBytes & 1));
    EXPECT_EQ(qttest::probeStream(file, "codec_name"), "pcm_s16be");
    const auto decoded = samples16(file, path("decoded.raw"), true);
    ASSERT_EQ(long(decoded.size()) * 2, dataBytes);
    const auto expected = expected16(signal);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), expected.begin()));
}

INSTANTIATE_TEST_SUITE_P(Causes, RecorderSelfStop,
                         ::testing::Values(StopCase{"aiff_size_limit", "aiff", false, "pcm_s16be"},
                                           StopCase{"aiff_disk_full", "aiff", true, "pcm_s16be"},
                                           StopCase{"mp3_size_limit", "mp3", false, "mp3"},
                                           StopCase{"mp3_disk_full", "mp3", true, "mp3"},
                                           StopCase{"mov_size_limit", "mov", false, "pcm_s16be"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- equalizer and device removal ----

TEST_F(RecorderTest, EqualizerCallsReportTheMissingUnit) {
    EXPECT_EQ(recorder->adjustEQ({1.0f, 2.0f, 3.0f}), paramErr);
    EXPECT_EQ(recorder->setEQ(30, 1.0f), paramErr);
    EXPECT_EQ(recorder->adjustEQ({}), noErr);
}

TEST_F(RecorderTest, ARemovedDeviceAsksTheControllerToStopAndSaysWhy) {
    CapturedLog log;
    recorder->currentDeviceRemoved();
    EXPECT_EQ(controller.stopButtonHits, 1);
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Recording Source was Removed"});
    EXPECT_TRUE(log.titles.empty());
}

// ---- failed starts ----

TEST_F(RecorderTest, AFolderAtThePathFailsTheStartWithOne) {
    std::filesystem::create_directories(path("folder"));
    EXPECT_EQ(start(path("folder"), "aiff", pcmSettings()), 1);
    EXPECT_FALSE(recorder->recording());
    EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
}

TEST_F(RecorderTest, AMissingFolderFailsTheStartAndLeavesNoFile) {
    EXPECT_EQ(start(path("missing/file.aiff"), "aiff", pcmSettings()), fnfErr);
    EXPECT_FALSE(recorder->recording());
}

TEST_F(RecorderTest, AnUnknownCompressorFailsTheStartAndRemovesTheFile) {
    AudioSettings settings = pcmSettings();
    settings.format = FOUR_CHAR("zzzz");
    EXPECT_NE(start(path("bad.mov"), "mov", settings), noErr);
    EXPECT_FALSE(std::filesystem::exists(path("bad.mov")));
    EXPECT_FALSE(recorder->recording());
}

TEST_F(RecorderTest, SettingsLameRefusesFailTheStartWithMinusOne) {
    AudioSettings settings = pcmSettings();
    settings.sampleRate = fixedRate(1234567);
    EXPECT_EQ(start(path("bad.mp3"), "mp3", settings), -1);
    EXPECT_FALSE(std::filesystem::exists(path("bad.mp3")));
}

} // namespace
