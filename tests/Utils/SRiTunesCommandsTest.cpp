#include "Utils/SRiTunesCommands.h"

#include "Foundation/Notification.h"
#include "Utils/SRAppServices.h"

#include "Carbon/HFSPaths.h"
#include "Carbon/Volumes.h"
#include "Foundation/Clock.h"
#include "Foundation/PropertyList.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "MediaLibrary/MusicLibraryApp.h"

#include "tests/platform/Foundation/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using D = NSAppleEventDescriptor;
using MediaLibrary::MusicLibraryApp;

struct Logged {
    std::string title, message;
    bool operator==(const Logged&) const = default;
};

// Keeps what the bridge logs and how often it brings the log forward.
class RecordingServices : public SRAppServices {
public:
    void logError(const std::string& title, const std::string& message) override {
        errors.push_back({title, message});
    }
    void showLog() override { ++shown; }
    std::vector<Logged> errors;
    int shown = 0;
};

// A waiting panel that counts its runs and answers as told, without running the loop.
class CountingPanel : public SRiTunesWaitingPanel {
public:
    bool runModal(const std::string&, const std::string&, Foundation::Date) override {
        ++runs;
        return !cancels;
    }
    void close() override { ++closes; }
    int runs = 0, closes = 0;
    bool cancels = false;
};

// A temporary home, a virtual clock, the music library running, the log recorded.
class SRiTunesCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousClock = Foundation::setProcessClock(clock);
        SRAppServices::setShared(&services);
        app.launch();
        home.writeText("Music/Sonarel/take.mp3", "ID3 audio");
        recording = home.file("Music/Sonarel/take.mp3");
        history = Foundation::NotificationCenter::defaultCenter().addObserver(
            SR_Add_File_History, nullptr,
            [this](const Foundation::Notification& n) { historyEntries.push_back(n.userInfo()); });
    }
    void TearDown() override {
        SRAppServices::setShared(nullptr);
        Foundation::setProcessClock(previousClock);
        Volume_SetMountTable("");
    }
    // Replaces the library's add handler with one that answers the given track file.
    void answerAddWith(const std::string& trackFile) {
        AppleScriptRegistry::registerHandler(
            MediaLibrary::kScriptName, "addfiletoplaylist",
            [trackFile](const D&, Foundation::Dictionary*) {
                D list = D::listDescriptor();
                list.insertDescriptor(D::descriptorWithString(*HFSPath_FromPOSIX(trackFile, false)),
                                      0);
                for (D item : {D::descriptorWithInt32(7), D::descriptorWithString("take"),
                               D::descriptorWithString("Tuesday, November 14, 2023 22:13:20"),
                               D::descriptorWithInt32(9)}) {
                    list.insertDescriptor(item, 0);
                }
                return std::optional<D>(list);
            });
    }
    // Records the arguments of every add and fails those to the given source.
    void recordAdds(const std::string& failingSource) {
        AppleScriptRegistry::registerHandler(
            MediaLibrary::kScriptName, "addfiletoplaylist",
            [this, failingSource](const D& args, Foundation::Dictionary* errors) {
                adds.push_back({*args.descriptorAtIndex(2)->stringValue(),
                                *args.descriptorAtIndex(3)->stringValue()});
                if (adds.back().first == failingSource) {
                    return AppleScriptFail(errors, -1728, "no such source");
                }
                return std::optional<D>(D::listDescriptor());
            });
    }
    void writePreferenceData(std::size_t length, std::uint8_t flag) {
        Foundation::Bytes data(length, 0);
        if (length > 2489) {
            data[2489] = flag;
        }
        fs::create_directories(home.file("config"));
        ASSERT_TRUE(Foundation::PropertyList::writeFile(
            MediaLibrary::preferencesFilePath(),
            Foundation::Dictionary{{"pref:129:Preferences", std::move(data)}},
            Foundation::PropertyListFormat::Xml));
    }

    TempHome home;
    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(1000.0);
    std::shared_ptr<Foundation::Clock> previousClock;
    RecordingServices services;
    MusicLibraryApp app;
    std::string recording;
    Foundation::ObserverToken history;
    std::vector<Foundation::Dictionary> historyEntries;
    std::vector<std::pair<std::string, std::string>> adds;
};

TEST_F(SRiTunesCommandsTest, ReadyAtOnceShowsNoPanelAndLeavesNoTimer) {
    SRiTunesCommands bridge;
    auto panel = std::make_shared<CountingPanel>();
    bridge.setWaitingPanel(panel);
    EXPECT_TRUE(bridge.makeSureiTunesIsReady());
    EXPECT_EQ(panel->runs, 0);
    EXPECT_EQ(panel->closes, 0);
    EXPECT_EQ(Foundation::RunLoop::main().nextFireDate(), Foundation::Date::distantFuture());
}

TEST_F(SRiTunesCommandsTest, PollTimerEndsTheWaitOnceTheLibraryIsReady) {
    app.setNotReadyForChecks(4); // the first question, one loop question, two polls
    SRiTunesCommands bridge;
    EXPECT_TRUE(bridge.makeSureiTunesIsReady());
    EXPECT_TRUE(services.errors.empty());
    EXPECT_GE(app.checkCount(), 5u);
    EXPECT_LT(clock->now(), 1000.0 + SRiTunesCommands::kReadyWaitLimit);
}

// The library is known not to come (its program does not run, and its script says so rather
// than "not yet"): the wait ends at once, without a panel, and says why in the message the time
// limit gives.
TEST_F(SRiTunesCommandsTest, ALibraryThatCannotStartIsGivenUpOnAtOnceAndLogged) {
    app.quit();
    SRiTunesCommands bridge;
    auto panel = std::make_shared<CountingPanel>();
    bridge.setWaitingPanel(panel);
    EXPECT_FALSE(bridge.makeSureiTunesIsReady());
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_EQ(services.errors[0],
              (Logged{"iTunes Needs Your Attention",
                      "iTunes did not become ready; the request was abandoned. iTunes got an "
                      "error: Application isn't running."}));
    EXPECT_EQ(panel->runs, 0);
    EXPECT_LT(clock->now(), 1000.0 + 1.0);
    EXPECT_EQ(Foundation::RunLoop::main().nextFireDate(), Foundation::Date::distantFuture());
}

// A library that runs but never becomes ready is waited for up to the limit.
TEST_F(SRiTunesCommandsTest, AnUnreadyLibraryIsGivenUpOnAtTheLimitAndLogged) {
    app.setNotReadyForChecks(1000000);
    SRiTunesCommands bridge;
    EXPECT_FALSE(bridge.makeSureiTunesIsReady());
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_EQ(services.errors[0],
              (Logged{"iTunes Needs Your Attention", "iTunes did not become ready; the request was "
                                                     "abandoned."}));
    EXPECT_GE(clock->now(), 1000.0 + SRiTunesCommands::kReadyWaitLimit);
}

TEST_F(SRiTunesCommandsTest, TimersKeepFiringThroughTheWholeWait) {
    app.setNotReadyForChecks(1000000);
    int fired = 0;
    auto timer = Foundation::RunLoop::main().scheduleTimer(0.5, true, Foundation::kCommonModes,
                                                           [&](Foundation::Timer&) { ++fired; });
    SRiTunesCommands bridge;
    EXPECT_FALSE(bridge.makeSureiTunesIsReady());
    timer->invalidate();
    EXPECT_GE(fired, int(SRiTunesCommands::kReadyWaitLimit / 0.5) - 2);
}

// A player add that fails because the library never became ready is not tried again against
// the library, which would only wait once more.
TEST_F(SRiTunesCommandsTest, AnUnreadyLibraryIsWaitedForOnceForAPlayer) {
    app.quit();
    SRiTunesCommands bridge;
    auto panel = std::make_shared<CountingPanel>();
    panel->cancels = true;
    bridge.setWaitingPanel(panel);
    const std::string source = "iPod";
    EXPECT_FALSE(bridge.addFile(&recording, &source, nullptr));
    EXPECT_EQ(panel->runs, 0); // the library is known not to come: nothing to wait for
    ASSERT_EQ(services.errors.size(), 2u);
    EXPECT_EQ(services.errors[1],
              (Logged{"Error adding file to playlist.", "Unable to find: " + recording}));
    EXPECT_TRUE(fs::exists(recording));
}

TEST_F(SRiTunesCommandsTest, AnswersThatAreNoTrackLeaveTheRecordingAndPostNothing) {
    ASSERT_TRUE(MusicLibraryApp::writeCopyOnAdd(true));
    home.writeText("Music/iTunes/iTunes Media/take.mp3", "copy");
    std::string copy = *HFSPath_FromPOSIX(home.file("Music/iTunes/iTunes Media/take.mp3"), false);
    auto text = [](const std::string& s) { return D::descriptorWithString(s); };
    auto integer = [](std::int32_t n) { return D::descriptorWithInt32(n); };
    const std::string date = "Tuesday, November 14, 2023 22:13:20";
    struct Case {
        const char* name;
        std::vector<D> items;
    } cases[] = {
        {"FourItems", {text(copy), integer(7), text("take"), text(date)}},
        {"IDAsText", {text(copy), text("7"), text("take"), text(date), integer(9)}},
        {"IDZero", {text(copy), integer(0), text("take"), text(date), integer(9)}},
        {"NegativeSize", {text(copy), integer(7), text("take"), text(date), integer(-1)}},
        {"PathTooLong",
         {text("Macintosh HD:" + std::string(5000, 'a')), integer(7), text("take"), text(date),
          integer(9)}},
        {"NameTooLong",
         {text(copy), integer(7), text(std::string(5000, 'n')), text(date), integer(9)}},
        {"PathNotText", {integer(3), integer(7), text("take"), text(date), integer(9)}},
    };
    const std::string source = "library";
    for (const Case& c : cases) {
        std::vector<D> items = c.items;
        AppleScriptRegistry::registerHandler(MediaLibrary::kScriptName, "addfiletoplaylist",
                                             [items](const D&, Foundation::Dictionary*) {
                                                 D list = D::listDescriptor();
                                                 for (const D& item : items) {
                                                     list.insertDescriptor(item, 0);
                                                 }
                                                 return std::optional<D>(list);
                                             });
        SRiTunesCommands bridge;
        EXPECT_TRUE(bridge.addFile(&recording, &source, nullptr)) << c.name;
        EXPECT_TRUE(historyEntries.empty()) << c.name;
        EXPECT_EQ(home.readText("Music/Sonarel/take.mp3"), "ID3 audio") << c.name;
    }
}

TEST_F(SRiTunesCommandsTest, CountsAndPlaylistsOfTheScriptAreBounded) {
    AppleScriptRegistry::registerHandler(MediaLibrary::kScriptName, "numberofdevicesconnected",
                                         [](const D&, Foundation::Dictionary*) {
                                             return std::optional<D>(D::descriptorWithInt32(-3));
                                         });
    AppleScriptRegistry::registerHandler(
        MediaLibrary::kScriptName, "getplaylistsstrings", [](const D&, Foundation::Dictionary*) {
            D list = D::listDescriptor();
            list.insertDescriptor(D::descriptorWithString("Shows"), 0);
            list.insertDescriptor(D::descriptorWithString(std::string(5000, 'x')), 0);
            list.insertDescriptor(D::descriptorWithInt32(4), 0);
            return std::optional<D>(list);
        });
    SRiTunesCommands bridge;
    EXPECT_EQ(bridge.numDevicesConnected("device"), 0u);
    EXPECT_EQ(bridge.getPlaylistsFromSource("iPod"), (std::vector<std::string>{"Shows", "", ""}));
}

TEST_F(SRiTunesCommandsTest, PlayingATrackOfAnApplicationThatWasNotReadyWaitsForItOnce) {
    std::vector<std::int32_t> played;
    AppleScriptRegistry::registerHandler(
        MediaLibrary::kScriptName, "playtrackwithid",
        [&](const D& args, Foundation::Dictionary* errors) -> std::optional<D> {
            if (!app.isRunning()) {
                app.launch(); // as telling the application starts it
                return AppleScriptFail(errors, procNotFound, "not running");
            }
            played.push_back(args.descriptorAtIndex(1)->int32Value());
            return D::nullDescriptor();
        });
    app.quit();
    SRiTunesCommands bridge;
    bridge.playTrackWithID(7);
    EXPECT_EQ(played, std::vector<std::int32_t>{7});
    bridge.playTrackWithID(0);
    bridge.playTrackWithID(0x80000000u);
    EXPECT_EQ(played, std::vector<std::int32_t>{7});
}

TEST_F(SRiTunesCommandsTest, CancelledWaitIsLogged) {
    app.setNotReadyForChecks(1000);
    SRiTunesCommands bridge;
    auto panel = std::make_shared<CountingPanel>();
    panel->cancels = true;
    bridge.setWaitingPanel(panel);
    EXPECT_FALSE(bridge.makeSureiTunesIsReady());
    EXPECT_EQ(panel->runs, 1);
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_EQ(services.errors[0].message, "Waiting for iTunes was cancelled.");
}

TEST_F(SRiTunesCommandsTest, CopyOnAddPostsHistoryAndRemovesTheRecording) {
    ASSERT_TRUE(MusicLibraryApp::writeCopyOnAdd(true));
    SRiTunesCommands bridge;
    const std::string source = "library", playlist = "Shows";
    EXPECT_TRUE(bridge.addFile(&recording, &source, &playlist));
    std::string copy = MediaLibrary::mediaFolder() + "/take.mp3";
    EXPECT_EQ(home.readText("Music/iTunes/iTunes Media/take.mp3"), "ID3 audio");
    EXPECT_FALSE(fs::exists(recording));
    ASSERT_EQ(historyEntries.size(), 1u);
    EXPECT_EQ(*historyEntries[0].find(SR_File_Path), Foundation::Value(copy));
    EXPECT_EQ(*historyEntries[0].find(SR_iTunes_Track_Name), Foundation::Value("take"));
    EXPECT_EQ(*historyEntries[0].find(SR_iTunes_Track_Size), Foundation::Value(9));
    EXPECT_TRUE(historyEntries[0].find(SR_iTunes_Track_Date_Added)->date().has_value());
}

TEST_F(SRiTunesCommandsTest, WithoutCopyOnAddTheRecordingStaysAndNothingIsPosted) {
    SRiTunesCommands bridge;
    const std::string source = "library";
    EXPECT_TRUE(bridge.addFile(&recording, &source, nullptr));
    EXPECT_TRUE(fs::exists(recording));
    EXPECT_TRUE(historyEntries.empty());
}

TEST_F(SRiTunesCommandsTest, RecordingIsKeptUnlessTheLibraryReallyHasAnotherCopy) {
    ASSERT_TRUE(MusicLibraryApp::writeCopyOnAdd(true));
    const std::string source = "library";
    for (const std::string& answered :
         {recording, home.file("Music/iTunes/iTunes Media/missing.mp3")}) {
        answerAddWith(answered);
        SRiTunesCommands bridge;
        EXPECT_TRUE(bridge.addFile(&recording, &source, nullptr));
        EXPECT_EQ(home.readText("Music/Sonarel/take.mp3"), "ID3 audio") << answered;
    }
}

TEST_F(SRiTunesCommandsTest, FailedAddToAPlayerRetriesTheLibraryWithoutPlaylist) {
    recordAdds("iPod");
    SRiTunesCommands bridge;
    const std::string source = "iPod", playlist = "Shows";
    EXPECT_TRUE(bridge.addFile(&recording, &source, &playlist));
    EXPECT_EQ(adds, (std::vector<std::pair<std::string, std::string>>{{"iPod", "Shows"},
                                                                      {"library", ""}}));
    EXPECT_TRUE(services.errors.empty());
}

TEST_F(SRiTunesCommandsTest, FailedAddToTheLibraryIsLoggedAndShown) {
    app.setAddFails(true);
    SRiTunesCommands bridge;
    const std::string source = "library";
    EXPECT_FALSE(bridge.addFile(&recording, &source, nullptr));
    EXPECT_EQ(services.errors, (std::vector<Logged>{{"Error adding file to playlist.",
                                                     "Unable to find: " + recording}}));
    EXPECT_EQ(services.shown, 1);
    EXPECT_FALSE(bridge.addFile(nullptr, &source, nullptr));
    EXPECT_FALSE(bridge.addFile(&recording, nullptr, nullptr));
}

TEST_F(SRiTunesCommandsTest, ScriptFailuresAnswerNeutralValues) {
    SRiTunesCommands bridge;
    auto panel = std::make_shared<CountingPanel>();
    panel->cancels = true;
    bridge.setWaitingPanel(panel);
    AppleScriptHost::setMode(AppleScriptHost::Mode::Failing);
    EXPECT_EQ(bridge.numDevicesConnected("device"), 0u);
    EXPECT_TRUE(bridge.getPlaylistsFromSource("library").empty());
    AppleScriptHost::setMode(AppleScriptHost::Mode::Ready);
}

TEST_F(SRiTunesCommandsTest, CopyOnAddFlagNeedsItsByte) {
    struct Case {
        std::size_t length;
        std::uint8_t flag;
        bool copyOnAdd;
    } cases[] = {{2489, 1, false}, {2490, 1, true}, {2490, 0, false}, {4096, 7, true}};
    for (const Case& c : cases) {
        writePreferenceData(c.length, c.flag);
        SRiTunesCommands bridge;
        EXPECT_EQ(bridge.copyOnAdd(), c.copyOnAdd) << c.length;
    }
    fs::remove(MediaLibrary::preferencesFilePath());
    SRiTunesCommands bridge;
    EXPECT_FALSE(bridge.copyOnAdd());
}

TEST_F(SRiTunesCommandsTest, LibraryPlaylistsFromTheFileSkipSmartOnesInOrder) {
    MediaLibrary::Library library;
    library.playlists = {{"Library", 1, false, true, {}},
                         {"Recent", 2, true, false, {}},
                         {"Shows", 3, false, false, {}},
                         {"Alpha", 4, false, false, {}}};
    fs::create_directories(MediaLibrary::libraryFolder());
    ASSERT_TRUE(MediaLibrary::writeLibrary(MediaLibrary::libraryFilePath(), library));
    app.quit();
    SRiTunesCommands bridge;
    EXPECT_EQ(bridge.getLibraryPlaylists(),
              (std::vector<std::string>{"Library", "Shows", "Alpha"}));
    app.launch();
    EXPECT_EQ(bridge.getLibraryPlaylists(),
              (std::vector<std::string>{"Library", "Recent", "Shows", "Alpha"}));
    home.writeText("Music/iTunes/iTunes Music Library.xml", "damaged");
    clock->advance(10);
    SRiTunesCommands fresh;
    EXPECT_TRUE(fresh.getLibraryPlaylistsXML().empty());
}

TEST_F(SRiTunesCommandsTest, IPodIsTheFirstVolumeWithTheControlFile) {
    SRiTunesCommands bridge;
    EXPECT_FALSE(bridge.ipodConnected().has_value());
    fs::create_directories(home.file("Volumes/Stick"));
    ASSERT_TRUE(MusicLibraryApp::makeIPod(home.file("Volumes/Pod")));
    home.writeText("mounts", "/dev/a / ext4 rw 0 0\n/dev/b " + home.file("Volumes/Stick") +
                                 " vfat rw 0 0\n/dev/c " + home.file("Volumes/Pod") +
                                 " vfat rw 0 0\n");
    Volume_SetMountTable(home.file("mounts"));
    EXPECT_EQ(bridge.ipodConnected(), "Pod");
    EXPECT_EQ(bridge.numDevicesConnected("iPod"), 1u);
}

} // namespace
