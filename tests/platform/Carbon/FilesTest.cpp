// The File Manager over POSIX: forks, catalog information, volumes, mappings, special folders.
#include "Carbon/Files.h"
#include "Carbon/FindFolder.h"
#include "Carbon/InternetConfig.h"
#include "Carbon/Volumes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/carbon-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(FSSpec_FromPath(root_, &folder_), noErr);
    }
    void TearDown() override {
        Volume_SetMountTable("");
        std::filesystem::remove_all(root_);
    }
    FSSpec item(const std::string& name) const {
        FSSpec spec = folder_;
        spec.folders.push_back(folder_.name);
        spec.name = name;
        return spec;
    }
    std::string root_;
    FSSpec folder_;
};

TEST_F(FilesTest, FSSpecsRoundTripThroughPaths) {
    EXPECT_EQ(FSSpec_Path(folder_), root_);
    EXPECT_EQ(FSSpec_Path(item("x")), root_ + "/x");
    EXPECT_EQ(FSSpec_FolderPath(item("x")), root_);
    FSSpec spec;
    EXPECT_EQ(FSSpec_FromPath("relative/path", &spec), bdNamErr);
    ASSERT_EQ(FSSpec_FromPath("/", &spec), noErr);
    EXPECT_TRUE(spec.name.empty());
    EXPECT_EQ(FSSpec_Path(spec), "/");
}

TEST_F(FilesTest, ForkPositionsAndEndOfFile) {
    ASSERT_EQ(FSpCreate(item("f"), FourCharCodeOf("ttxt"), FourCharCodeOf("TEXT")), noErr);
    EXPECT_EQ(FSpCreate(item("f"), 0, 0), dupFNErr);
    SInt16 fork = 0;
    ASSERT_EQ(FSpOpenDF(item("f"), fsRdWrPerm, &fork), noErr);
    SInt32 count = 5;
    ASSERT_EQ(FSWrite(fork, &count, "hello"), noErr);
    SInt64 size = 0;
    ASSERT_EQ(GetEOF(fork, &size), noErr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(SetFPos(fork, 6), eofErr);
    ASSERT_EQ(SetFPos(fork, 5), noErr);
    ASSERT_EQ(SetFPos(fork, 3), noErr);
    char buffer[8];
    count = 4;
    EXPECT_EQ(FSRead(fork, &count, buffer), eofErr);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(SetEOF(fork, 2), noErr);
    ASSERT_EQ(AllocateFork(fork, 4096), noErr);
    ASSERT_EQ(GetEOF(fork, &size), noErr);
    EXPECT_EQ(size, 2); // reserving space leaves the end of file alone
    EXPECT_EQ(FSClose(fork), noErr);
    EXPECT_EQ(FSClose(fork), rfNumErr);
    ASSERT_EQ(FSpOpenDF(item("f"), fsRdPerm, &fork), noErr);
    count = 1;
    EXPECT_EQ(FSWrite(fork, &count, "x"), wrPermErr);
    FSClose(fork);
    EXPECT_EQ(FSpOpenDF(item("missing"), fsRdPerm, &fork), fnfErr);
}

TEST_F(FilesTest, CatalogInformationAndFinderInfo) {
    ASSERT_EQ(FSpDirCreate(item("d")), noErr);
    ASSERT_EQ(FSpCreate(item(".hidden"), 0, 0), noErr);
    CatInfo info;
    ASSERT_EQ(FSpGetCatInfo(item("d"), &info), noErr);
    EXPECT_TRUE(info.isFolder);
    EXPECT_EQ(info.itemCount, 0u);
    ASSERT_EQ(FSpGetCatInfo(item(".hidden"), &info), noErr);
    EXPECT_TRUE(info.invisible);
    EXPECT_EQ(FSpGetCatInfo(item("none"), &info), fnfErr);
    ASSERT_EQ(FSpGetCatInfo(folder_, &info), noErr);
    EXPECT_EQ(info.itemCount, 2u);
    ASSERT_EQ(FSpCreate(item("t"), FourCharCodeOf("CHNK"), FourCharCodeOf("TEXT")), noErr);
    if (getxattr((root_ + "/t").c_str(), "user.com.apple.FinderInfo", nullptr, 0) == 32) {
        ASSERT_EQ(FSpGetCatInfo(item("t"), &info), noErr);
        EXPECT_EQ(info.type, FourCharCodeOf("TEXT"));
        EXPECT_EQ(info.creator, FourCharCodeOf("CHNK"));
        ASSERT_EQ(FSpSetCatInfo(item("t"), true, true, true, FourCharCodeOf("AIFF"), 0), noErr);
        ASSERT_EQ(FSpGetCatInfo(item("t"), &info), noErr);
        EXPECT_EQ(info.type, FourCharCodeOf("AIFF"));
        EXPECT_TRUE(info.invisible);
        EXPECT_TRUE(info.locked);
    }
}

// A walk by index starts at the first name, which reads the folder afresh; a name removed
// since is never handed out.
TEST_F(FilesTest, NamesByIndexFollowTheFolderAsItChanges) {
    ASSERT_EQ(FSpCreate(item("b"), 0, 0), noErr);
    ASSERT_EQ(FSpCreate(item("d"), 0, 0), noErr);
    std::string name;
    ASSERT_EQ(FSpGetIndexedName(folder_, 2, &name), noErr);
    EXPECT_EQ(name, "d");
    ASSERT_EQ(FSpCreate(item("c"), 0, 0), noErr);
    ASSERT_EQ(FSpGetIndexedName(folder_, 1, &name), noErr);
    EXPECT_EQ(name, "b");
    ASSERT_EQ(FSpGetIndexedName(folder_, 2, &name), noErr);
    EXPECT_EQ(name, "c");
    ASSERT_EQ(FSpDelete(item("d")), noErr);
    ASSERT_EQ(FSpGetIndexedName(folder_, 2, &name), noErr);
    EXPECT_EQ(name, "c");
    EXPECT_EQ(FSpGetIndexedName(folder_, 3, &name), fnfErr);
}

TEST_F(FilesTest, RenameNeverReplacesAndDeleteKeepsFullFolders) {
    ASSERT_EQ(FSpCreate(item("a"), 0, 0), noErr);
    ASSERT_EQ(FSpCreate(item("b"), 0, 0), noErr);
    EXPECT_EQ(FSpRename(item("a"), "b"), dupFNErr);
    EXPECT_EQ(FSpRename(item("a"), "x/y"), bdNamErr);
    ASSERT_EQ(FSpRename(item("a"), "A"), noErr);
    std::vector<std::string> names;
    ASSERT_EQ(FSpListFolder(folder_, &names), noErr);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b"}));
    std::string name;
    ASSERT_EQ(FSpGetIndexedName(folder_, 2, &name), noErr);
    EXPECT_EQ(name, "b");
    EXPECT_EQ(FSpGetIndexedName(folder_, 3, &name), fnfErr);
    ASSERT_EQ(FSpDirCreate(item("d")), noErr);
    FSSpec inner = item("d");
    inner.folders.push_back("d");
    inner.name = "in";
    ASSERT_EQ(FSpCreate(inner, 0, 0), noErr);
    EXPECT_EQ(FSpDelete(item("d")), fBsyErr);
    ASSERT_EQ(FSpDelete(inner), noErr);
    EXPECT_EQ(FSpDelete(item("d")), noErr);
}

TEST_F(FilesTest, VolumesComeFromTheMountTableRootFirst) {
    std::filesystem::create_directories(root_ + "/usb stick");
    std::ofstream(root_ + "/mounts") << "proc /proc proc rw 0 0\n"
                                     << "tmpfs " << root_ << " tmpfs rw 0 0\n"
                                     << "/dev/sdb1 " << root_ << "/usb\\040stick vfat ro 0 0\n"
                                     << "/dev/vda / ext4 rw 0 0\n"
                                     << "/dev/vda / ext4 rw 0 0\n";
    Volume_SetMountTable(root_ + "/mounts");
    VolumeInfo info;
    ASSERT_EQ(Volume_GetIndexed(1, &info), noErr);
    EXPECT_EQ(info.mountPoint, "/");
    EXPECT_EQ(info.name, "Root");
    ASSERT_EQ(Volume_GetIndexed(3, &info), noErr);
    EXPECT_EQ(info.name, "usb stick");
    EXPECT_TRUE(info.readOnly);
    EXPECT_EQ(Volume_GetIndexed(4, &info), nsvErr);
    ASSERT_EQ(Volume_ForPath(root_ + "/usb stick/song.aif", &info), noErr);
    EXPECT_EQ(info.name, "usb stick");
    ASSERT_EQ(Volume_FindByName(root_.substr(root_.find_last_of('/') + 1), &info), noErr);
    EXPECT_EQ(info.mountPoint, root_);
}

TEST(InternetConfigText, ParsesTabSeparatedRowsAndSkipsTheRest) {
    const auto entries = ICParseMapEntries(
        "# comment\npng\tPNG \togle\tpreferred\njpg\tJPEG\togle\nshort\tAB\tCDEF\n\nx y z\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].extension, "png");
    EXPECT_EQ(entries[0].fileType, FourCharCodeOf("PNG "));
    EXPECT_TRUE(entries[0].preferred);
    EXPECT_FALSE(entries[1].preferred);
    EXPECT_EQ(ICParseMapEntries(std::string(5000, 'x')).size(), 0u);
}

TEST_F(FilesTest, SpecialFoldersFollowTheEnvironment) {
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("TMPDIR", root_.c_str(), 1);
    std::string found;
    EXPECT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, false, &found), fnfErr);
    ASSERT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, true, &found), noErr);
    EXPECT_EQ(found, root_ + "/config");
    EXPECT_TRUE(std::filesystem::is_directory(found));
    ASSERT_EQ(FindFolder(kOnSystemDisk, kTemporaryFolderType, true, &found), noErr);
    EXPECT_EQ(found, root_);
    EXPECT_EQ(FindFolder(kOnSystemDisk, FourCharCodeOf("none"), true, &found), fnfErr);
    ASSERT_EQ(GetApplicationFilePath(&found), noErr);
    EXPECT_NE(found.find("test_carbon_files"), std::string::npos);
}

} // namespace

namespace {

TEST(FilesFork, NamedPipeIsNotAFileAndDoesNotBlock) {
    char pattern[] = "/tmp/carbon-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string fifo = std::string(pattern) + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FSSpec spec;
    ASSERT_EQ(FSSpec_FromPath(fifo, &spec), noErr);
    SInt16 fork = 0;
    EXPECT_EQ(FSpOpenDF(spec, fsRdPerm, &fork), notAFileErr);
    std::filesystem::remove_all(pattern);
}

} // namespace
