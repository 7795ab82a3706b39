#include "Carbon/FileReferences.h"
#include "Carbon/HFSPaths.h"
#include "Carbon/Volumes.h"

#include "tests/platform/Foundation/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

FSRef refOf(const std::string& path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr)
        << path;
    return ref;
}

std::u16string u16(const std::string& text) {
    return FSUnicodeFromUTF8(text);
}

const UniChar* units(const std::u16string& text) {
    return reinterpret_cast<const UniChar*>(text.data());
}

class FileReferencesTest : public ::testing::Test {
protected:
    TempHome home;
    std::string folder(const std::string& name) {
        fs::create_directories(home.file(name));
        return home.file(name);
    }
};

TEST_F(FileReferencesTest, ReferenceFollowsItsObjectThroughRenameAndMove) {
    home.writeText("a/take.aiff", "x");
    std::string b = folder("b");
    FSRef ref = refOf(home.file("a/take.aiff"));
    std::u16string name = u16("final.aiff");
    ASSERT_EQ(FSRenameUnicode(&ref, UniCharCount(name.size()), units(name), 0, nullptr), noErr);
    EXPECT_EQ(FSRefPath(ref), home.file("a/final.aiff"));
    FSRef folderRef = refOf(b);
    ASSERT_EQ(FSMoveObject(&ref, &folderRef, nullptr), noErr);
    EXPECT_EQ(FSRefPath(ref), b + "/final.aiff");
    ASSERT_EQ(FSDeleteObject(&ref), noErr);
    EXPECT_FALSE(fs::exists(b + "/final.aiff"));
    UInt8 path[64];
    EXPECT_EQ(FSRefMakePath(&ref, path, sizeof path), fnfErr);
}

TEST_F(FileReferencesTest, NothingIsEverReplaced) {
    home.writeText("a/one", "1");
    home.writeText("a/two", "2");
    home.writeText("b/one", "b");
    FSRef one = refOf(home.file("a/one"));
    std::u16string two = u16("two");
    EXPECT_EQ(FSRenameUnicode(&one, 3, units(two), 0, nullptr), dupFNErr);
    FSRef b = refOf(home.file("b"));
    EXPECT_EQ(FSMoveObject(&one, &b, nullptr), dupFNErr);
    FSRef a = refOf(home.file("a"));
    EXPECT_EQ(FSCreateFileUnicode(&a, 3, units(two), 0, nullptr, nullptr, nullptr), dupFNErr);
    EXPECT_EQ(home.readText("a/two"), "2");
    EXPECT_EQ(home.readText("b/one"), "b");
}

struct NameCase {
    const char* name;
    const char* text;
    OSErr status;
    const char* onDisk; // the name created, when it is
};

const std::string kLongName(256, 'x');

class UnicodeNameTest : public FileReferencesTest,
                        public ::testing::WithParamInterface<NameCase> {};

TEST_P(UnicodeNameTest, NamesStayInsideTheirFolder) {
    std::string a = folder("a");
    FSRef folderRef = refOf(a);
    std::u16string name = u16(GetParam().text);
    FSRef created{};
    EXPECT_EQ(FSCreateFileUnicode(&folderRef, UniCharCount(name.size()), units(name), 0, nullptr,
                                  &created, nullptr),
              GetParam().status);
    if (GetParam().onDisk) {
        EXPECT_TRUE(fs::exists(a + "/" + GetParam().onDisk));
        EXPECT_EQ(std::distance(fs::directory_iterator(a), fs::directory_iterator()), 1);
    } else {
        EXPECT_TRUE(fs::is_empty(a));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnicodeNameTest,
    ::testing::Values(NameCase{"Plain", "take.aiff", noErr, "take.aiff"},
                      NameCase{"SlashIsColonOnDisk", "../escape", noErr, "..:escape"},
                      NameCase{"DotDot", "..", bdNamErr, nullptr},
                      NameCase{"Dot", ".", bdNamErr, nullptr},
                      NameCase{"Empty", "", bdNamErr, nullptr},
                      NameCase{"TooLong", kLongName.c_str(), bdNamErr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileReferencesTest, CatalogGivesVolumeNameAndParent) {
    home.writeText("a/x:y", "1");
    FSRef ref = refOf(home.file("a/x:y"));
    FSCatalogInfo info{};
    HFSUniStr255 name{};
    FSRef parent{};
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoVolume, &info, &name, nullptr, &parent), noErr);
    EXPECT_EQ(FSUTF8FromUnicode(name.unicode, name.length), "x/y");
    EXPECT_EQ(FSRefPath(parent), home.file("a"));
    FSVolumeInfo volume{};
    ASSERT_EQ(FSGetVolumeInfo(info.volume, 0, nullptr, kFSVolInfoSizes, &volume, nullptr, nullptr),
              noErr);
    EXPECT_GT(volume.totalBytes, 0u);
    EXPECT_LE(volume.freeBytes, volume.totalBytes);
    EXPECT_EQ(FSGetVolumeInfo(-1, 0, nullptr, kFSVolInfoSizes, &volume, nullptr, nullptr), nsvErr);
}

// A mount table with the root and one volume inside the temporary home.
class HFSPathsTest : public FileReferencesTest {
protected:
    void SetUp() override {
        volume = folder("Volumes/Player");
        home.writeText("mounts", "/dev/root / ext4 rw 0 0\n/dev/sdz1 " + volume +
                                     " vfat rw 0 0\nproc /proc proc rw 0 0\n");
        Volume_SetMountTable(home.file("mounts"));
    }
    void TearDown() override { Volume_SetMountTable(""); }
    std::string volume;
};

TEST_F(HFSPathsTest, ConversionsRoundTrip) {
    struct Case {
        std::string posix;
        bool isDir;
        std::string hfs;
    } cases[] = {
        {"/home/u/a.aiff", false, "Root:home:u:a.aiff"},
        {"/home/u/", true, "Root:home:u:"},
        {"/", true, "Root:"},
        {"/tmp/a:b.mp3", false, "Root:tmp:a/b.mp3"},
        {volume + "/Music/x.mp3", false, "Player:Music:x.mp3"},
        {volume, true, "Player:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HFSPath_FromPOSIX(c.posix, c.isDir), c.hfs) << c.posix;
        std::string back = c.posix.size() > 1 && c.posix.back() == '/'
                               ? c.posix.substr(0, c.posix.size() - 1)
                               : c.posix;
        EXPECT_EQ(HFSPath_ToPOSIX(c.hfs, c.isDir), back) << c.hfs;
    }
}

TEST_F(HFSPathsTest, RelativeUnknownAndEscapingPathsHaveNoConversion) {
    for (const char* hfs : {":relative:path", "NoSuchVolume:a", "Root:a::b", "Root:..:etc"}) {
        EXPECT_FALSE(HFSPath_ToPOSIX(hfs, false).has_value()) << hfs;
    }
    EXPECT_FALSE(HFSPath_FromPOSIX("relative/path", false).has_value());
    EXPECT_EQ(HFSPath_ToPOSIX("Player:..:..:etc:passwd", false), std::nullopt);
}

} // namespace
