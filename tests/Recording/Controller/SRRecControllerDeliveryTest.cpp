// Naming and delivering finished recordings: automatic names, the script's destination, the
// session's routes (a folder, a save panel, the music library and its players), the Desktop
// fall-back, type and creator codes, the history, and recordings that are never lost.
#include "ControllerFixture.h"
#include "Recording/SRRunFolder.h"

#include "AppleScript/CompiledScripts.h"
#include "MediaLibrary/LibraryFile.h"
#include "MediaLibrary/MusicLibraryApp.h"

#include "Foundation/Value.h"
#include "tests/platform/Foundation/SmallDisk.h"

#include <ctime>
#include <fstream>

namespace ctltest {
namespace {

namespace fs = std::filesystem;
namespace FM = Foundation::FileManager;
using Foundation::Dictionary;
using D = NSAppleEventDescriptor;

// Answers the save panels as told and counts the reveals.
class ScriptedUI : public SRRecControllerUI {
public:
    std::optional<std::string> runSavePanel(const std::string& folder,
                                            const std::string& extension) override {
        panelFolder = folder;
        panelExtension = extension;
        return savePath;
    }
    std::optional<SRiTunesSaveChoice> runiTunesSavePanel(const std::string& image,
                                                         const std::string&) override {
        iTunesImage = image;
        return iTunesChoice;
    }
    void revealFile(const std::string& path) override { revealed.push_back(path); }
    std::optional<std::string> savePath;
    std::optional<SRiTunesSaveChoice> iTunesChoice;
    std::string panelFolder, panelExtension, iTunesImage;
    std::vector<std::string> revealed;
};

class Delivery : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        SRRecControllerOptions options;
        options.radioBackend = RSSDKController::Backend::InProcess;
        options.defaults = &defaults;
        options.ui = ui;
        controller = std::make_unique<SRRecController>(options);
        s = session("mic");
        fs::remove_all(base());
        fs::create_directories(base());
    }
    // A folder of this test's own.
    static std::string base() { return TestDesktop::root + "/case"; }
    // A finished temporary recording of the session.
    std::string temporary() {
        const std::string path = controller->getRecordingFilePathForSession(*s);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "FORM recorded audio";
        return path;
    }
    std::optional<std::string> deliver(std::optional<Dictionary> parameters = std::nullopt) {
        return controller->deliverRecording(temporary(), *s, parameters);
    }
    static Dictionary script(const std::string& path) {
        return Dictionary{{kSRRecordingStartedBy, "AppleScript"}, {kSRRecordFilePath, path}};
    }
    static std::string desktop() { return Foundation::Folders::desktopFolder(); }
    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::shared_ptr<ScriptedUI> ui = std::make_shared<ScriptedUI>();
    std::shared_ptr<SRSession> s;
};

struct NameCase {
    const char* name;
    bool appName, prefixOn;
    const char* prefix;
    const char* suffix;
    std::uint32_t attempt;
    const char* extension; // nullptr for none
    const char* expected;
};

class Naming : public Delivery, public ::testing::WithParamInterface<NameCase> {};

TEST_P(Naming, AutomaticFileName) {
    const NameCase& c = GetParam();
    s->setAppNameEnabled(c.appName);
    s->setFrontMostAppName(std::string("Radio Player"));
    s->setPrefixEnabled(c.prefixOn);
    s->setPrefix(std::string(c.prefix));
    s->setFileSuffixType(std::string(c.suffix));
    std::tm start{};
    start.tm_year = 106, start.tm_mon = 4, start.tm_mday = 4;
    start.tm_hour = 13, start.tm_min = 2, start.tm_sec = 1, start.tm_isdst = -1;
    s->setDateWhenRecordingStarted(Foundation::Date::fromUnixTime(double(std::mktime(&start))));
    auto extension = c.extension ? std::optional<std::string>(c.extension) : std::nullopt;
    EXPECT_EQ(SRRecController::detFileName(*s, c.attempt, extension), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Naming,
    ::testing::Values(NameCase{"AppPrefixDateAndTime", true, true, "_recording", "DATE AND TIME", 0,
                               ".aiff", "Radio Player_recording_2006-05-04 13.02.01.aiff"},
                      NameCase{"SecondAttempt", true, true, "_recording", "DATE AND TIME", 2,
                               ".aiff", "Radio Player_recording_2006-05-04 13.02.01 2.aiff"},
                      NameCase{"TimeAlone", false, false, "x", "TIME", 0, ".mp3", "13.02.01.mp3"},
                      NameCase{"IncrementAlone", false, false, "x", "INCREMENT", 0, ".mp3", ".mp3"},
                      NameCase{"IncrementAttempt", false, true, "take", "INCREMENT", 3, nullptr,
                               "take 3"},
                      NameCase{"PrefixCannotLeaveTheFolder", false, true, "../up/../x", "INCREMENT",
                               0, ".aifc", "-up-..-x.aifc"},
                      NameCase{"PrefixCannotHideTheFile", false, true, "..hidden", "INCREMENT", 0,
                               ".aifc", "hidden.aifc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Delivery, AutomaticNamesSkipTakenFiles) {
    std::ofstream(recordings() + "/take.aifc") << "old";
    std::ofstream(recordings() + "/take 1.aifc") << "old";
    auto path = deliver();
    EXPECT_EQ(path, recordings() + "/take 2.aifc");
    EXPECT_EQ(contents(recordings() + "/take.aifc"), "old");
    EXPECT_EQ(services.history, std::vector<std::string>{recordings() + "/take 2.aifc"});
}

TEST_F(Delivery, ThousandTakenNamesFallBackToTheDesktop) {
    s->setPrefix(std::string(""));
    s->setFileSuffixType(std::string("INCREMENT"));
    for (int n = 0; n < 1000; ++n) {
        std::ofstream(recordings() + "/" + SRRecController::detFileName(*s, n, ".aifc")) << "";
    }
    EXPECT_EQ(deliver(), desktop() + "/Sonarel Pro Recording.aifc");
}

struct ScriptCase {
    const char* name;
    const char* destination; // relative to the test's folder
    bool makeFolder;
    const char* expected; // relative to the test's folder; "~" starts from the home folder
};

class ScriptDelivery : public Delivery, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptDelivery, GoesWhereTheScriptAsked) {
    const ScriptCase& c = GetParam();
    const std::string destination = base() + "/" + c.destination;
    if (c.makeFolder) {
        fs::create_directories(destination);
    }
    auto delivered = deliver(script(destination));
    const std::string expected =
        c.expected[0] == '~' ? TestDesktop::root + (c.expected + 1) : base() + "/" + c.expected;
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(contents(*delivered), "FORM recorded audio");
    EXPECT_EQ(services.history, std::vector<std::string>{*delivered});
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptDelivery,
    ::testing::Values(ScriptCase{"IntoAFolder", "inbox", true, "inbox/Sonarel Pro Recording.aifc"},
                      ScriptCase{"AsAFileName", "take", false, "take.aifc"},
                      ScriptCase{"SuffixTestIsCaseSensitive", "take.AIFC", false, "take.AIFC.aifc"},
                      ScriptCase{"ExtensionLettersAlreadyThere", "takeaifc", false, "takeaifc"},
                      ScriptCase{"MissingFolderGoesToTheDesktop", "nowhere/show", false,
                                 "~/Desktop/show.aifc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Delivery, ScriptFolderCollisionsAreNumbered) {
    const std::string inbox = base() + "/inbox";
    fs::create_directories(inbox);
    std::ofstream(inbox + "/Sonarel Pro Recording.aifc") << "old";
    EXPECT_EQ(deliver(script(inbox)), inbox + "/Sonarel Pro Recording 1.aifc");
}

TEST_F(Delivery, ScriptFolderThatRefusesTheFileGoesToTheDesktop) {
    SmallDisk readOnly(base() + "/cd", "1m", true);
    if (!readOnly.mounted()) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    auto delivered = deliver(script(readOnly.path()));
    const std::string kept = desktop() + "/Sonarel Pro Recording.aifc";
    EXPECT_EQ(delivered, kept);
    EXPECT_EQ(contents(kept), "FORM recorded audio");
    EXPECT_EQ(services.history, std::vector<std::string>{kept}) << "the saved path names it";
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_EQ(services.errors[0].title, "Error Moving File");
    EXPECT_EQ(services.errors[0].message, "The recording could not be saved as " + readOnly.path() +
                                              "/Sonarel Pro Recording.aifc: the disk is "
                                              "read-only. It is on the Desktop as " +
                                              kept + ".");
}

TEST_F(Delivery, TypeAndCreatorCodes) {
    if (!FM::setTypeAndCreator(temporary(), {1, 2})) {
        GTEST_SKIP() << "the file system keeps no extended attributes";
    }
    auto scripted = deliver(script(base() + "/coded"));
    ASSERT_TRUE(scripted);
    EXPECT_EQ(FM::typeAndCreator(*scripted),
              (Foundation::TypeAndCreator{FourCharCodeOf("AIFC"), FourCharCodeOf("sNcr")}))
        << "a scripted delivery keeps the session's creator";
    s->setOpenWithApp(std::string("com.apple.QuickTime Player"));
    auto routed = deliver();
    ASSERT_TRUE(routed);
    EXPECT_EQ(FM::typeAndCreator(*routed),
              (Foundation::TypeAndCreator{FourCharCodeOf("AIFC"), FourCharCodeOf("TVOD")}))
        << "the session's route stamps its open-with application's creator";
    s->setFileFormat(std::string("mpeg4"));
    s->setBookmarkable(true);
    auto book = deliver(script(base() + "/book"));
    EXPECT_EQ(FM::typeAndCreator(*book)->type, FourCharCodeOf("M4B "));
    s->setFileFormat(std::string("mp3"));
    auto mp3 = deliver(script(base() + "/song"));
    EXPECT_EQ(FM::typeAndCreator(*mp3)->type, 0u);
}

TEST_F(Delivery, OpenFileRevealsInTheFinderOrOpensWithTheApplication) {
    s->setOpenFileEnabled(true);
    s->setOpenWithApp(std::string("com.apple.Finder"));
    auto revealed = deliver();
    EXPECT_EQ(ui->revealed, std::vector<std::string>{*revealed});
    s->setOpenWithApp(std::string("com.apple.QuickTime Player"));
    deliver();
    EXPECT_EQ(ui->revealed.size(), 1u);
}

TEST_F(Delivery, SavePanelMovesAndRemembersTheFolder) {
    ui->savePath = base() + "/chosen/mine.aifc";
    fs::create_directories(base() + "/chosen");
    s->setSpecifyFileName(true);
    EXPECT_EQ(deliver(), *ui->savePath);
    EXPECT_EQ(ui->panelExtension, "aifc");
    EXPECT_EQ(defaults.stringForKey("LastSavedLocation"), base() + "/chosen");
    deliver();
    EXPECT_EQ(ui->panelFolder, base() + "/chosen");
}

TEST_F(Delivery, CancelledPanelKeepsTheRecordingOnTheDesktop) {
    s->setSpecifyFileName(true);
    const std::string temp = temporary();
    EXPECT_EQ(controller->deliverRecording(temp, *s, std::nullopt), std::nullopt);
    EXPECT_TRUE(services.history.empty());
    const std::string kept = desktop() + "/Sonarel Pro Recording.aifc";
    EXPECT_EQ(contents(kept), "FORM recorded audio") << "a recording is never thrown away";
    EXPECT_EQ(services.errors, std::vector<Logged>{}) << "a cancelled panel is no failure";
    EXPECT_EQ(services.notes,
              (std::vector<Logged>{{"Recording Kept",
                                    "No name was chosen for the recording. It is in " + kept +
                                        "."}}))
        << "a note says where it is";
}

TEST_F(Delivery, CancelledPanelWithoutADesktopKeepsTheRecordingInTheSaveFolder) {
    s->setSpecifyFileName(true);
    std::ofstream(desktop()) << "not a folder"; // nothing can be moved to the Desktop
    const std::string temp = temporary();
    EXPECT_EQ(controller->deliverRecording(temp, *s, std::nullopt), std::nullopt);
    controller->clearCaches();
    fs::remove(desktop());
    const std::string kept = recordings() + "/Sonarel Pro Recording.aifc";
    EXPECT_EQ(contents(kept), "FORM recorded audio");
    EXPECT_EQ(services.errors, std::vector<Logged>{});
    ASSERT_EQ(services.notes.size(), 1u);
    EXPECT_EQ(services.notes[0].message, "No name was chosen for the recording. It is in " + kept + ".")
        << "the note says where it is";
}

TEST_F(Delivery, RecordingThatCannotLeaveTheCacheSurvivesClearing) {
    s->setSpecifyFileName(true);
    std::ofstream(desktop()) << "not a folder"; // nothing can be moved to the Desktop
    s->setSaveFilePath(base() + "/gone");       // nor into the save folder
    const std::string temp = temporary();
    EXPECT_EQ(controller->deliverRecording(temp, *s, std::nullopt), std::nullopt);
    controller->clearCaches();
    fs::remove(desktop());
    EXPECT_EQ(contents(temp), "FORM recorded audio");
    ASSERT_FALSE(services.errors.empty());
    EXPECT_EQ(services.errors.back().message, temp) << "the log says where it is";
}

// A recording kept where it was written is not written over by the next one.
TEST_F(Delivery, TheNextRecordingDoesNotWriteOverOneKeptInPlace) {
    s->setSpecifyFileName(true);
    std::ofstream(desktop()) << "not a folder";
    s->setSaveFilePath(base() + "/gone");
    const std::string kept = temporary();
    ASSERT_EQ(controller->deliverRecording(kept, *s, std::nullopt), std::nullopt);
    const std::string next = controller->getRecordingFilePathForSession(*s);
    EXPECT_NE(next, kept);
    EXPECT_EQ(fs::path(next).parent_path(), fs::path(kept).parent_path());
    std::ofstream(next) << "FORM the next one";
    fs::remove(desktop());
    EXPECT_EQ(contents(kept), "FORM recorded audio");
}

// A save folder removed while the recording ran: the log says which file could not be made
// there, why, and where the recording is instead.
TEST_F(Delivery, RemovedSaveFolderSaysWhyAndWhereTheRecordingIs) {
    s->setSpecifyFileName(false);
    s->setSaveFilePath(base() + "/removed");
    const std::string kept = desktop() + "/Sonarel Pro Recording.aifc";
    EXPECT_EQ(deliver(), kept);
    EXPECT_EQ(contents(kept), "FORM recorded audio");
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_EQ(services.errors[0].title, "Error Moving File");
    const std::string& said = services.errors[0].message;
    const std::string refused = "The recording could not be saved as " + base() + "/removed/";
    EXPECT_EQ(said.substr(0, refused.size()), refused) << said;
    EXPECT_NE(said.find(": its folder does not exist (any more). It is on the Desktop as " + kept +
                        "."),
              std::string::npos)
        << said;
}

TEST_F(Delivery, UnknownSaveLocationFallsBackToTheDesktop) {
    s->setSaveLocation(std::string("cloud"));
    EXPECT_EQ(deliver(), desktop() + "/Sonarel Pro Recording.aifc");
    EXPECT_EQ(services.history.size(), 1u);
}

// Each process writes in a folder of its own, with its lock, and empties only that one.
TEST_F(Delivery, TemporaryFolderIsEmptiedAndMade) {
    const std::string folder = SRRecController::temporaryRecordingsFolder();
    const std::string temporary = controller->getRecordingFilePathForSession(*s);
    const std::string own = temporary.substr(0, temporary.rfind('/'));
    EXPECT_EQ(own.rfind(folder + "/Recording-", 0), 0u) << own;
    EXPECT_EQ(temporary, own + "/Sonarel_Temp.aifc");
    std::ofstream(own + "/leftover") << "x";
    auto other = SRRunFolder::make(folder); // another copy's
    ASSERT_NE(other, nullptr);
    std::ofstream(other->path() + "/Sonarel_Temp.aiff") << "theirs";
    controller->clearCaches();
    EXPECT_TRUE(FM::isDirectory(folder));
    EXPECT_FALSE(FM::fileExists(own + "/leftover"));
    EXPECT_TRUE(FM::fileExists(other->path() + "/Sonarel_Temp.aiff"));
    defaults.setObject("SRScratchPath", base() + "/scratch");
    s->setFileFormat(std::string("mpeg4"));
    const std::string scratched = controller->getRecordingFilePathForSession(*s);
    EXPECT_EQ(scratched.rfind(base() + "/scratch/Recording-", 0), 0u) << scratched;
    EXPECT_EQ(scratched.substr(scratched.rfind('/')), "/Sonarel_Temp.m4a");
    controller.reset();
    EXPECT_FALSE(FM::fileExists(own)) << "the process's folder outlives it";
    EXPECT_TRUE(FM::fileExists(other->path() + "/Sonarel_Temp.aiff"));
}

struct LibraryCase {
    const char* name;
    const char* location;
    bool fails;
};

class LibraryDelivery : public Delivery, public ::testing::WithParamInterface<LibraryCase> {
protected:
    void SetUp() override {
        Delivery::SetUp();
        app.launch();
        AppleScriptRegistry::registerHandler(
            MediaLibrary::kScriptName, "addfiletoplaylist",
            [this](const D& args, Foundation::Dictionary* errors) {
                adds.push_back({*args.descriptorAtIndex(2)->stringValue(),
                                *args.descriptorAtIndex(3)->stringValue()});
                if (GetParam().fails) {
                    return AppleScriptFail(errors, -1728, "no such source");
                }
                return std::optional<D>(D::listDescriptor());
            });
    }
    MediaLibrary::MusicLibraryApp app;
    std::vector<std::pair<std::string, std::string>> adds;
};

TEST_P(LibraryDelivery, AddsToTheLibraryOrItsPlayers) {
    s->setSaveLocation(std::string(GetParam().location));
    s->setPlaylist(std::string("Shows"));
    auto delivered = deliver();
    const std::string moved =
        Foundation::Folders::musicFolder() + "/Sonarel Pro Recordings/take.aifc";
    ASSERT_FALSE(adds.empty());
    EXPECT_EQ(adds[0], (std::pair<std::string, std::string>{GetParam().location, "Shows"}));
    if (!GetParam().fails) {
        EXPECT_EQ(delivered, moved);
        EXPECT_EQ(services.history, std::vector<std::string>{moved});
        return;
    }
    // The failed add leaves the file moved; the fall-back takes it from there to the Desktop.
    EXPECT_EQ(delivered, desktop() + "/Sonarel Pro Recording.aifc");
    EXPECT_EQ(contents(*delivered), "FORM recorded audio");
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryDelivery,
                         ::testing::Values(LibraryCase{"Library", "library", false},
                                           LibraryCase{"IPod", "iPod", false},
                                           LibraryCase{"FailedAdd", "library", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A library that does not copy added files keeps the recording's own path: the file must outlast
// the emptying of the temporary folder that follows every recording.
TEST_F(Delivery, ITunesPanelDeliversIntoAFolderThatLasts) {
    s->setSaveLocation(std::string("iPod"));
    s->setSpecifyFileName(true);
    ui->iTunesChoice = SRiTunesSaveChoice{"episode", "Podcasts"};
    ASSERT_TRUE(MediaLibrary::MusicLibraryApp::writeCopyOnAdd(false));
    MediaLibrary::MusicLibraryApp app;
    app.launch();
    const std::string folder = Foundation::Folders::musicFolder() + "/Sonarel Pro Recordings";
    auto first = deliver();
    controller->clearCaches();
    EXPECT_EQ(ui->iTunesImage, "ipod_64x64");
    EXPECT_EQ(first, folder + "/episode.aifc");
    auto second = deliver();
    controller->clearCaches();
    EXPECT_EQ(second, folder + "/episode 1.aifc") << "the first episode is not replaced";

    auto library = MediaLibrary::readLibrary(MediaLibrary::libraryFilePath());
    ASSERT_TRUE(library);
    ASSERT_EQ(library->tracks.size(), 2u);
    EXPECT_EQ(library->tracks[0].location, *first);
    EXPECT_EQ(library->tracks[1].location, *second);
    EXPECT_EQ(services.history, (std::vector<std::string>{*first, *second}));
    for (const std::string& entry : services.history) {
        EXPECT_EQ(contents(entry), "FORM recorded audio") << entry;
    }
}

} // namespace
} // namespace ctltest
