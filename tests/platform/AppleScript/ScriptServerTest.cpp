#include "AppleScript/ScriptServer.h"
#include "AppleScript/CompiledScripts.h"
#include "AppleScript/ScriptClient.h"
#include "AppleScript/ScriptSocketPath.h"
#include "AppleScript/ScriptWire.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "RecordAction/RecordActionScripts.h"
#include "tests/support/FakeSonarelPro.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using D = NSAppleEventDescriptor;
using Foundation::RunLoop;

OSStatus errorNumber(const Foundation::Dictionary& info) {
    const Foundation::Value* number = info.find(NSAppleScriptErrorNumber);
    return number && number->integer() ? OSStatus(*number->integer()) : 0;
}

// Runs work on another thread while this (the main) thread serves the main run loop, as the
// application's main thread does between its events.
void whileMainLoopRuns(const std::function<void()>& work,
                       Foundation::RunLoopMode mode = Foundation::RunLoopMode::Default) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        RunLoop::main().stop();
    });
    while (!done) {
        RunLoop::main().runMode(mode, Foundation::Date::now().addingTimeInterval(0.05));
    }
    worker.join();
}

// The result of a script run off the main thread: the result, or the error dictionary.
struct ScriptRun {
    std::optional<D> result;
    Foundation::Dictionary errors;
};

ScriptRun runScript(const std::string& source) {
    ScriptRun run;
    whileMainLoopRuns([&] {
        run.result = NSAppleScript::scriptWithSource(source)->executeAndReturnError(&run.errors);
    });
    return run;
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
}

// A private runtime folder for the scripts' sockets, and the application listening in it.
class ScriptServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "scripting-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        runtime_ = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        // Published sockets go to a caches folder of the test's own, never the user's.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        savedCache_ = cache ? std::optional<std::string>(cache) : std::nullopt;
        ::setenv("XDG_CACHE_HOME", (runtime_ + "/cache").c_str(), 1);
        app.devices = {{"USB Microphone", "usb-mic"}};
    }
    void TearDown() override {
        server.reset();
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        if (savedCache_) {
            ::setenv("XDG_CACHE_HOME", savedCache_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
        std::filesystem::remove_all(runtime_);
    }
    void startServer(ScriptServerLimits limits = {}) {
        ScriptError error;
        server = ScriptServer::start("Sonarel Pro", app, &error, limits);
        ASSERT_NE(server, nullptr) << error.message;
    }
    // A connection that never sends anything; -1 when it cannot connect.
    int connectSilently() const {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = addressOf(server->socketPath());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    std::string folder() const { return runtime_ + "/sonarel"; }
    // A socket file nobody listens on, as a process that ended leaves it.
    void leaveStaleSocket() const {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = addressOf(folder() + "/Sonarel Pro.sock");
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    // A connection that has sent the first bytes of a request and stalls; -1 when it cannot
    // connect.
    int connectAndStall() const {
        int fd = connectSilently();
        const std::uint8_t partOfLength = 0;
        if (fd >= 0 && ::send(fd, &partOfLength, 1, MSG_NOSIGNAL) != 1) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    std::string runtime_;
    std::optional<std::string> saved_;
    std::optional<std::string> savedCache_;
    fake::SonarelPro app;
    std::unique_ptr<ScriptServer> server;
};

TEST_F(ScriptServerTest, ActionScriptsReachTheApplicationOverItsSocket) {
    startServer();
    const std::string location = "/home/u/My \"Best\" Takes\\2006";
    ScriptRun start = runScript(RAStartScriptSource("usb-mic", "AACB", location).value());
    ASSERT_TRUE(start.result) << start.errors.find(NSAppleScriptErrorMessage)->string();
    ASSERT_EQ(app.started.size(), 1u);
    EXPECT_EQ(app.started[0], location);
    EXPECT_EQ(app.format, FourCharCodeOf("aacb"));
    EXPECT_EQ(app.currentSource, fake::source("USB Microphone", "usb-mic"));

    app.savedPath = "/home/u/take.m4a";
    ScriptRun saved = runScript("tell application \"Sonarel Pro\" to return saved path");
    ASSERT_TRUE(saved.result);
    EXPECT_EQ(saved.result->stringValue(), "/home/u/take.m4a");

    ScriptRun failing =
        runScript("tell application \"Sonarel Pro\" to get item 9 of available sources");
    EXPECT_FALSE(failing.result);
    EXPECT_EQ(errorNumber(failing.errors), errAENoSuchObject);
}

TEST_F(ScriptServerTest, RequestsAreServedUnderAModalPanel) {
    startServer();
    std::optional<D> result;
    Foundation::Dictionary errors;
    whileMainLoopRuns(
        [&] {
            result = NSAppleScript::scriptWithSource(
                         "tell application \"Sonarel Pro\" to start recording \"/tmp\"")
                         ->executeAndReturnError(&errors);
        },
        Foundation::RunLoopMode::ModalPanel);
    EXPECT_TRUE(result);
    EXPECT_EQ(app.started, std::vector<std::string>{"/tmp"});
}

TEST_F(ScriptServerTest, TheMainThreadTellsItsOwnApplicationDirectly) {
    startServer();
    Foundation::Dictionary errors;
    std::optional<D> result =
        NSAppleScript::scriptWithSource("tell application \"Sonarel Pro\" to stop recording")
            ->executeAndReturnError(&errors);
    ASSERT_TRUE(result);
    EXPECT_EQ(app.stops, 1);
}

TEST_F(ScriptServerTest, FolderIsPrivateAndSocketOwnerOnly) {
    ::mkdir(folder().c_str(), 0755); // left open by someone: closed again before use
    startServer();
    struct stat dir {
    }, sock{};
    ASSERT_EQ(::lstat(folder().c_str(), &dir), 0);
    ASSERT_EQ(::lstat(server->socketPath().c_str(), &sock), 0);
    EXPECT_EQ(dir.st_mode & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(sock.st_mode));
    EXPECT_EQ(sock.st_mode & 07777, 0600u);
    EXPECT_EQ(server->socketPath(), folder() + "/Sonarel Pro.sock");
}

TEST_F(ScriptServerTest, WithoutARuntimeFolderThePrivateFolderIsUnderTmpdir) {
    const char* oldTmp = std::getenv("TMPDIR");
    std::optional<std::string> savedTmp =
        oldTmp ? std::optional<std::string>(oldTmp) : std::nullopt;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", runtime_.c_str(), 1);
    startServer();
    std::string expected = runtime_ + "/sonarel-" + std::to_string(::geteuid());
    EXPECT_EQ(server->socketPath(), expected + "/Sonarel Pro.sock");
    struct stat dir {};
    ASSERT_EQ(::lstat(expected.c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 07777, 0700u);
    EXPECT_TRUE(runScript("tell application \"Sonarel Pro\" to get state").result);
    if (savedTmp) {
        ::setenv("TMPDIR", savedTmp->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST_F(ScriptServerTest, FolderThatIsALinkIsRefused) {
    std::string elsewhere = runtime_ + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), folder().c_str()), 0);
    ScriptError error;
    EXPECT_EQ(ScriptServer::start("Sonarel Pro", app, &error), nullptr);
    EXPECT_NE(error.message.find("not a folder of this user"), std::string::npos);
}

TEST_F(ScriptServerTest, OneServerPerApplicationAndStaleSocketsReplaced) {
    startServer();
    ScriptError error;
    EXPECT_EQ(ScriptServer::start("Sonarel Pro", app, &error), nullptr);
    EXPECT_NE(error.message.find("already answers"), std::string::npos);
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(folder() + "/Sonarel Pro.sock"));

    // A socket left by a process that ended does not keep the next one from starting.
    leaveStaleSocket();
    startServer();
    EXPECT_TRUE(runScript("tell application \"Sonarel Pro\" to get state").result);
}

// An application that is not running: no folder, a socket nobody answers, a stopped server.
class NotRunningTest : public ScriptServerTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(NotRunningTest, ScriptGetsApplicationNotRunning) {
    std::string how = GetParam();
    if (how == "StaleSocket") {
        ::mkdir(folder().c_str(), 0700);
        leaveStaleSocket();
    } else if (how == "ServerStopped") {
        startServer();
        server->stop();
    }
    ScriptRun run = runScript("tell application \"Sonarel Pro\" to start recording \"/tmp\"");
    EXPECT_FALSE(run.result);
    EXPECT_EQ(errorNumber(run.errors), procNotFound);
    EXPECT_TRUE(app.started.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NotRunningTest,
                         ::testing::Values("NoFolder", "StaleSocket", "ServerStopped"));

TEST_F(ScriptServerTest, MainThreadThatDoesNotAnswerTimesOutAndTheCommandIsDropped) {
    startServer();
    ScriptError error;
    // This thread is the main thread and is busy in the call: the server cannot hand the
    // request over within the time-out.
    std::unique_ptr<ScriptConnection> connection =
        ScriptConnection::open("Sonarel Pro", 0.001, &error);
    ASSERT_NE(connection, nullptr) << error.message;
    ScriptReply reply =
        connection->handleCommand(fake::kSuite, fake::kStart, D::descriptorWithString("/tmp"));
    EXPECT_EQ(reply.error, errAETimeout);
    RunLoop::main().runMode(Foundation::RunLoopMode::Default, Foundation::Date::distantPast());
    EXPECT_TRUE(app.started.empty()); // the abandoned request never runs later
}

TEST_F(ScriptServerTest, ACommandTheMainThreadStartedIsAnsweredEvenPastTheTimeOut) {
    startServer();
    // A command that runs past the client's time-out.
    app.onStop = [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); };
    ScriptReply reply;
    whileMainLoopRuns([&] {
        ScriptError error;
        std::unique_ptr<ScriptConnection> connection =
            ScriptConnection::open("Sonarel Pro", 0.2, &error);
        ASSERT_NE(connection, nullptr) << error.message;
        reply = connection->handleCommand(fake::kSuite, fake::kStop, std::nullopt);
    });
    EXPECT_EQ(app.stops, 1);
    EXPECT_TRUE(reply.ok()) << "the command ran, so it is answered: " << reply.error;
}

// A connection that stays silent past the idle limit is closed by the application.
TEST_F(ScriptServerTest, ASilentConnectionIsClosedAtTheIdleLimit) {
    startServer({16, 200});
    int fd = connectSilently();
    ASSERT_GE(fd, 0);
    char byte;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0); // blocks until the application closes its end
    ::close(fd);
}

TEST_F(ScriptServerTest, AKeptConnectionTheApplicationClosedIsOpenedAgain) {
    startServer({16, 100});
    whileMainLoopRuns([&] {
        ScriptError error;
        std::unique_ptr<ScriptConnection> connection =
            ScriptConnection::open("Sonarel Pro", 5, &error);
        ASSERT_NE(connection, nullptr) << error.message;
        // The application closes the silent connection at its idle limit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!connection->closedByPeer() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // poll (bounded)
        ASSERT_TRUE(connection->closedByPeer()) << "the silent connection was never closed";
        EXPECT_TRUE(connection->handleCommand(fake::kSuite, fake::kStop, std::nullopt).ok());
    });
    EXPECT_EQ(app.stops, 1);
}

// With every place taken the application still runs: a script is told it is busy, and never
// takes it for an application that is not running (which would start a second one).
TEST_F(ScriptServerTest, AFullServerAnswersBusyNotNotRunning) {
    startServer({1, 30000, 30000});
    int holder = connectSilently();
    ASSERT_GE(holder, 0);
    // The holder's place is taken once the application has accepted it.
    ScriptError error;
    std::unique_ptr<ScriptConnection> connection;
    for (int attempt = 0; attempt < 100; ++attempt) {
        connection = ScriptConnection::open("Sonarel Pro", 5, &error);
        if (!connection) {
            break;
        }
        connection.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // poll (bounded)
    }
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(error.number, errScriptServerBusy) << error.message;
    ::close(holder);
}

// Connections that hold every place do not lock scripts out, whether they stay silent between
// requests or stall in the middle of one: a new client takes the place of the one that has
// waited longest, and the others stay open.
class WaitingConnections : public ScriptServerTest, public ::testing::WithParamInterface<bool> {
protected:
    // A connection that waits silently, or has sent the first byte of a request and stalls.
    int connectAndWait() const { return GetParam() ? connectAndStall() : connectSilently(); }
};

TEST_P(WaitingConnections, ANewClientTakesThePlaceOfTheOneThatWaitedLongest) {
    startServer({2, 30000, 50, 50});
    int oldest = connectAndWait();
    ASSERT_GE(oldest, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the oldest has waited longer
    int younger = connectAndWait();
    ASSERT_GE(younger, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // both waited long enough
    whileMainLoopRuns([&] {
        ScriptError error;
        std::unique_ptr<ScriptConnection> connection =
            ScriptConnection::open("Sonarel Pro", 5, &error);
        ASSERT_NE(connection, nullptr) << error.message;
        EXPECT_TRUE(connection->handleCommand(fake::kSuite, fake::kStop, std::nullopt).ok());
    });
    EXPECT_EQ(app.stops, 1);
    char byte;
    EXPECT_EQ(::recv(oldest, &byte, 1, 0), 0);              // closed by the application
    EXPECT_EQ(::recv(younger, &byte, 1, MSG_DONTWAIT), -1); // still open, nothing to read
    EXPECT_EQ(errno, EAGAIN);
    ::close(oldest);
    ::close(younger);
}

INSTANTIATE_TEST_SUITE_P(Ways, WaitingConnections, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Stalled" : "Silent"; });

// A client whose runtime and temporary folders are not the application's finds the socket the
// server published for the user's home, while the server runs and only then.
TEST_F(ScriptServerTest, AClientOfAnotherEnvironmentFindsThePublishedSocket) {
    startServer();
    std::string problem;
    ASSERT_TRUE(server->publish(&problem)) << problem;
    EXPECT_EQ(PublishedScriptSocketPath("Sonarel Pro"), server->socketPath());
    struct stat lock {};
    ASSERT_EQ(::stat(ScriptSocketLockPath("Sonarel Pro").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 077, 0u);

    // A second server of the application cannot take the published place.
    const std::string other = runtime_ + "/other";
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    ScriptError error;
    fake::SonarelPro second;
    auto rival = ScriptServer::start("Sonarel Pro", second, &error);
    ASSERT_NE(rival, nullptr) << error.message;
    EXPECT_FALSE(rival->publish(&problem));
    rival.reset();

    // The client in the other runtime folder, and without one in another temporary folder.
    const char* tmp = std::getenv("TMPDIR");
    const std::optional<std::string> savedTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    for (bool runtimeFolder : {true, false}) {
        if (!runtimeFolder) {
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("TMPDIR", other.c_str(), 1);
        }
        whileMainLoopRuns([&] {
            std::unique_ptr<ScriptConnection> connection =
                ScriptConnection::open("Sonarel Pro", 5, &error);
            ASSERT_NE(connection, nullptr) << error.message;
            EXPECT_TRUE(connection->handleCommand(fake::kSuite, fake::kStop, std::nullopt).ok());
        });
    }
    EXPECT_EQ(app.stops, 2);

    server.reset();
    EXPECT_EQ(PublishedScriptSocketPath("Sonarel Pro"), std::nullopt);
    EXPECT_EQ(ScriptConnection::open("Sonarel Pro", 5, &error), nullptr);
    EXPECT_EQ(error.number, procNotFound);
    if (savedTmp) {
        ::setenv("TMPDIR", savedTmp->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

// Another user's process: the modes keep it from the socket, and even with the modes opened
// up its connection is closed unanswered.
class OtherUserTest : public ScriptServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OtherUserTest, ConnectionIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another user";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    bool modesOpened = GetParam();
    startServer();
    if (modesOpened) {
        ::chmod(runtime_.c_str(), 0755);
        ::chmod(folder().c_str(), 0755);
        ::chmod(server->socketPath().c_str(), 0777);
    }
    ScriptRequest request;
    request.kind = ScriptRequest::Kind::Vocabulary;
    ScriptBytes body = ScriptEncodeRequest(request);
    std::uint8_t message[64] = {0, 0, 0, std::uint8_t(body.size())};
    std::copy(body.begin(), body.end(), message + 4);
    sockaddr_un address = addressOf(server->socketPath());

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) { // only system calls from here on: the parent has threads
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            ::_exit(3);
        }
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(10); // refused by the modes
        }
        if (::send(fd, message, 4 + body.size(), MSG_NOSIGNAL) < 0) {
            ::_exit(11);
        }
        char byte;
        ::_exit(::recv(fd, &byte, 1, 0) > 0 ? 1 : 11); // 11: closed unanswered
    }
    int status = 0;
    whileMainLoopRuns([&] { ::waitpid(child, &status, 0); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), modesOpened ? 11 : 10);
    ::chmod(folder().c_str(), 0700); // our own client trusts only a private folder
    EXPECT_TRUE(
        runScript("tell application \"Sonarel Pro\" to get state").result); // still serves us
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherUserTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "ModesOpened" : "PrivateModes");
                         });

// The script command line against the running application.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* out;
    const char* err;
    int status;
};

class CommandLineTest : public ScriptServerTest,
                        public ::testing::WithParamInterface<CommandLineCase> {};

[[maybe_unused]] std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        out.append(buffer, std::size_t(n));
    }
    return out;
}

TEST_P(CommandLineTest, PrintsResultOrError) {
#ifndef SONAREL_OSASCRIPT
    GTEST_SKIP() << "the script command line is not built";
#else
    const CommandLineCase& c = GetParam();
    startServer();
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> args = {SONAREL_OSASCRIPT};
    for (const std::string& a : c.arguments) {
        if (a == "@file") { // a script file holding the recording action's start script
            std::string path = runtime_ + "/start.applescript";
            std::FILE* f = std::fopen(path.c_str(), "w");
            std::fputs(RAStartScriptSource("usb-mic", "MOV", "/tmp/a \"b\"").value().c_str(), f);
            std::fputs("tell application \"Sonarel Pro\" to return unique id of current source\n",
                       f);
            std::fclose(f);
            args.push_back(path);
        } else {
            args.push_back(a);
        }
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t child;
    ASSERT_EQ(::posix_spawn(&child, SONAREL_OSASCRIPT, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    int status = 0;
    std::string printed, complained;
    whileMainLoopRuns([&] {
        printed = readAll(out[0]);
        complained = readAll(err[0]);
        ::waitpid(child, &status, 0);
    });
    ::close(out[0]);
    ::close(err[0]);
    EXPECT_EQ(printed, c.out);
    EXPECT_NE(complained.find(c.err), std::string::npos) << complained;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Sources",
                        {"-e", "tell application \"Sonarel Pro\" to get available sources"},
                        "{name:Mac Audio Output, unique id:Mac Audio Output}, {name:USB "
                        "Microphone, unique id:usb-mic}\n",
                        "",
                        0},
        CommandLineCase{"LinesJoined",
                        {"-e", "tell application \"Sonarel Pro\"", "-e",
                         "set current format to MP3", "-e", "get current format", "-e", "end tell"},
                        "MP3\n",
                        "",
                        0},
        CommandLineCase{"NoResultPrintsNothing",
                        {"-e", "tell application \"Sonarel Pro\" to stop recording"},
                        "",
                        "",
                        0},
        CommandLineCase{"ExecutionError",
                        {"-e", "tell application \"Sonarel Pro\" to get item 5 of available "
                               "sources"},
                        "",
                        "execution error: Can't get item 5 of {{name:\"Mac Audio Output\"",
                        1},
        CommandLineCase{"SyntaxError",
                        {"-e", "set x to", "-e", "return x"},
                        "",
                        "syntax error: Expected an expression but found end of line (line 1). "
                        "(-2740)",
                        1},
        CommandLineCase{"NotRunning",
                        {"-e", "tell application \"Nothing Here\" to get state"},
                        "",
                        "execution error: Application \"Nothing Here\" isn't running. (-600)",
                        1},
        CommandLineCase{"ScriptFile", {"@file"}, "usb-mic\n", "", 0},
        CommandLineCase{"MissingFile", {"/nonexistent/script"}, "", "No such file", 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
