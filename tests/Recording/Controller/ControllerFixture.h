#pragma once
// A recording controller over scripted hardware: a 1000 Hz input "mic" (and a second input
// "mic2"), an output, a hardware clock the test moves, the main run loop on a virtual clock, the
// application's services recorded, the fake Power Manager and the fake radio, in the one
// temporary desktop of the test run.

#include "Foundation/Notification.h"
#include "Recording/SRRecController.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "Carbon/PowerManager.h"
#include "CoreAudio/FakeHAL.h"
#include "CoreAudio/HALControl.h"
#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Recording/SRRecControllerNotifications.h"
#include "Utils/SRAppServices.h"

#include "tests/platform/Carbon/TestDesktop.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace ctltest {

struct Logged {
    std::string title, message;
    bool operator==(const Logged&) const = default;
};
inline void PrintTo(const Logged& logged, std::ostream* os) {
    *os << '"' << logged.title << "\" / \"" << logged.message << '"';
}

class RecordingServices : public SRAppServices {
public:
    void logError(const std::string& title, const std::string& message) override {
        errors.push_back({title, message});
    }
    void logWarning(const std::string& title, const std::string& message) override {
        warnings.push_back({title, message});
    }
    void logMessage(const std::string& title, const std::string& message) override {
        notes.push_back({title, message});
    }
    void showLog() override {}
    void addRecordingToHistory(const std::string& path) override { history.push_back(path); }
    bool terminate() override {
        ++terminations;
        return true;
    }
    std::vector<Logged> errors, warnings, notes;
    std::vector<std::string> history;
    int terminations = 0;
};

// Counts what the controller posts.
class Posted {
public:
    Posted() {
        for (const char* name : {kSR_State_Changed, kSR_Recording_Stopped,
                                 kSRRecorderPlayThruStarted, kSRRecorderPlayThruStopped}) {
            tokens_.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const auto& n) { names.push_back(n.name); }));
        }
    }
    int count(const std::string& name) const {
        return int(std::count(names.begin(), names.end(), name));
    }
    void clear() { names.clear(); }
    std::vector<std::string> names;

private:
    std::vector<Foundation::ObserverToken> tokens_;
};

inline CoreAudio::FakeDevice sineInput(const std::string& uid) {
    CoreAudio::FakeDevice d;
    d.uid = uid;
    d.name = uid;
    d.inputChannels = 2;
    d.signal = {CoreAudio::FakeSignal::Kind::Sine, 1000.0, 0.5, {}};
    return d;
}

inline CoreAudio::FakeDevice output(const std::string& uid) {
    CoreAudio::FakeDevice d;
    d.uid = uid;
    d.name = uid;
    d.outputChannels = 2;
    return d;
}

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        for (const std::string& folder :
             {Foundation::Folders::desktopFolder(), Foundation::Folders::musicFolder(),
              Foundation::Folders::cachesFolder(), recordings()}) {
            fs::remove_all(folder);
        }
        fs::create_directories(recordings());
        CoreAudio::FakeHardware hardware;
        hardware.devices = {sineInput("mic"), sineInput("mic2"), output("speakers")};
        hardware.defaultInputUID = "mic";
        hardware.pacing = CoreAudio::FakeHardware::Pacing::Clock;
        hardware.clock = [this] { return halSeconds.load(); };
        CoreAudio::FakeHALInstall(hardware);
        Foundation::RunLoop::main().setClock(clock);
        PowerManagerUseFake(true);
        SRAppServices::setShared(&services);
        SRSession::storeDefaultSession(*session("mic"), defaults);
    }
    void TearDown() override {
        controller.reset();
        SRAppServices::setShared(nullptr);
        Foundation::RunLoop::main().setClock(nullptr);
        CoreAudio::HALUseBackend("fake");
    }

    static std::string recordings() { return TestDesktop::root + "/Recordings"; }

    // An AIFF-C session (the default IMA 4:1 settings) recording the device, named by prefix and
    // increment.
    std::shared_ptr<SRSession> session(const std::string& uid, const std::string& prefix = "take") {
        auto s = std::make_shared<SRSession>();
        describe(*s, uid, prefix);
        return s;
    }
    static void describe(SRSession& session, const std::string& uid, const std::string& prefix) {
        SRSession* s = &session;
        s->setRecFromMicAudio(true);
        s->setRecFromMacAudio(false);
        s->setInputDeviceUID(uid);
        s->setFileFormat(std::string("aiff"));
        s->setSaveFilePath(recordings());
        s->setSaveLocation(std::string(""));
        s->setSpecifyFileName(false);
        s->setOpenFileEnabled(false);
        s->setAppNameEnabled(false);
        s->setPrefixEnabled(true);
        s->setPrefix(prefix);
        s->setFileSuffixType(std::string("INCREMENT"));
        s->setCreatorType(FourCharCodeOf("sNcr"));
        s->setPreProcessor(std::string(""));
        s->setPostProcessor(std::string(""));
        s->setDesc(prefix + " session");
    }

    void makeController() {
        makeControllerOnly();
        controller->finishedLoading();
    }
    // The controller as made at launch, before launching has finished.
    void makeControllerOnly(bool recoverLeftRecordings = false) {
        SRRecControllerOptions options;
        options.radioBackend = RSSDKController::Backend::InProcess;
        options.defaults = &defaults;
        options.recoverLeftRecordings = recoverLeftRecordings;
        controller = std::make_unique<SRRecController>(options);
    }

    // Lets the devices capture `seconds` more (at least one block of the recording queue) and
    // waits (bounded) until the encoder has taken a block of it.
    void captureAudio(double seconds) {
        const UInt32 before = recorderBytes();
        halSeconds = halSeconds.load() + seconds;
        CoreAudio::FakeHALClockAdvanced();
        serveUntil([&] { return recorderBytes() > before; });
    }
    UInt32 recorderBytes() const {
        auto& r = controller->currentRecorder();
        return r ? r->bytesProcessed() : 0;
    }

    // Serves the main run loop without moving its clock until the condition holds (bounded, so
    // a stall fails instead of hanging); other threads hand their work over meanwhile.
    bool serveUntil(const std::function<bool()>& done, int passes = 20000) {
        auto& loop = Foundation::RunLoop::main();
        for (int i = 0; i < passes && !done(); ++i) {
            loop.runMode(Foundation::RunLoopMode::Default, loop.now());
            // Between run-loop passes (bounded).
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Waits until the stopped recording is delivered.
    void finish() {
        ASSERT_TRUE(serveUntil([&] { return controller->currentState() != kcon; }))
            << "the recording was never finished";
    }
    // Moves the run loop's clock: session and keep-awake timers fire in date order.
    void runFor(double seconds) {
        auto& loop = Foundation::RunLoop::main();
        loop.runMode(Foundation::RunLoopMode::Default, loop.now().addingTimeInterval(seconds));
    }

    void post(const char* name) { Foundation::NotificationCenter::defaultCenter().post(name); }
    void post(const Foundation::Notification& notification) {
        Foundation::NotificationCenter::defaultCenter().post(notification);
    }

    std::vector<std::string> recordingsOnDisk(const std::string& folder) const {
        std::vector<std::string> names;
        if (auto entries = Foundation::FileManager::contentsOfDirectory(folder)) {
            names = *entries;
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static inline const auto* const gDesktop = ::testing::AddGlobalTestEnvironment(new TestDesktop);
    std::atomic<double> halSeconds{1.0};
    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(1000.0);
    Foundation::UserDefaults defaults{"com.sonarel.controllertest"};
    RecordingServices services;
    Posted posted;
    std::unique_ptr<SRRecController> controller;
};

} // namespace ctltest
