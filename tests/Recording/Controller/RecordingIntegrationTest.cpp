// A whole recording against the test sound server: SR_Record and SR_Stop drive the controller,
// the sine source is the input, and the delivered file is checked from outside with ffprobe and
// sox.
#include "Recording/SRRecController.h"

#include "CoreAudio/HALControl.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Recording/SRRecControllerNotifications.h"

#include "tests/platform/Carbon/TestDesktop.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const auto* const gDesktop = ::testing::AddGlobalTestEnvironment(new TestDesktop);

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), int(buffer.size()), pipe)) {
            out += buffer.data();
        }
        pclose(pipe);
    }
    return out;
}

// The number after `label` in sox's statistics, or -1.
double soxStat(const std::string& stats, const std::string& label) {
    const auto at = stats.find(label);
    return at == std::string::npos ? -1.0 : std::atof(stats.c_str() + stats.find(':', at) + 1);
}

// Zero crossings of the first channel over the middle half of the decoded file, as Hz.
double dominantFrequency(const std::string& file, const std::string& raw) {
    run("ffmpeg -v error -y -i '" + file + "' -ac 1 -ar 44100 -f f32le '" + raw + "'");
    std::FILE* in = std::fopen(raw.c_str(), "rb");
    if (in == nullptr) {
        return 0.0;
    }
    std::vector<float> samples;
    float buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, sizeof(float), 4096, in)) > 0) {
        samples.insert(samples.end(), buffer, buffer + n);
    }
    std::fclose(in);
    const std::size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    }
    return to > from ? crossings / 2.0 / (double(to - from) / 44100.0) : 0.0;
}

std::string recordingsFolder() {
    const std::string folder = TestDesktop::root + "/Recordings";
    std::filesystem::create_directories(folder);
    return folder;
}

// A session that records the sine source into an AIFF file named "sine".
std::unique_ptr<SRSession> sineSession() {
    auto made = std::make_unique<SRSession>();
    SRSession& session = *made;
    session.setRecFromMicAudio(true);
    session.setRecFromMacAudio(false);
    session.setInputDeviceUID(std::string("sonarel_sine"));
    session.setFileFormat(std::string("aiff"));
    session.setSaveFilePath(recordingsFolder());
    session.setSaveLocation(std::string(""));
    session.setSpecifyFileName(false);
    session.setOpenFileEnabled(false);
    session.setAppNameEnabled(false);
    session.setPrefixEnabled(true);
    session.setPrefix(std::string("sine"));
    session.setFileSuffixType(std::string("INCREMENT"));
    session.setPreProcessor(std::string(""));
    session.setPostProcessor(std::string(""));
    // The session's gain sets the source's level while it records: the default gain is the
    // source's normal volume, the level the test services give it.
    session.setGain(50.0f);
    return made;
}

// A controller with its defaults, launched.
std::unique_ptr<SRRecController> readyController(Foundation::UserDefaults& defaults) {
    SRRecControllerOptions options;
    options.radioBackend = RSSDKController::Backend::InProcess;
    options.defaults = &defaults;
    auto controller = std::make_unique<SRRecController>(options);
    controller->finishedLoading();
    return controller;
}

// A controller of the stored default session, launched and recording.
std::unique_ptr<SRRecController> recordingController(Foundation::UserDefaults& defaults) {
    auto controller = readyController(defaults);
    Foundation::NotificationCenter::defaultCenter().post(kSR_Record);
    return controller;
}

// Stops the recording and serves the main run loop until it is delivered (bounded).
void stopAndDeliver(SRRecController& controller) {
    auto& loop = Foundation::RunLoop::main();
    Foundation::NotificationCenter::defaultCenter().post(kSR_Stop);
    for (int i = 0; i < 600 && controller.currentState() != kidl; ++i) {
        loop.runMode(Foundation::RunLoopMode::Default, loop.now().addingTimeInterval(0.05));
    }
}

TEST(RecordingIntegration, RecordAndStopDeliverTheSine) {
    if (!std::getenv("PULSE_SERVER")) {
        GTEST_SKIP() << "no test sound server (PULSE_SERVER is unset)";
    }
    ASSERT_TRUE(CoreAudio::HALUseBackend("pulse"));
    const std::string folder = recordingsFolder();
    Foundation::UserDefaults defaults("com.sonarel.integration");
    SRSession::storeDefaultSession(*sineSession(), defaults);

    auto started = recordingController(defaults);
    SRRecController& controller = *started;
    auto& loop = Foundation::RunLoop::main();
    ASSERT_EQ(controller.currentState(), krec);
    auto recorder = controller.currentRecorder();
    // Longer than one burst of the sine source, which delivers two seconds at a time.
    loop.runMode(Foundation::RunLoopMode::Default, loop.now().addingTimeInterval(3.25));
    // The wall-clock time recorded, which the controller shows rounded, just before the stop
    // (far from a rounding step, so that both reads agree).
    const double wallClock = recorder->timeRecorded();
    EXPECT_EQ(controller.timeRecorded(), SRRecController::roundedSeconds(wallClock));
    stopAndDeliver(controller);
    ASSERT_EQ(controller.currentState(), kidl);
    EXPECT_GT(wallClock, 3.0);
    // What the recorder took in, float stereo at 44100 Hz.
    const double taken = recorder->bytesProcessed() / (8.0 * 44100.0);

    const std::string file = folder + "/sine.aifc";
    ASSERT_TRUE(std::filesystem::exists(file));
    const double duration = std::atof(
        run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'").c_str());
    EXPECT_NEAR(duration, wallClock, 0.2) << "took in " << taken << " s";
    EXPECT_NEAR(duration, taken, 0.05);
    const std::string wav = TestDesktop::root + "/sine.wav";
    run("ffmpeg -v error -y -i '" + file + "' '" + wav + "'");
    const std::string stats = run("sox '" + wav + "' -n stat 2>&1");
    EXPECT_NEAR(soxStat(stats, "Length (seconds)"), wallClock, 0.2) << stats;
    EXPECT_NEAR(dominantFrequency(file, TestDesktop::root + "/sine.raw"), 1000.0, 20.0);
    CoreAudio::HALUseBackend("fake");
}

TEST(RecordingIntegration, PlayThroughAfterAFailedReadyingRunsNoFeeder) {
    if (!std::getenv("PULSE_SERVER")) {
        GTEST_SKIP() << "no test sound server (PULSE_SERVER is unset)";
    }
    ASSERT_TRUE(CoreAudio::HALUseBackend("pulse"));
    Foundation::UserDefaults defaults("com.sonarel.integration.nosource");
    SRSession session; // no source chosen: readying makes no graph
    session.setRecFromMicAudio(false);
    session.setRecFromMacAudio(false);
    session.setInputDeviceUID(std::string("sonarel_sine"));
    SRSession::storeDefaultSession(session, defaults);
    {
        auto controller = readyController(defaults);
        Foundation::NotificationCenter::defaultCenter().post(kSRRecorderStartPlayThru);
        ASSERT_NE(controller->audioInput(), nullptr);
        EXPECT_FALSE(controller->audioInput()->isFeeding()) << "a feeder without a graph spins";
        Foundation::NotificationCenter::defaultCenter().post(kSRRecorderStopPlayThru);
    }
    CoreAudio::HALUseBackend("fake");
}

// The sine source's volume as the sound server reports it, in decibels of its first channel
// (-inf for a muted source); NaN when it cannot be read.
double sourceDecibels() {
    const std::string out = run("pactl get-source-volume sonarel_sine");
    const auto slash = out.find('/', out.find('/') + 1);
    if (slash == std::string::npos)
        return std::nan("");
    const std::string field = out.substr(slash + 1, out.find("dB", slash) - slash - 1);
    return field.find("inf") != std::string::npos ? -INFINITY : std::atof(field.c_str());
}

struct PulseGainCase {
    float gain;
    double decibels; // on the server's scale: 60 log10 of the fraction of its normal volume
};

void PrintTo(const PulseGainCase& c, std::ostream* os) {
    *os << "gain " << c.gain << " -> " << c.decibels << " dB";
}

class PulseGain : public ::testing::TestWithParam<PulseGainCase> {};

TEST_P(PulseGain, RecordingSetsTheSourceOnTheServersScaleAndGivesTheUserLevelBack) {
    if (!std::getenv("PULSE_SERVER")) {
        GTEST_SKIP() << "no test sound server (PULSE_SERVER is unset)";
    }
    // The user's own level (70 % is -9.3 dB), and the services' own level again at the end.
    struct Restore {
        ~Restore() { run("pactl set-source-volume sonarel_sine 100%"); }
    } restore;
    run("pactl set-source-volume sonarel_sine 70%");
    ASSERT_NEAR(sourceDecibels(), -9.3, 0.1);
    ASSERT_TRUE(CoreAudio::HALUseBackend("pulse"));
    Foundation::UserDefaults defaults("com.sonarel.integration.gain");
    auto session = sineSession();
    session->setGain(GetParam().gain);
    SRSession::storeDefaultSession(*session, defaults);
    {
        auto controller = recordingController(defaults);
        ASSERT_EQ(controller->currentState(), krec);
        EXPECT_NEAR(sourceDecibels(), GetParam().decibels, 0.1);
        stopAndDeliver(*controller);
        EXPECT_NEAR(sourceDecibels(), -9.3, 0.1) << "the user's own level is back";
    }
    CoreAudio::HALUseBackend("fake");
}

// 10 is 20 % of the normal volume, 25 is 50 %, 50 the normal volume and 100 the top of the
// server's mixer (about 153 %, +11 dB).
INSTANTIATE_TEST_SUITE_P(Scale, PulseGain,
                         ::testing::Values(PulseGainCase{10.0f, -41.9}, PulseGainCase{25.0f, -18.1},
                                           PulseGainCase{50.0f, 0.0},
                                           PulseGainCase{100.0f, 11.0}));

} // namespace
