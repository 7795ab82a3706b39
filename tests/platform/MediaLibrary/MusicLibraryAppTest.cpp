#include "MediaLibrary/MusicLibraryApp.h"

#include "AppleScript/CompiledScripts.h"
#include "Carbon/HFSPaths.h"
#include "Carbon/LaunchServices.h"
#include "Carbon/Volumes.h"
#include "Foundation/PropertyList.h"

#include "ScriptArguments.h"
#include "tests/platform/Foundation/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using D = NSAppleEventDescriptor;
using namespace MediaLibrary;

Foundation::Bytes bytesOf(const std::string& s) {
    return Foundation::Bytes(s.begin(), s.end());
}

TEST(LibraryFileTest, WrittenLibraryReadsBackWithSmartPlaylistsMarked) {
    TempHome home;
    Library library;
    library.musicFolder = home.file("Music/iTunes/iTunes Media");
    library.tracks.push_back({1000, "take", home.file("a b.mp3"), 42, Foundation::Date(100)});
    library.playlists.push_back({"Library", 1, false, true, {1000}});
    library.playlists.push_back({"Recent", 2, true, false, {}});
    library.playlists.push_back({"Shows", 3, false, false, {1000}});
    ASSERT_TRUE(writeLibrary(home.file("lib.xml"), library));
    EXPECT_NE(home.readText("lib.xml").find("<?xml"), std::string::npos);
    std::optional<Library> back = readLibrary(home.file("lib.xml"));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->tracks.size(), 1u);
    EXPECT_EQ(back->tracks[0].location, home.file("a b.mp3"));
    EXPECT_EQ(back->tracks[0].size, 42);
    ASSERT_EQ(back->playlists.size(), 3u);
    EXPECT_TRUE(back->playlists[0].master);
    EXPECT_TRUE(back->playlists[1].smart);
    EXPECT_EQ(back->playlists[2].trackIDs, std::vector<std::int64_t>{1000});
    EXPECT_EQ(back->nextTrackID(), 1001);
}

TEST(LibraryFileTest, DamagedOrOddlyTypedInputIsRefusedOrSkipped) {
    struct Case {
        const char* name;
        std::string bytes;
        bool parses;
        std::size_t playlists;
    } cases[] = {
        {"NotAPlist", "garbage", false, 0},
        {"ArrayRoot", "<plist><array/></plist>", false, 0},
        {"NameNotText",
         "<plist><dict><key>Playlists</key><array><dict><key>Name</key><integer>3</integer>"
         "</dict><dict><key>Name</key><string>ok</string></dict></array></dict></plist>",
         true, 1},
        {"PlaylistsNotArray", "<plist><dict><key>Playlists</key><string>x</string></dict></plist>",
         true, 0},
        {"HugeName",
         "<plist><dict><key>Playlists</key><array><dict><key>Name</key><string>" +
             std::string(5000, 'n') + "</string></dict></array></dict></plist>",
         true, 0},
    };
    for (const Case& c : cases) {
        std::optional<Library> library = parseLibrary(bytesOf(c.bytes));
        EXPECT_EQ(library.has_value(), c.parses) << c.name;
        if (library) {
            EXPECT_EQ(library->playlists.size(), c.playlists) << c.name;
        }
    }
}

class MusicLibraryAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.setPlayer([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        app.launch();
        script = NSAppleScript::compiledScriptNamed(kScriptName, nullptr);
        ASSERT_NE(script, nullptr);
        home.writeText("Music/rec/take.mp3", "ID3 audio");
        recording = home.file("Music/rec/take.mp3");
    }
    void TearDown() override { Volume_SetMountTable(""); }

    std::optional<D> call(const char* handler, const D& arguments,
                          Foundation::Dictionary* errors = nullptr) {
        return script->callHandler(handler, arguments, errors);
    }
    std::optional<D> add(const std::string& path, const std::string& source,
                         const std::string& playlist, Foundation::Dictionary* errors = nullptr) {
        return call("addfiletoplaylist",
                    args({text(*HFSPath_FromPOSIX(path, false)), text(source), text(playlist)}),
                    errors);
    }
    std::string volume(const std::string& name) {
        fs::create_directories(home.file("Volumes/" + name));
        return home.file("Volumes/" + name);
    }
    void mount(const std::vector<std::string>& points) {
        std::string table = "/dev/root / ext4 rw 0 0\n";
        for (std::string point : points) {
            for (std::size_t at; (at = point.find(' ')) != std::string::npos;) {
                point.replace(at, 1, "\\040"); // as the mount table escapes blanks
            }
            table += "/dev/sdz " + point + " vfat rw 0 0\n";
        }
        home.writeText("mounts", table);
        Volume_SetMountTable(home.file("mounts"));
    }

    TempHome home;
    MusicLibraryApp app;
    std::unique_ptr<NSAppleScript> script;
    std::string recording;
    std::vector<std::string> opened; // what the player was asked to play
};

TEST_F(MusicLibraryAppTest, QuitApplicationAnswersNotRunningAndIsNotListed) {
    app.quit();
    ScriptErrorInfo errors;
    EXPECT_FALSE(call("checkready", args({D::descriptorWithInt32(6)}), errors.get()));
    EXPECT_EQ(errors.status(), procNotFound);
    for (const auto& running : LaunchServices::runningApplications()) {
        EXPECT_NE(running.name, kApplicationName);
    }
}

TEST_F(MusicLibraryAppTest, ReadyCheckCanBeHeldBack) {
    app.setNotReadyForChecks(2);
    std::vector<bool> answers;
    for (int i = 0; i < 3; ++i) {
        answers.push_back(call("checkready", args({D::descriptorWithInt32(1)}))->booleanValue());
    }
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
}

TEST_F(MusicLibraryAppTest, AddToLibraryRecordsTheTrackInItsPlaylist) {
    std::optional<D> result = add(recording, "library", "Radio Shows");
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->numberOfItems(), 5u);
    EXPECT_EQ(HFSPath_ToPOSIX(*result->descriptorAtIndex(1)->stringValue(), false), recording);
    EXPECT_EQ(result->descriptorAtIndex(3)->stringValue(), "take");
    EXPECT_EQ(result->descriptorAtIndex(5)->int32Value(), 9);
    std::optional<Library> library = readLibrary(libraryFilePath());
    ASSERT_TRUE(library.has_value());
    ASSERT_NE(library->playlist("Radio Shows"), nullptr);
    EXPECT_EQ(library->playlist("Radio Shows")->trackIDs,
              std::vector<std::int64_t>{result->descriptorAtIndex(2)->int32Value()});
    std::optional<D> names = call("getplaylistsstrings", args({text("library")}));
    ASSERT_EQ(names->numberOfItems(), 2u);
    EXPECT_EQ(names->descriptorAtIndex(2)->stringValue(), "Radio Shows");
}

TEST_F(MusicLibraryAppTest, CopyOnAddPutsACopyInTheMediaFolder) {
    ASSERT_TRUE(MusicLibraryApp::writeCopyOnAdd(true));
    home.writeText("Music/iTunes/iTunes Media/take.mp3", "older");
    std::optional<D> result = add(recording, "library", "");
    ASSERT_TRUE(result.has_value());
    std::string copy = *HFSPath_ToPOSIX(*result->descriptorAtIndex(1)->stringValue(), false);
    EXPECT_EQ(copy, mediaFolder() + "/take 1.mp3");
    EXPECT_EQ(home.readText("Music/iTunes/iTunes Media/take 1.mp3"), "ID3 audio");
    EXPECT_EQ(home.readText("Music/iTunes/iTunes Media/take.mp3"), "older");
    EXPECT_TRUE(fs::exists(recording)); // the application never removes the original
}

TEST_F(MusicLibraryAppTest, IPodsAndPlayersAreCountedAndReceiveCopies) {
    std::string ipod = volume("My iPod");
    std::string player = volume("Player");
    ASSERT_TRUE(MusicLibraryApp::makeIPod(ipod));
    mount({ipod, player});
    app.addPlayer(player);
    EXPECT_EQ(call("numberofdevicesconnected", args({text("iPod")}))->int32Value(), 1);
    EXPECT_EQ(call("numberofdevicesconnected", args({text("device")}))->int32Value(), 1);
    std::optional<D> onIPod = add(recording, "iPod", "");
    ASSERT_TRUE(onIPod.has_value());
    EXPECT_EQ(HFSPath_ToPOSIX(*onIPod->descriptorAtIndex(1)->stringValue(), false),
              ipod + "/iPod_Control/Music/take.mp3");
    std::optional<D> onPlayer = add(recording, "device", "");
    ASSERT_TRUE(onPlayer.has_value());
    EXPECT_TRUE(fs::exists(player + "/take.mp3"));
}

TEST_F(MusicLibraryAppTest, FailingAddsAnswerErrors) {
    struct Case {
        const char* name;
        std::string path;
        std::string source;
        std::string playlist;
        bool addFails;
    } cases[] = {
        {"MissingFile", home.file("Music/rec/none.mp3"), "library", "", false},
        {"NoIPod", recording, "iPod", "", false},
        {"NoPlayer", recording, "device", "", false},
        {"ScriptError", recording, "library", "", true},
    };
    for (const Case& c : cases) {
        app.setAddFails(c.addFails);
        ScriptErrorInfo errors;
        EXPECT_FALSE(add(c.path, c.source, c.playlist, errors.get())) << c.name;
        EXPECT_NE(errors.status(), 0) << c.name;
    }
    EXPECT_FALSE(fs::exists(libraryFilePath()));
}

TEST_F(MusicLibraryAppTest, SmartPlaylistRefusesTracksAndPlayNeedsAKnownTrack) {
    Library library;
    library.playlists.push_back({"Recent", 7, true, false, {}});
    fs::create_directories(libraryFolder());
    ASSERT_TRUE(writeLibrary(libraryFilePath(), library));
    EXPECT_FALSE(add(recording, "library", "Recent"));
    std::optional<D> added = add(recording, "library", "");
    ASSERT_TRUE(added.has_value());
    std::int32_t id = added->descriptorAtIndex(2)->int32Value();
    EXPECT_TRUE(call("playtrackwithid", args({D::descriptorWithInt32(id)})).has_value());
    EXPECT_FALSE(call("playtrackwithid", args({D::descriptorWithInt32(id + 99)})).has_value());
    EXPECT_EQ(app.playedTrackIDs(), std::vector<std::int64_t>{id});
    EXPECT_EQ(opened, std::vector<std::string>{recording});
}

TEST_F(MusicLibraryAppTest, AFailedPlayIsAnError) {
    std::optional<D> added = add(recording, "library", "");
    ASSERT_TRUE(added.has_value());
    app.setPlayer([](const std::string&) { return false; });
    ScriptErrorInfo errors;
    EXPECT_FALSE(call("playtrackwithid", args({*added->descriptorAtIndex(2)}), errors.get()));
    EXPECT_NE(errors.status(), 0);
}

TEST_F(MusicLibraryAppTest, VolumesWithAMusicFolderArePlayers) {
    struct Case {
        const char* name;
        const char* folder; // made at the volume's top; none: nothing
        bool iPod;
        int players;
    } cases[] = {
        {"UpperCaseMusic", "MUSIC", false, 1},
        {"MixedCaseMusic", "Music", false, 1},
        {"NoMusicFolder", nullptr, false, 0},
        {"AnIPodIsNoPlayer", "MUSIC", true, 0},
    };
    for (const Case& c : cases) {
        std::string stick = volume(std::string("Stick ") + c.name);
        if (c.folder) {
            fs::create_directories(stick + "/" + c.folder);
        }
        if (c.iPod) {
            ASSERT_TRUE(MusicLibraryApp::makeIPod(stick));
        }
        mount({stick});
        EXPECT_EQ(call("numberofdevicesconnected", args({text("device")}))->int32Value(), c.players)
            << c.name;
        if (c.players > 0) {
            std::optional<D> copy = add(recording, "device", "");
            ASSERT_TRUE(copy.has_value()) << c.name;
            EXPECT_EQ(home.readText("Volumes/Stick " + std::string(c.name) + "/" + c.folder +
                                    "/take.mp3"),
                      "ID3 audio")
                << c.name;
        }
    }
}

} // namespace
