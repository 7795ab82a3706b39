#include "Carbon/LaunchServices.h"

#include "TestDesktop.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const auto* const gDesktop = ::testing::AddGlobalTestEnvironment(new TestDesktop);

// The launched programs write their arguments; this waits for the expected line to appear.
bool launchedLogHas(const std::string& line) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(TestDesktop::launchedLog());
        std::string got;
        while (std::getline(in, got)) {
            if (got == line) {
                return true;
            }
        }
        // Poll the child's output (bounded).
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(TestDesktop::launchedLog());
    std::stringstream text;
    text << in.rdbuf();
    ADD_FAILURE() << "launched: " << text.str();
    return false;
}

struct LookupCase {
    const char* name;
    const char* bundleIdentifier;
    const char* desktopId; // nullptr: none
};

class BundleIdentifierTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(BundleIdentifierTest, MapsOntoTheDesktopsApplications) {
    std::optional<std::string> path =
        LaunchServices::applicationForBundleIdentifier(GetParam().bundleIdentifier);
    if (GetParam().desktopId) {
        EXPECT_EQ(path, TestDesktop::app(GetParam().desktopId));
    } else {
        EXPECT_FALSE(path.has_value()) << *path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BundleIdentifierTest,
    ::testing::Values(LookupCase{"Finder", "com.apple.finder", "sonarel-files"},
                      LookupCase{"FinderAnyCase", "COM.Apple.Finder", "sonarel-files"},
                      LookupCase{"Player", "com.apple.QuickTime Player", "sonarel-player"},
                      LookupCase{"PlayerOldName", "com.apple.quicktimeplayer", "sonarel-player"},
                      LookupCase{"ByDesktopId", "org.example.Tool", "org.example.Tool"},
                      LookupCase{"Unknown", "com.nobody.app", nullptr},
                      LookupCase{"PathLike", "../sonarel-player", nullptr},
                      LookupCase{"Empty", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchServicesTest, CreatorsAndIdentifiersOfApplications) {
    EXPECT_EQ(LaunchServices::applicationForCreator(FourCharCodeOf("TVOD")),
              TestDesktop::app("sonarel-player"));
    EXPECT_FALSE(LaunchServices::applicationForCreator(FourCharCodeOf("XXXX")).has_value());
    EXPECT_EQ(LaunchServices::bundleIdentifierOfApplication(TestDesktop::app("sonarel-player")),
              "com.apple.QuickTime Player");
    EXPECT_EQ(LaunchServices::bundleIdentifierOfApplication(TestDesktop::app("sonarel-files")),
              "com.apple.finder");
    EXPECT_EQ(LaunchServices::bundleIdentifierOfApplication(TestDesktop::app("org.example.Tool")),
              "org.example.Tool");
    EXPECT_FALSE(
        LaunchServices::bundleIdentifierOfApplication(TestDesktop::root + "/none.desktop"));
    EXPECT_EQ(LaunchServices::signatureOfApplication(TestDesktop::app("sonarel-player")),
              FourCharCodeOf("TVOD"));
    EXPECT_EQ(LaunchServices::signatureOfApplication(TestDesktop::app("org.example.Tool")), 0u);
}

TEST(LaunchServicesTest, DefaultApplicationByContentTypeOrScheme) {
    std::string aiff = TestDesktop::root + "/take.aiff";
    std::ofstream(aiff) << "FORM";
    EXPECT_EQ(LaunchServices::defaultApplicationForURL(LaunchServices::fileURLFromPath(aiff)),
              TestDesktop::app("sonarel-player"));
    EXPECT_EQ(LaunchServices::defaultApplicationForURL(
                  LaunchServices::fileURLFromPath(TestDesktop::root)),
              TestDesktop::app("sonarel-files"));
    EXPECT_EQ(LaunchServices::defaultApplicationForURL("http://example.org/"),
              TestDesktop::app("sonarel-browser"));
    EXPECT_FALSE(LaunchServices::defaultApplicationForURL("nosuchscheme:x").has_value());
    EXPECT_FALSE(LaunchServices::defaultApplicationForURL("not a url").has_value());
    EXPECT_FALSE(LaunchServices::defaultApplicationForURL(
        LaunchServices::fileURLFromPath(TestDesktop::root + "/missing.aiff")));
}

TEST(LaunchServicesTest, FileURLsRoundTripWithEscapes) {
    std::string path = "/tmp/a b#c.aiff";
    std::string url = LaunchServices::fileURLFromPath(path);
    EXPECT_EQ(url, "file:///tmp/a%20b%23c.aiff");
    EXPECT_EQ(LaunchServices::pathFromFileURL(url), path);
    EXPECT_TRUE(LaunchServices::isParsableURL("http://x"));
    EXPECT_FALSE(LaunchServices::isParsableURL("relative/path"));
}

TEST(LaunchServicesTest, OpensWithTheNamedApplicationOrTheSchemesHandler) {
    std::string file = TestDesktop::root + "/open me.aiff";
    std::ofstream(file) << "FORM";
    std::string url = LaunchServices::fileURLFromPath(file);
    EXPECT_EQ(LaunchServices::openURLs({url}, TestDesktop::app("sonarel-player")),
              TestDesktop::app("sonarel-player"));
    EXPECT_TRUE(launchedLogHas("player " + file)); // local files arrive as paths
    EXPECT_EQ(LaunchServices::openURLs({"http://example.org/page"}, ""),
              TestDesktop::app("sonarel-browser"));
    EXPECT_TRUE(launchedLogHas("browser http://example.org/page"));
    EXPECT_FALSE(LaunchServices::openURLs({url}, TestDesktop::root + "/none.desktop"));
    EXPECT_FALSE(LaunchServices::openURLs({}, TestDesktop::app("sonarel-player")));
}

TEST(LaunchServicesTest, RunningApplicationIsListedAndQuitBySignal) {
    pid_t child = TestDesktop::startTestApp();
    ASSERT_GT(child, 0);
    // The child has exec'd once /proc shows its program.
    bool listed = false;
    for (int i = 0; i < 1000 && !listed; ++i) {
        for (const auto& app : LaunchServices::runningApplications()) {
            listed = listed || (app.processIdentifier == child && app.name == "Example Tool" &&
                                app.applicationPath == TestDesktop::app("org.example.Tool"));
        }
        if (!listed) {
            // Poll the running applications (bounded).
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(LaunchServices::requestQuit(child), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// A copy of an application's program started from a folder other than this installation's,
// with this home, runs that application: a launcher that took it for absent would start a
// second copy to race it for the home's one instance.
TEST(LaunchServicesTest, ACopyOfTheProgramElsewhereRunsTheApplication) {
    ASSERT_FALSE(LaunchServices::applicationProgram("Test App"));
    EXPECT_FALSE(LaunchServices::isApplicationProgramRunning("Test App"));
    pid_t child = TestDesktop::startTestApp();
    ASSERT_GT(child, 0);
    bool running = false;
    for (int i = 0; i < 1000 && !running; ++i) {
        running = LaunchServices::isApplicationProgramRunning("Test App");
        if (!running) {
            // Poll until the child has exec'd its program (bounded).
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(running);
    EXPECT_FALSE(LaunchServices::isApplicationProgramRunning("Other App"));
    EXPECT_FALSE(LaunchServices::isApplicationProgramRunning("../bin/sonarel-test-app"));
    // Started for another home, it is not this desktop's application.
    const std::string home = std::getenv("HOME");
    setenv("HOME", (home + "/elsewhere").c_str(), 1);
    EXPECT_FALSE(LaunchServices::isApplicationProgramRunning("Test App"));
    setenv("HOME", home.c_str(), 1);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(LaunchServices::isApplicationProgramRunning("Test App"));
}

TEST(LaunchServicesTest, InProcessApplicationsAreListedButNeverSignalled) {
    LaunchServices::registerRunningApplication("iTunes", "/stand-in");
    bool listed = false;
    for (const auto& app : LaunchServices::runningApplications()) {
        listed = listed || (app.name == "iTunes" && app.processIdentifier == getpid());
    }
    EXPECT_TRUE(listed);
    EXPECT_NE(LaunchServices::requestQuit(getpid()), 0);
    EXPECT_NE(LaunchServices::requestQuit(0), 0);
    LaunchServices::unregisterRunningApplication("iTunes");
    for (const auto& app : LaunchServices::runningApplications()) {
        EXPECT_NE(app.name, "iTunes");
    }
}

TEST(LaunchServicesTest, WithoutADisplayNoApplicationIsFrontmost) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(LaunchServices::frontmostApplicationName(), "");
    if (display) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

} // namespace
