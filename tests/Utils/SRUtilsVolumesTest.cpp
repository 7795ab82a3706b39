#include "Utils/SRUtilsVolumes.h"

#include "tests/platform/Foundation/TempHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string nameOf(const FSUtilUniqueName& name) {
    return FSUTF8FromUnicode(name.unicode, name.length);
}

FSRef refOf(const std::string& path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    return ref;
}

// A writable folder on another file system than the temporary home, when the machine has one.
std::optional<std::string> otherFileSystemFolder(const std::string& home) {
    struct stat a, b;
    for (const char* candidate : {"/dev/shm", "/run/user"}) {
        if (stat(candidate, &b) == 0 && stat(home.c_str(), &a) == 0 && a.st_dev != b.st_dev &&
            access(candidate, W_OK) == 0) {
            std::string pattern = std::string(candidate) + "/srutils.XXXXXX";
            if (mkdtemp(pattern.data())) {
                return pattern;
            }
        }
    }
    return std::nullopt;
}

class SRUtilsVolumesTest : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(SRUtilsVolumesTest, UniqueNameIsTheSeedInHexAndSkipsTakenNames) {
    fs::create_directories(home.file("a"));
    fs::create_directories(home.file("b"));
    FSRef a = refOf(home.file("a")), b = refOf(home.file("b"));
    FSUtilUniqueName name;
    UInt32 seed = 31;
    ASSERT_EQ(FSUtil_UniqueName(&seed, &a, &b, &name), noErr);
    EXPECT_EQ(nameOf(name), "0000001F");
    EXPECT_EQ(seed, 32u);
    home.writeText("b/0000001F", "");
    home.writeText("a/00000020", "");
    seed = 31;
    ASSERT_EQ(FSUtil_UniqueName(&seed, &a, &b, &name), noErr);
    EXPECT_EQ(nameOf(name), "00000021");
    EXPECT_EQ(seed, 34u);
    EXPECT_EQ(FSUtil_UniqueName(&seed, &a, &b, nullptr), paramErr);
}

struct MoveCase {
    const char* name;
    const char* destination; // relative to the home
    bool moved;
};

class MovePathTest : public SRUtilsVolumesTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MovePathTest, FileEndsAtTheDestinationOrStaysWhereItWas) {
    home.writeText("A/take.aiff", "audio");
    home.writeText("B/taken.aiff", "other");
    fs::create_directories(home.file("B"));
    EXPECT_EQ(SRUtils::movePath(home.file("A/take.aiff"), home.file(GetParam().destination)),
              GetParam().moved);
    if (GetParam().moved) {
        EXPECT_EQ(home.readText(GetParam().destination), "audio");
        EXPECT_FALSE(fs::exists(home.file("A/take.aiff")));
    } else {
        EXPECT_EQ(home.readText("A/take.aiff"), "audio");
    }
    EXPECT_EQ(home.readText("B/taken.aiff"), "other");
    // No detour name is left behind in either folder.
    for (const char* folder : {"A", "B"}) {
        for (const auto& entry : fs::directory_iterator(home.file(folder))) {
            EXPECT_NE(entry.path().filename().string().size(), 8u) << entry.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, MovePathTest,
                         ::testing::Values(MoveCase{"WithinOneFolder", "A/final.aiff", true},
                                           MoveCase{"IntoAnotherFolder", "B/final.aiff", true},
                                           MoveCase{"IntoATakenName", "B/taken.aiff", false},
                                           MoveCase{"IntoAMissingFolder", "C/final.aiff", false},
                                           MoveCase{"ToADotDotName", "B/..", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SRUtilsVolumesTest, MissingSourceIsNotMoved) {
    fs::create_directories(home.file("B"));
    EXPECT_FALSE(SRUtils::movePath(home.file("A/none.aiff"), home.file("B/x.aiff")));
}

TEST_F(SRUtilsVolumesTest, MoveAcrossFileSystemsCopiesThenRemoves) {
    std::optional<std::string> other = otherFileSystemFolder(home.path());
    if (!other) {
        GTEST_SKIP() << "no second writable file system";
    }
    home.writeText("A/take.aiff", "audio");
    std::ofstream(*other + "/taken.aiff") << "other";
    EXPECT_FALSE(SRUtils::movePath(home.file("A/take.aiff"), *other + "/taken.aiff"));
    EXPECT_EQ(home.readText("A/take.aiff"), "audio");
    EXPECT_TRUE(SRUtils::movePath(home.file("A/take.aiff"), *other + "/final.aiff"));
    EXPECT_FALSE(fs::exists(home.file("A/take.aiff")));
    std::ifstream in(*other + "/final.aiff");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "audio");
    EXPECT_EQ(std::distance(fs::directory_iterator(*other), fs::directory_iterator()), 2);
    fs::remove_all(*other);
}

TEST_F(SRUtilsVolumesTest, FailedRenameAfterTheMoveGoesBackHome) {
    home.writeText("A/take.aiff", "audio");
    home.writeText("B/final.aiff", "kept");
    FSRef source = refOf(home.file("A/take.aiff")), folder = refOf(home.file("B"));
    std::u16string name = FSUnicodeFromUTF8("final.aiff");
    FSRef moved;
    EXPECT_EQ(FSUtil_MoveRename(&source, &folder, UniCharCount(name.size()),
                                reinterpret_cast<const UniChar*>(name.data()), 0, &moved),
              dupFNErr);
    EXPECT_EQ(FSRefPath(moved), home.file("A/take.aiff"));
    EXPECT_EQ(FSUtil_MoveRename(&source, &folder, 0, nullptr, 0, nullptr), paramErr);
}

TEST_F(SRUtilsVolumesTest, CreateReplacesAFileInTheChosenFolder) {
    home.writeText("rec/take.aiff", "old recording");
    FSRef ref;
    ASSERT_EQ(SRUtils::createFSRef(&ref, home.file("rec/take.aiff")), noErr);
    EXPECT_EQ(FSRefPath(ref), home.file("rec/take.aiff"));
    EXPECT_EQ(fs::file_size(home.file("rec/take.aiff")), 0u);
}

TEST_F(SRUtilsVolumesTest, DesktopFallBackKeepsTheUsersFiles) {
    home.writeText("Desktop/take.aiff", "the user's own file");
    FSRef ref;
    ASSERT_EQ(SRUtils::createFSRef(&ref, home.file("missing/take.aiff")), noErr);
    EXPECT_EQ(FSRefPath(ref), home.file("Desktop/take 1.aiff"));
    EXPECT_EQ(home.readText("Desktop/take.aiff"), "the user's own file");
}

TEST_F(SRUtilsVolumesTest, CreateRefusesNamesThatLeaveTheFolder) {
    fs::create_directories(home.file("rec"));
    FSRef ref;
    EXPECT_EQ(SRUtils::createFSRef(&ref, home.file("rec/..")), bdNamErr);
    EXPECT_EQ(SRUtils::createFSRef(&ref, home.file("rec/")), bdNamErr);
    EXPECT_EQ(SRUtils::createFSRef(nullptr, home.file("rec/x")), paramErr);
}

TEST_F(SRUtilsVolumesTest, FreeSpaceTellsFailureFromAFullVolume) {
    OSStatus status = -1;
    EXPECT_GT(SRUtils::freeSpaceOnVolumeWithPath(home.path(), &status), 0u);
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(SRUtils::freeSpaceOnVolumeWithPath(home.file("none"), &status), 0u);
    EXPECT_EQ(status, fnfErr);
    EXPECT_EQ(SRUtils::freeSpaceOnVolumeWithPath("", &status), 0u);
    EXPECT_EQ(status, paramErr);
    EXPECT_GT(SRUtils::freeSpaceOnVolumeWithPath("~"), 0u);
}

} // namespace
