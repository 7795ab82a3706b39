#include "Utils/SRUtilsApplications.h"

#include "Foundation/FileManager.h"

#include "tests/platform/Carbon/TestDesktop.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

const auto* const gDesktop = ::testing::AddGlobalTestEnvironment(new TestDesktop);

std::string desktop(const char* id) {
    return TestDesktop::app(id);
}

struct AppCase {
    const char* name;
    const char* file; // relative to the desktop's root, nullptr for none
    const char* app;
    const char* expected; // desktop id
};

class AppPathForFileTest : public ::testing::TestWithParam<AppCase> {};

TEST_P(AppPathForFileTest, FallsBackInOrderToTheFinder) {
    std::string file = GetParam().file ? TestDesktop::root + "/" + GetParam().file : "";
    if (GetParam().file) {
        std::ofstream(file) << "FORM";
    }
    EXPECT_EQ(SRUtils::appPathForFile(GetParam().file ? &file : nullptr, GetParam().app),
              desktop(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, AppPathForFileTest,
    ::testing::Values(AppCase{"ByBundleID", nullptr, "org.example.Tool", "org.example.Tool"},
                      AppCase{"ByCreator", nullptr, "TVOD", "sonarel-player"},
                      AppCase{"ByTheFilesDefault", "take.aiff", "com.nobody.app", "sonarel-player"},
                      AppCase{"UnknownWithoutFile", nullptr, "com.nobody.app", "sonarel-files"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SRUtilsApplicationsTest, CreatorCodesForApplications) {
    struct Case {
        const char* app;
        OSType code;
    } cases[] = {
        {"com.apple.QuickTime Player", FourCharCodeOf("TVOD")},
        {"com.apple.finder", 0},
        {"abcd", FourCharCodeOf("abcd")}, // not installed: the Finder stands in, the text counts
        {"com.nobody.app", 0},
        {"org.example.Tool", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SRUtils::creatorCodeForBundleID(c.app), c.code) << c.app;
    }
}

TEST(SRUtilsApplicationsTest, CreatorTextOfFiles) {
    std::string file = TestDesktop::root + "/coded.aiff";
    std::ofstream(file) << "FORM";
    if (!Foundation::FileManager::setTypeAndCreator(
            file, {FourCharCodeOf("AIFF"), FourCharCodeOf("sNcr")})) {
        GTEST_SKIP() << "the file system keeps no extended attributes";
    }
    EXPECT_EQ(SRUtils::creatorTypeStringForPath(&file), "sNcr");
    Foundation::FileManager::setTypeAndCreator(file, {0, 0x61620064}); // "ab", a zero, "d"
    EXPECT_EQ(SRUtils::creatorTypeStringForPath(&file), "ab");
    EXPECT_EQ(SRUtils::creatorTypeStringForPath(&TestDesktop::root), "");
    EXPECT_EQ(SRUtils::creatorTypeStringForPath(nullptr), "");
    EXPECT_EQ(SRUtils::defaultAppIDForFile(file), "com.apple.QuickTime Player");
}

TEST(SRUtilsApplicationsTest, OpeningAnswersTheOpenersIdentifier) {
    std::string file = TestDesktop::root + "/opened.aiff";
    std::ofstream(file) << "FORM";
    EXPECT_EQ(SRUtils::openFile(&file, "org.example.Tool"), "org.example.Tool");
    EXPECT_EQ(SRUtils::openFile(&file, "com.apple.QuickTime Player"), "com.apple.QuickTime Player");
    const std::string web = "http://example.org/", missing = TestDesktop::root + "/none.aiff";
    // The Finder and a web address: the scheme's own handler opens it.
    EXPECT_EQ(SRUtils::openURL(&web, SRUtils::kFinderBundleID), "sonarel-browser");
    EXPECT_FALSE(SRUtils::openFile(&missing, "com.apple.QuickTime Player"));
    EXPECT_FALSE(SRUtils::openFile(nullptr, "com.apple.QuickTime Player"));
    const std::string garbage = "not a url";
    EXPECT_FALSE(SRUtils::openURL(&garbage, "com.apple.QuickTime Player"));
}

TEST(SRUtilsApplicationsTest, RunningApplicationsByExactNameAndQuitByIdentifier) {
    LaunchServices::registerRunningApplication("iTunes", "/stand-in");
    EXPECT_TRUE(SRUtils::isApplicationRunning("iTunes"));
    EXPECT_FALSE(SRUtils::isApplicationRunning("itunes"));
    LaunchServices::unregisterRunningApplication("iTunes");
    EXPECT_FALSE(SRUtils::isApplicationRunning("iTunes"));

    pid_t child = TestDesktop::startTestApp();
    ASSERT_GT(child, 0);
    bool listed = false;
    for (int i = 0; i < 1000 && !listed; ++i) {
        listed = SRUtils::getAppNameWithPID(child) == "Example Tool";
        if (!listed) {
            usleep(10000); // until the child has started its program
        }
    }
    EXPECT_TRUE(listed);
    SRUtils::quitApplicationsWithBundleIdentifier("com.nobody.app");
    SRUtils::quitApplicationsWithBundleIdentifier("org.example.Tool");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(SRUtils::getAppNameWithPID(child).has_value());
}

} // namespace
