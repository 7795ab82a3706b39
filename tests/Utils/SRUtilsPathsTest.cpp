#include "Utils/SRUtilsPaths.h"

#include "tests/platform/Foundation/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class SRUtilsPathsTest : public ::testing::Test {
protected:
    TempHome home;
    void link(const std::string& target, const std::string& name) {
        fs::create_directories(fs::path(home.file(name)).parent_path());
        fs::create_symlink(target, home.file(name));
    }
};

TEST_F(SRUtilsPathsTest, AliasesAlongThePathAreResolved) {
    home.writeText("real/folder/take.aiff", "x");
    link(home.file("real/folder"), "links/folder");      // a folder alias in the middle
    link("take.aiff", "real/folder/chained");            // relative link ...
    link(home.file("real/folder/chained"), "links/end"); // ... reached through another
    EXPECT_EQ(SRUtils::resolveAlias(home.file("links/folder/take.aiff"), false),
              home.file("real/folder/take.aiff"));
    EXPECT_EQ(SRUtils::resolveAlias(home.file("links/end"), false),
              home.file("real/folder/take.aiff"));
    EXPECT_EQ(SRUtils::resolveAlias("~/links/folder", true), home.file("real/folder"));
    EXPECT_EQ(SRUtils::resolveAlias("/", true), "/");
}

TEST_F(SRUtilsPathsTest, MissingOrBrokenAliasesComeBackUnchanged) {
    link(home.file("gone"), "broken");
    link(home.file("loop2"), "loop1");
    link(home.file("loop1"), "loop2");
    EXPECT_EQ(SRUtils::resolveAlias("~/none/take.aiff", false), home.file("none/take.aiff"));
    EXPECT_EQ(SRUtils::resolveSingleAlias("~/broken", false), home.file("broken"));
    EXPECT_EQ(SRUtils::resolveSingleAlias(home.file("loop1"), false), home.file("loop1"));
    EXPECT_EQ(SRUtils::resolveAlias("relative/name", false), "relative/name");
}

struct IterCase {
    const char* name;
    std::vector<std::string> existing;
    const char* asked;
    std::uint32_t limit;
    const char* expected; // nullptr: none
};

class IteratedPathTest : public SRUtilsPathsTest, public ::testing::WithParamInterface<IterCase> {};

TEST_P(IteratedPathTest, FirstFreeNumberedName) {
    for (const std::string& name : GetParam().existing) {
        home.writeText("rec/" + name, "");
    }
    std::optional<std::string> path =
        SRUtils::iteratedPath(home.file(std::string("rec/") + GetParam().asked), GetParam().limit);
    if (GetParam().expected) {
        EXPECT_EQ(path, home.file(std::string("rec/") + GetParam().expected));
    } else {
        EXPECT_FALSE(path.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, IteratedPathTest,
    ::testing::Values(
        IterCase{"Free", {}, "x.aiff", 1000, "x.aiff"},
        IterCase{"SecondNumber", {"x.aiff", "x 1.aiff"}, "x.aiff", 1000, "x 2.aiff"},
        IterCase{"NoExtension", {"x"}, "x", 1000, "x 1"},
        IterCase{"LimitUsedUp", {"x.mp3", "x 1.mp3", "x 2.mp3", "x 3.mp3"}, "x.mp3", 3, nullptr},
        IterCase{"LastCandidate", {"x.mp3", "x 1.mp3", "x 2.mp3"}, "x.mp3", 3, "x 3.mp3"},
        IterCase{"DotFile", {".hidden"}, ".hidden", 5, ".hidden 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SRUtilsPathsTest, CreateDirMakesParentsAndRefusesFiles) {
    EXPECT_TRUE(SRUtils::createDir("~/a/b/c"));
    EXPECT_TRUE(fs::is_directory(home.file("a/b/c")));
    home.writeText("file", "x");
    EXPECT_FALSE(SRUtils::createDir(home.file("file")));
    EXPECT_TRUE(fs::is_regular_file(home.file("file")));
    EXPECT_TRUE(SRUtils::createDir("~"));
    EXPECT_TRUE(SRUtils::createDir("/"));
    link(home.file("a"), "alias");
    EXPECT_TRUE(SRUtils::createDir("~/alias/d"));
    EXPECT_TRUE(fs::is_directory(home.file("a/d")));
}

TEST_F(SRUtilsPathsTest, SameFileIsToldByDeviceInodeAndDates) {
    home.writeText("one", "1");
    home.writeText("two", "2");
    link(home.file("one"), "alias");
    EXPECT_TRUE(SRUtils::path(home.file("one"), "~/one"));
    EXPECT_FALSE(SRUtils::path(home.file("one"), home.file("two")));
    EXPECT_FALSE(SRUtils::path(home.file("one"), home.file("alias")));
    EXPECT_FALSE(SRUtils::path(home.file("one"), home.file("none")));
}

TEST_F(SRUtilsPathsTest, HFSPathsRoundTrip) {
    std::string posix = home.file("Music/a:b.aiff");
    std::optional<std::string> hfs = SRUtils::hfsPathFromPosixPath(posix, false);
    ASSERT_TRUE(hfs.has_value());
    EXPECT_EQ(hfs->find("a/b.aiff"), hfs->size() - 8);
    EXPECT_EQ(SRUtils::posixPathFromHFSPath(*hfs, false), posix);
    EXPECT_FALSE(SRUtils::posixPathFromHFSPath("Nowhere:x", false).has_value());
}

TEST_F(SRUtilsPathsTest, DesktopIsMadeWhenMissing) {
    EXPECT_EQ(SRUtils::getDesktopPath(), home.file("Desktop"));
    EXPECT_TRUE(fs::is_directory(home.file("Desktop")));
    EXPECT_EQ(SRUtils::getRootName(), "/");
}

} // namespace
