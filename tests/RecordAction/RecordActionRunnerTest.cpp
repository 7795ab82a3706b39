// The recording action through the workflow runner's binary, as a user runs it from the
// command line, against a stand-in of the running application served by this process:
// what the runner prints, its exit status and the action's console lines.

#include "ServeMainLoop.h"
#include "tests/support/FakeSonarelPro.h"

#include "AppleScript/ScriptServer.h"
#include "Foundation/RunLoop.h"
#include "RecordAction/RecordActionScripts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RecordActionRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fake::makeScriptFolder();
        ASSERT_FALSE(folder_.empty());
        ::setenv("SONAREL_AUDIO_BACKEND", "fake", 1);
        // The fake application stands in for the real one: a script must never start the real
        // program that lies beside the runner.
        ::setenv("SONAREL_APP", "/nonexistent", 1);
        recording_ = (folder_ / "Sonarel Pro Recording.mp3").string();
        // The application saves a new file into the folder when it is stopped.
        app_.onStop = [this] {
            std::ofstream(recording_) << "audio";
            app_.savedPath = recording_;
        };
    }

    void TearDown() override {
        server_.reset();
        std::filesystem::remove_all(folder_);
    }

    void serve() {
        ScriptError error;
        server_ = ScriptServer::start(kRAApplicationName, app_, &error);
        ASSERT_TRUE(server_) << error.message;
    }

    // Runs the runner with the action and these parameters while the main run loop serves
    // the application's requests.
    Outcome runAction(const std::vector<std::string>& parameters) {
        std::vector<std::string> arguments = {SONAREL_AUTOMATOR_RUNNER, "run",
                                              RECORD_ACTION_PLUGIN};
        for (const std::string& parameter : parameters) {
            arguments.push_back("-p");
            arguments.push_back(parameter);
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const std::string out = (folder_ / "out").string(), err = (folder_ / "err").string();
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = -1;
        Outcome outcome;
        const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start the runner";
            return outcome;
        }
        int status = 0;
        serveMainLoopWhile([&] { ::waitpid(pid, &status, 0); });
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = readFile(out);
        outcome.err = readFile(err);
        return outcome;
    }

    std::filesystem::path folder_;
    fake::SonarelPro app_;
    std::unique_ptr<ScriptServer> server_;
    std::string recording_;
};

TEST_F(RecordActionRunnerTest, PrintsTheSavedPathAndExitsZero) {
    serve();
    app_.devices = {{"Silent Input", "sonarel.fake.input"}};
    Outcome outcome = runAction({"RecordSource=Default Input Device", "RecordFormat=MP3",
                                 "SavePath=" + folder_.string(), "RecordDuration=0"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, recording_ + "\n");
    // The fake hardware's default input device is what the application was asked to record.
    EXPECT_EQ(app_.log, (std::vector<std::string>{"get state", "get available sources",
                                                  "set current source sonarel.fake.input",
                                                  "set current format mp3 ",
                                                  "start recording " + folder_.string(),
                                                  "stop recording", "get saved path"}));
    for (const char* line : {"] stopDate: ", "] waiting for stop\n", "] stopRecording:\n",
                             "] stopScriptSource: tell application \"Sonarel Pro\"\n"}) {
        EXPECT_NE(outcome.err.find(line), std::string::npos) << line << "\n" << outcome.err;
    }
    EXPECT_NE(outcome.err.find("] savedPath: " + recording_ + "\n"), std::string::npos)
        << outcome.err;
}

struct FailureCase {
    const char* name;
    bool running;
    FourCharCode state;
    const char* format;
    const char* message;
};

class RecordActionRunnerFailureTest : public RecordActionRunnerTest,
                                      public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RecordActionRunnerFailureTest, PrintsTheErrorAndExitsOne) {
    if (GetParam().running) {
        serve();
    }
    app_.state = GetParam().state;
    Outcome outcome =
        runAction({std::string("RecordFormat=") + GetParam().format, "RecordDuration=0"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
    for (const std::string& request : app_.log) {
        EXPECT_EQ(request.find("recording"), std::string::npos) << request;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RecordActionRunnerFailureTest,
    ::testing::Values(
        FailureCase{"NotRunning", false, FourCharCodeOf("kidl"), "AIFF",
                    "Application \"Sonarel Pro\" isn't running. (-600)\n"},
        FailureCase{"Busy", true, FourCharCodeOf("krec"), "AIFF",
                    "Sonarel Pro is busy with another recording; nothing was recorded."},
        FailureCase{"BadFormat", true, FourCharCodeOf("kidl"), "WAV",
                    "The recording format \"WAV\" is not one of AAC, AACB, AIFF, MP3 or MOV."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
