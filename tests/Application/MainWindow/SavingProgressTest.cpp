// The saving progress of real recordings reaches the controller window's status display: MP3,
// AIFF and MPEG-4 files are saved while the encoder thread reports its progress, and no view is
// asked to redraw off the main thread.
#include "FakeRoles.h"
#include "MainWindowFixture.h"

#include "AppKit/View.h"
#include "Application/MainWindow/SRMainController.h"
#include "Application/MainWindow/SRMainNotifications.h"
#include "tests/Recording/Recorder/RecorderFixture.h"
#include "Application/Views/SRStatusIndicator.h"

#include <atomic>

namespace {

struct SavingCase {
    const char* name;
    const char* fileFormat;
    AudioSettings (*settings)();
};

// The default AIFF-C compression, IMA 4:1.
AudioSettings imaSettings() {
    AudioSettings s = rectest::pcmSettings();
    s.format = kIMACompression;
    return s;
}

class SavingProgress : public MainWindowFixture, public ::testing::WithParamInterface<SavingCase> {
protected:
    SavingProgress() {
        AppKit::SetOffMainThreadViewHandler([this](const AppKit::View&) { ++offMainThread; });
    }
    ~SavingProgress() override { AppKit::SetOffMainThreadViewHandler(nullptr); }

    std::atomic<int> offMainThread{0};
};

TEST_P(SavingProgress, StatusDisplayDrawsItOnTheMainThread) {
    const SavingCase& c = GetParam();
    auto recorder = SRRecorder::create();
    ASSERT_NE(recorder, nullptr);
    rectest::FakeController delegate;
    delegate.recorder = recorder;
    recorder->setDelegate(&delegate, nullptr);

    // Saving, as far as the recorder says it is.
    struct Saving : FakeRecording {
        float progress() const override { return recorder->progress(); }
        std::shared_ptr<SRRecorder> recorder;
    } saving;
    saving.state = kcon;
    saving.recorder = recorder;
    SRMainRoles roles;
    roles.recording = &saving;
    roles.defaults = &defaults;
    roles.platform.isKextAvailable = [] { return true; };
    roles.platform.isFirstRun = [] { return false; };
    SRStatusEnvironment status;
    status.animateStatus = [] { return false; };
    status.isFirstRun = [] { return false; };
    roles.status = status;
    SRMainController main(roles);

    std::atomic<int> postedOffMainThread{0};
    int postedOnMainThread = 0;
    Foundation::ObserverToken watch = Foundation::NotificationCenter::defaultCenter().addObserver(
        kSRUpdateStatus, nullptr, [&](const Foundation::Notification&) {
            if (Foundation::RunLoop::isMainThread())
                ++postedOnMainThread;
            else
                ++postedOffMainThread;
        });

    // Ten seconds of a tone, made first and handed over faster than the encoder takes them: the
    // encoder drains a backlog after the stop and reports how far it is.
    std::vector<float> tone(10 * 44100 * 2);
    for (std::size_t f = 0; f < tone.size() / 2; ++f)
        tone[2 * f] = tone[2 * f + 1] =
            float(0.5 * std::sin(2 * M_PI * 1000.0 * double(f) / 44100.0));
    Handle cookie = std::string(c.fileFormat) == "mpeg4" ? rectest::aacCookie(44100, 2) : nullptr;
    const std::string file = home.path() + "/Sonarel_Temp." + c.name;
    ASSERT_EQ(recorder->recordToFile(file, c.fileFormat, nullptr, rectest::floatStereo(),
                                     c.settings(), nullptr, cookie),
              noErr);
    DisposeHandle(cookie);
    std::thread feeder([&] {
        const std::size_t step = rectest::kFeederFrames * 2;
        for (std::size_t i = 0; i < tone.size(); i += step) {
            const std::size_t n = std::min(step, tone.size() - i);
            recorder->processAudioBuffer(tone.data() + i, UInt32(n * sizeof(float)));
        }
    });
    feeder.join();
    recorder->stopAudioCapture();
    const auto deadline = Foundation::Date::now().addingTimeInterval(120);
    while (!delegate.finished && Foundation::Date::now().timeIntervalSince(deadline) < 0) {
        clock->advance(0.02);
        Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default,
                                            Foundation::Date::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(delegate.finished) << "the recording was never handed over";
    Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default, Foundation::Date::now());

    EXPECT_EQ(postedOffMainThread.load(), 0) << "the progress was announced off the main thread";
    EXPECT_GT(postedOnMainThread, 0) << "the progress never reached the main thread";
    EXPECT_EQ(offMainThread.load(), 0) << "a view was asked to redraw off the main thread";
    EXPECT_GT(main.statusIndicator().cycle().progress(), 0.0f);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

INSTANTIATE_TEST_SUITE_P(Formats, SavingProgress,
                         ::testing::Values(SavingCase{"mp3", "mp3", rectest::pcmSettings},
                                           SavingCase{"aifc", "aiff", imaSettings},
                                           SavingCase{"m4a", "mpeg4", rectest::aacSettings}),
                         SR_CASE_NAMES);

} // namespace
