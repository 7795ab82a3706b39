#include "MediaLibrary/LibraryScript.h"

#include "AppleScript/CompiledScripts.h"
#include "AppleScript/ScriptServer.h"
#include "Carbon/HFSPaths.h"
#include "Foundation/RunLoop.h"
#include "MediaLibrary/LibraryScriptTarget.h"
#include "MediaLibrary/MusicLibraryApp.h"

#include "ScriptArguments.h"
#include "tests/platform/Foundation/TempHome.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using D = NSAppleEventDescriptor;
using namespace MediaLibrary;

// The recorder's script, with the application it tells reached over the user's script socket
// (in a private runtime folder).
class LibraryScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        savedRuntime = runtime ? std::optional<std::string>(runtime) : std::nullopt;
        fs::create_directories(home.file("run"));
        chmod(home.file("run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", home.file("run").c_str(), 1);
        app.setPlayer([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        installLibraryScript(); // replaces the application's in-process handlers
        script = NSAppleScript::compiledScriptNamed(kScriptName, nullptr);
        ASSERT_NE(script, nullptr);
        home.writeText("Music/rec/take.mp3", "ID3 audio");
        recording = home.file("Music/rec/take.mp3");
    }
    void TearDown() override {
        if (server) {
            server->stop();
        }
        if (savedRuntime) {
            setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    void serveInThisProcess() {
        app.launch();
        ScriptError error;
        server = ScriptServer::start(kApplicationName, target, &error);
        ASSERT_NE(server, nullptr) << error.message;
    }
    std::optional<D> call(const char* handler, const D& arguments,
                          Foundation::Dictionary* errors = nullptr) {
        return script->callHandler(handler, arguments, errors);
    }
    std::optional<D> add(const std::string& playlist, Foundation::Dictionary* errors = nullptr) {
        return call(
            "addfiletoplaylist",
            args({text(*HFSPath_FromPOSIX(recording, false)), text("library"), text(playlist)}),
            errors);
    }

    TempHome home;
    std::optional<std::string> savedRuntime;
    MusicLibraryApp app;
    LibraryScriptTarget target{app};
    std::unique_ptr<ScriptServer> server;
    std::unique_ptr<NSAppleScript> script;
    std::string recording;
    std::vector<std::string> opened;
};

// Its program is not installed: the launch fails, so the readiness question fails too rather
// than answering a "not yet" that nobody should wait on.
TEST_F(LibraryScriptTest, AnApplicationThatCannotStartIsNeverReadyAndTakesNoFile) {
    ScriptErrorInfo readiness;
    EXPECT_FALSE(call("checkready", args({D::descriptorWithInt32(6)}), readiness.get()));
    EXPECT_EQ(readiness.status(), procNotFound);
    const std::optional<std::string> message = readiness.message();
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "iTunes could not be started.");
    ScriptErrorInfo errors;
    EXPECT_FALSE(add("", errors.get()));
    EXPECT_EQ(errors.status(), procNotFound);
    EXPECT_FALSE(fs::exists(libraryFilePath()));
}

// The server hands each request to this process's main loop, which is the very loop that
// waits for the reply: an answer at all shows that the loop keeps running while it waits.
TEST_F(LibraryScriptTest, HandlersAreAnsweredOverTheSocketWhileTheMainLoopRuns) {
    serveInThisProcess();
    std::optional<D> ready = call("checkready", args({D::descriptorWithInt32(6)}));
    ASSERT_TRUE(ready.has_value());
    EXPECT_TRUE(ready->booleanValue());

    std::optional<D> added = add("Shows");
    ASSERT_TRUE(added.has_value());
    ASSERT_EQ(added->numberOfItems(), 5u);
    std::optional<Library> library = readLibrary(libraryFilePath());
    ASSERT_TRUE(library.has_value());
    ASSERT_NE(library->playlist("Shows"), nullptr);
    std::int32_t id = added->descriptorAtIndex(2)->int32Value();
    EXPECT_EQ(library->playlist("Shows")->trackIDs, std::vector<std::int64_t>{id});

    EXPECT_TRUE(call("playtrackwithid", args({D::descriptorWithInt32(id)})).has_value());
    EXPECT_EQ(opened, std::vector<std::string>{recording});
    ScriptErrorInfo errors;
    EXPECT_FALSE(call("playtrackwithid", args({D::descriptorWithInt32(id + 7)}), errors.get()));
    EXPECT_NE(errors.status(), 0);
}

#ifdef SONAREL_MUSIC_LIBRARY_PROGRAM
// The library program itself, started as Launch Services starts it, answers the script.
TEST_F(LibraryScriptTest, TheLibraryProgramServesTheScript) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(SONAREL_MUSIC_LIBRARY_PROGRAM, SONAREL_MUSIC_LIBRARY_PROGRAM,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    bool ready = false;
    for (int i = 0; i < 300 && !ready; ++i) {
        std::optional<D> answer = call("checkready", args({D::descriptorWithInt32(1)}));
        ready = answer && answer->booleanValue();
        if (!ready) {
            // Poll until the library answers ready (bounded).
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(ready);
    std::optional<D> added = add("Shows");
    EXPECT_TRUE(added.has_value());
    // A first start gives the library copy on add: the library holds its own copy.
    std::optional<Library> library = readLibrary(libraryFilePath());
    ASSERT_TRUE(library.has_value());
    ASSERT_EQ(library->tracks.size(), 1u);
    EXPECT_EQ(fs::path(library->tracks[0].location).parent_path(), fs::path(mediaFolder()));
    EXPECT_TRUE(fs::exists(library->tracks[0].location));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

} // namespace
