// Whole recordings through the controller and its recorder, from the record request to the file
// the user finds: into the save folder, or onto the Desktop when the folder is read-only or full,
// or when the temporary folder fills up or the MPEG-4 export fails. Each case reads the file
// back with ffmpeg, looks for anything left elsewhere and reads the error log. Full and read-only
// disks are tmpfs mounts of their own (root only; the cases skip elsewhere).
#include "ControllerFixture.h"

#include "tests/platform/Foundation/SmallDisk.h"
#include "tests/platform/QuickTime/TestSupport.h"

#include <cstdlib>
#include <memory>
#include <set>

namespace ctltest {
namespace {

namespace fs = std::filesystem;

enum class Folder { Plain, ReadOnly, Full };
enum class Lands { SaveFolder, Desktop };

struct DeliveryCase {
    const char* name;
    const char* format;              // the session's file format
    double seconds;                  // of sound captured; 0 records until the recorder stops itself
    Folder saveFolder;               // the folder the save panel points into
    bool fullTemporaryFolder;        // the temporary-recordings folder is a nearly full disk
    bool exportFails;                // the scratch folder is gone when the MPEG-4 export runs
    Lands lands;                     // where the recording ends up
    const char* extension;           // of the file the user finds
    std::vector<std::string> errors; // the error log's titles, in order
    std::vector<std::string> warnings; // its warnings' titles, in order
    // The last error's message: "kept in" ends with the place of the recording; a refused move
    // says in a sentence where the recording could not go, why, and where it is now.
    enum { kNone, kKeptIn, kRefusedMove } says;
    // kKeptIn: the message before the place of the recording; kRefusedMove: why the folder
    // refused it.
    const char* keptIn;
};

void PrintTo(const DeliveryCase& c, std::ostream* os) {
    *os << c.name;
}

// Answers the save panel with "take" in the folder it proposes, as a user pressing Save does.
class SavingUI : public SRRecControllerUI {
public:
    std::optional<std::string> runSavePanel(const std::string& folder,
                                            const std::string& extension) override {
        return Foundation::FileManager::expandTilde(folder) + "/take." + extension;
    }
    void revealFile(const std::string& path) override { revealed.push_back(path); }
    std::vector<std::string> revealed;
};

class DeliveryTable : public ControllerTest, public ::testing::WithParamInterface<DeliveryCase> {
protected:
    // The session of a new installation, recording the device "mic".
    static std::shared_ptr<SRSession> defaultProfile(const char* format) {
        auto s = std::make_shared<SRSession>();
        s->setRecFromMacAudio(false);
        s->setRecFromMicAudio(true);
        s->setInputDeviceUID(std::string("mic"));
        s->setFileFormat(std::string(format));
        return s;
    }
    static std::string saveFolder() {
        return Foundation::Folders::musicFolder() + "/Sonarel Pro Recordings";
    }
    static std::string scratch() { return TestDesktop::root + "/scratch"; }

    void startController() {
        SRRecControllerOptions options;
        options.radioBackend = RSSDKController::Backend::InProcess;
        options.defaults = &defaults;
        options.ui = ui;
        controller = std::make_unique<SRRecController>(options);
        controller->finishedLoading();
    }

    // A tmpfs on the folder; false (the case skips) where none can be mounted.
    bool mount(const std::string& folder, Folder kind, std::uint64_t free) {
        disks.push_back(std::make_unique<SmallDisk>(folder, "4m", kind == Folder::ReadOnly));
        const SmallDisk& disk = *disks.back();
        return disk.mounted() && (kind != Folder::Full || disk.leaveFree(free));
    }

    // Bytes of sound the encoder has taken, and those published for it and not taken yet.
    std::uint64_t taken() const {
        const auto& r = controller->currentRecorder();
        return r ? r->bytesProcessed() : 0;
    }
    std::uint64_t published() const {
        const std::uint64_t before = taken(); // first: a chunk moves from the queue to the count
        const auto& r = controller->currentRecorder();
        return before + (r && r->ringBuffer() ? r->ringBuffer()->bytesAvailable() : 0);
    }
    // Lets the device capture the seconds in quarter seconds, each published before the next;
    // with 0, until the recorder stops by itself, each quarter encoded (but for the block the
    // queue holds back) before the next. Answers the seconds captured.
    double capture(double seconds) {
        const double rate = controller->audioInput()->outputDescription().mSampleRate;
        const bool untilStopped = seconds == 0;
        double captured = 0;
        while ((untilStopped || captured < seconds - 1e-9) && captured < 600 &&
               controller->currentState() == krec) {
            const double step = untilStopped ? 0.25 : std::min(0.25, seconds - captured);
            captured += step;
            const std::uint64_t bytes = std::uint64_t(captured * rate) * 8;
            halSeconds = halSeconds.load() + step;
            CoreAudio::FakeHALClockAdvanced();
            serveUntil(
                [&] {
                    return controller->currentState() != krec ||
                           (untilStopped ? taken() + RingBufferFile::kBlockSize >= bytes
                                         : published() + 8 * 512 >= bytes);
                },
                5000);
        }
        return captured;
    }

    // Every file in the folders a recording passes through or may end in, fillers left out.
    std::set<std::string> recordingFiles() const {
        std::set<std::string> files;
        for (const std::string& folder :
             {saveFolder(), Foundation::Folders::desktopFolder(),
              SRRecController::temporaryRecordingsFolder(), scratch()}) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(folder, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_regular_file() && it->path().filename() != SmallDisk::kFiller) {
                    files.insert(it->path().string());
                }
            }
        }
        return files;
    }

    std::shared_ptr<SavingUI> ui = std::make_shared<SavingUI>();
    std::vector<std::unique_ptr<SmallDisk>> disks; // unmounted after the controller has gone
};

TEST_P(DeliveryTable, TheRecordingEndsUpWholeInOnePlaceAndTheLogSaysWhatHappened) {
    const DeliveryCase& c = GetParam();
    if (!qttest::toolAvailable("ffprobe") || !qttest::toolAvailable("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg tools not installed";
    }
    fs::create_directories(saveFolder()); // as the sessions controller makes it at start-up
    if (c.saveFolder != Folder::Plain && !mount(saveFolder(), c.saveFolder, 16 << 10)) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    if (c.exportFails) {
        fs::create_directories(scratch());
        defaults.setString("SRScratchPath", scratch());
    }
    SRSession::storeDefaultSession(*defaultProfile(c.format), defaults);
    startController();
    if (c.fullTemporaryFolder &&
        !mount(SRRecController::temporaryRecordingsFolder(), Folder::Full, 1 << 20)) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }

    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    const double captured = capture(c.seconds);
    if (c.exportFails) {
        fs::remove_all(scratch());
    }
    if (c.seconds == 0) {
        EXPECT_NE(controller->currentState(), krec) << "the recording stops at the disk's limit";
    }
    if (controller->currentState() == krec) {
        post(kSR_Stop);
    }
    finish();
    controller.reset();

    const std::string expected =
        c.lands == Lands::SaveFolder
            ? saveFolder() + "/take." + c.extension
            : Foundation::Folders::desktopFolder() + "/Sonarel Pro Recording." + c.extension;
    EXPECT_EQ(recordingFiles(), std::set<std::string>{expected})
        << "the recording is in one place, with nothing partial left anywhere";
    EXPECT_EQ(ui->revealed, c.lands == Lands::SaveFolder ? std::vector<std::string>{expected}
                                                         : std::vector<std::string>{})
        << "a delivered recording is shown as the profile asks; a rescued one is not";
    ASSERT_FALSE(services.history.empty());
    EXPECT_EQ(services.history.back(), expected) << "the saved path names the new recording";

    EXPECT_EQ(qttest::run("ffmpeg -v error -i '" + expected + "' -f null - 2>&1"), "")
        << "the file decodes to its end";
    const double duration = std::atof(qttest::probeFormat(expected, "duration").c_str());
    if (c.seconds > 0) {
        EXPECT_NEAR(duration, captured, 0.1) << "the file holds all that was captured";
    } else {
        EXPECT_GT(duration, 1.0) << "the file holds what was written until the disk was full";
        EXPECT_LT(duration, captured);
    }

    auto titles = [](const std::vector<Logged>& entries) {
        std::vector<std::string> titles;
        for (const Logged& e : entries) {
            titles.push_back(e.title);
        }
        return titles;
    };
    EXPECT_EQ(titles(services.errors), c.errors);
    EXPECT_EQ(titles(services.warnings), c.warnings);
    // A warning shows its text, never the key it is looked up by.
    for (const Logged& warning : services.warnings) {
        EXPECT_EQ(warning.message.find("prior to recording message."), std::string::npos)
            << warning.title << ": " << warning.message;
    }
    if (c.says == DeliveryCase::kKeptIn && !services.errors.empty()) {
        EXPECT_EQ(services.errors.back().message, c.keptIn + expected)
            << "the log names the place of the recording";
    }
    if (c.says == DeliveryCase::kRefusedMove && !services.errors.empty()) {
        EXPECT_EQ(services.errors.back().message, "The recording could not be saved as " +
                                                      saveFolder() + "/take." + c.extension +
                                                      ": " + c.keptIn +
                                                      ". It is on the Desktop as " + expected + ".")
            << "the log says where the recording could not go and where it is now";
    }
}

// An MPEG-4 recording whose silence trimming kept nothing: no movie is kept, nothing is left
// anywhere and the log only says that nothing was recorded.
TEST_F(DeliveryTable, AnAACRecordingWithNothingInItLeavesNoFile) {
    auto s = defaultProfile("mpeg4");
    s->setTrimMethod(SRRecorder::kTrimLeading);
    s->setTrimLevel(0.9f); // louder than the device's tone
    SRSession::storeDefaultSession(*s, defaults);
    startController();
    post(kSR_Record);
    ASSERT_EQ(controller->currentState(), krec);
    halSeconds = halSeconds.load() + 1.0;
    CoreAudio::FakeHALClockAdvanced();
    ASSERT_TRUE(serveUntil([&] { return controller->leftLevel() > 0.0f; }))
        << "the recorder measured the sound it did not keep";
    post(kSR_Stop);
    finish();
    controller.reset();
    EXPECT_EQ(recordingFiles(), std::set<std::string>{});
    EXPECT_TRUE(services.history.empty());
    EXPECT_EQ(services.errors, std::vector<Logged>{});
    EXPECT_EQ(services.warnings,
              (std::vector<Logged>{{"Recording is too short, no audio was recorded.", ""}}));
}

const std::vector<std::string> kNone;
const std::vector<std::string> kMoveFailed{"Error Moving File"};
constexpr const char* kExportFailed =
    "The MPEG-4 file could not be written. The whole recording is kept in ";

INSTANTIATE_TEST_SUITE_P(
    Rows, DeliveryTable,
    ::testing::Values(
        DeliveryCase{"DefaultProfile", "aiff", 2.0, Folder::Plain, false, false, Lands::SaveFolder,
                     "aifc", kNone, kNone, DeliveryCase::kNone, nullptr},
        DeliveryCase{"ReadOnlySaveFolder", "aiff", 2.0, Folder::ReadOnly, false, false,
                     Lands::Desktop, "aifc", kMoveFailed, kNone, DeliveryCase::kRefusedMove,
                     "the disk is read-only"},
        DeliveryCase{"FullSaveFolder", "aiff", 2.0, Folder::Full, false, false, Lands::Desktop,
                     "aifc", kMoveFailed, kNone, DeliveryCase::kRefusedMove, "the disk is full"},
        DeliveryCase{"FullTemporaryFolder",
                     "mpeg4",
                     0,
                     Folder::Plain,
                     true,
                     false,
                     Lands::Desktop,
                     "mov",
                     {"Recording Stopped", "Error Exporting MPEG-4 File"},
                     {"Running Out of Scratch Disk Space"},
                     DeliveryCase::kKeptIn,
                     kExportFailed},
        DeliveryCase{"AACUnderASecond", "mpeg4", 0.5, Folder::Plain, false, false,
                     Lands::SaveFolder, "m4a", kNone, kNone, DeliveryCase::kNone, nullptr},
        DeliveryCase{"MPEG4ExportFails",
                     "mpeg4",
                     2.0,
                     Folder::Plain,
                     false,
                     true,
                     Lands::Desktop,
                     "mov",
                     {"Error Exporting MPEG-4 File"},
                     kNone,
                     DeliveryCase::kKeptIn,
                     kExportFailed}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ctltest
