// A whole recording against the test sound server: SR_Record and SR_Stop drive the controller,
// the sine source is the input, and the delivered file is checked from outside with ffprobe and
// sox.
#include "SRRecController.h"

#include "CoreAudio/HALControl.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "SRRecControllerNotifications.h"

#include "TestDesktop.h"

#include <array>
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

// A controller with its defaults, launched.
std::unique_ptr<SRRecController> readyController(Foundation::UserDefaults& defaults) {
    SRRecControllerOptions options;
    options.radioBackend = RSSDKController::Backend::InProcess;
    options.defaults = &defaults;
    auto controller = std::make_unique<SRRecController>(options);
    controller->finishedLoading();
    return controller;
}

TEST(RecordingIntegration, RecordAndStopDeliverTheSine) {
    if (!std::getenv("PULSE_SERVER")) {
        GTEST_SKIP() << "no test sound server (PULSE_SERVER is unset)";
    }
    ASSERT_TRUE(CoreAudio::HALUseBackend("pulse"));
    const std::string folder = TestDesktop::root + "/Recordings";
    std::filesystem::create_directories(folder);
    Foundation::UserDefaults defaults("com.sonarel.integration");
    SRSession session;
    session.setRecFromMicAudio(true);
    session.setRecFromMacAudio(false);
    session.setInputDeviceUID(std::string("sonarel_sine"));
    session.setFileFormat(std::string("aiff"));
    session.setSaveFilePath(folder);
    session.setSaveLocation(std::string(""));
    session.setSpecifyFileName(false);
    session.setOpenFileEnabled(false);
    session.setAppNameEnabled(false);
    session.setPrefixEnabled(true);
    session.setPrefix(std::string("sine"));
    session.setFileSuffixType(std::string("INCREMENT"));
    session.setPreProcessor(std::string(""));
    session.setPostProcessor(std::string(""));
    SRSession::storeDefaultSession(session, defaults);

    auto made = readyController(defaults);
    SRRecController& controller = *made;

    auto& loop = Foundation::RunLoop::main();
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.post(kSR_Record);
    ASSERT_EQ(controller.currentState(), krec);
    auto recorder = controller.currentRecorder();
    // Longer than one burst of the sine source, which delivers two seconds at a time.
    loop.runMode(Foundation::RunLoopMode::Default, loop.now().addingTimeInterval(3.25));
    // The wall-clock time recorded, which the controller shows rounded, just before the stop
    // (far from a rounding step, so that both reads agree).
    const double wallClock = recorder->timeRecorded();
    EXPECT_EQ(controller.timeRecorded(), SRRecController::roundedSeconds(wallClock));
    center.post(kSR_Stop);
    for (int i = 0; i < 600 && controller.currentState() != kidl; ++i) {
        loop.runMode(Foundation::RunLoopMode::Default, loop.now().addingTimeInterval(0.05));
    }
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

} // namespace
