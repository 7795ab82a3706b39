#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Foundation;
namespace fm = Foundation::FileManager;

namespace {

TEST(FileManager, TildeExpansion) {
    TempHome home;
    EXPECT_EQ(fm::expandTilde("~"), home.path());
    EXPECT_EQ(fm::expandTilde("~/Music/x.mp3"), home.path() + "/Music/x.mp3");
    EXPECT_EQ(fm::expandTilde("/abs/~/x"), "/abs/~/x");
    EXPECT_EQ(fm::expandTilde("~root/x"), "/root/x");
    EXPECT_EQ(fm::expandTilde("~no-such-user-here/x"), "~no-such-user-here/x");
}

TEST(FileManager, CreateMoveCopyRemove) {
    TempHome home;
    std::string deep = home.file("a/b/c");
    Error error;
    EXPECT_FALSE(fm::createDirectory(deep, false, &error));
    ASSERT_TRUE(fm::createDirectory(deep, true, &error)) << error.message;
    EXPECT_TRUE(fm::createDirectory(deep, false)); // existing is fine
    EXPECT_TRUE(fm::isDirectory(deep));
    home.writeText("a/b/c/file", "x");
    ASSERT_EQ(symlink("c", home.file("a/b/link").c_str()), 0);
    EXPECT_TRUE(fm::isDirectory(home.file("a/b/link"), true));
    EXPECT_FALSE(fm::isDirectory(home.file("a/b/link"), false));

    ASSERT_TRUE(fm::copyItem(home.file("a"), home.file("copy"), &error)) << error.message;
    EXPECT_EQ(home.readText("copy/b/c/file"), "x");
    EXPECT_FALSE(fm::isDirectory(home.file("copy/b/link"), false)); // still a link
    EXPECT_FALSE(fm::copyItem(home.file("a"), home.file("copy"), &error));
    EXPECT_EQ(error.code, Error::FileExists);

    ASSERT_TRUE(fm::moveItem(home.file("copy"), home.file("moved"), &error));
    EXPECT_FALSE(fm::fileExists(home.file("copy")));
    EXPECT_EQ(fm::contentsOfDirectory(home.file("moved/b")),
              (std::vector<std::string>{"c", "link"}));

    ASSERT_TRUE(fm::removeItem(home.file("moved"), &error));
    EXPECT_FALSE(fm::fileExists(home.file("moved"), false));
    EXPECT_TRUE(fm::fileExists(home.file("a/b/c/file"))); // the link's target survived
    EXPECT_FALSE(fm::removeItem(home.file("moved"), &error));
    EXPECT_EQ(error.code, Error::FileNotFound);
}

TEST(FileManager, Attributes) {
    TempHome home;
    home.writeText("f", "12345");
    ASSERT_TRUE(fm::setPermissions(home.file("f"), 0640));
    auto a = fm::attributesOfItem(home.file("f"), false);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, FileType::Regular);
    EXPECT_EQ(a->size, 5u);
    EXPECT_EQ(a->permissions, 0640u);
    EXPECT_LE(a->creationDate, a->modificationDate.addingTimeInterval(1));
    EXPECT_GT(a->modificationDate.unixTime(), 1.6e9);
    ASSERT_EQ(symlink("f", home.file("l").c_str()), 0);
    EXPECT_EQ(fm::attributesOfItem(home.file("l"), false)->type, FileType::SymbolicLink);
    EXPECT_EQ(fm::attributesOfItem(home.file("l"), true)->fileNumber, a->fileNumber);
    Error error;
    EXPECT_FALSE(fm::attributesOfItem(home.file("none"), true, &error));
    EXPECT_TRUE(error);
}

TEST(FileManager, TypeAndCreatorLiveInTheFinderInfoAttribute) {
    TempHome home;
    home.writeText("session", "");
    std::string path = home.file("session");
    Error error;
    TypeAndCreator codes{0x734E7346 /* sNsF */, 0x734E6372 /* sNcr */};
    if (!fm::setTypeAndCreator(path, codes, &error)) {
        // A file system without user attributes must say so, not pretend.
        EXPECT_EQ(error.code, Error::NotSupported) << error.message;
        GTEST_SKIP() << "extended attributes refused here";
    }
    EXPECT_EQ(fm::typeAndCreator(path), codes);
    unsigned char raw[64] = {};
    ASSERT_EQ(getxattr(path.c_str(), fm::kFinderInfoAttribute, raw, sizeof raw), 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 8), "sNsFsNcr");
    // The other 24 bytes are kept when only the codes change.
    raw[8] = 0x40;
    ASSERT_EQ(setxattr(path.c_str(), fm::kFinderInfoAttribute, raw, 32, 0), 0);
    ASSERT_TRUE(fm::setTypeAndCreator(path, {0x4D503320 /* "MP3 " */, codes.creator}));
    ASSERT_EQ(getxattr(path.c_str(), fm::kFinderInfoAttribute, raw, sizeof raw), 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 4), "MP3 ");
    EXPECT_EQ(raw[8], 0x40);
}

TEST(FileManager, NamedAttributesAreReadUpToTheirBound) {
    TempHome home;
    home.writeText("file", "text");
    const std::string path = home.file("file");
    const Bytes value{1, 2, 3, 4};
    Error error;
    if (!fm::setExtendedAttribute(path, "user.test.mark", value, &error)) {
        EXPECT_EQ(error.code, Error::NotSupported) << error.message;
        GTEST_SKIP() << "extended attributes refused here";
    }
    EXPECT_EQ(fm::extendedAttribute(path, "user.test.mark", 4), value);
    EXPECT_EQ(fm::extendedAttribute(path, "user.test.mark", 3), std::nullopt) << "beyond its bound";
    EXPECT_EQ(fm::extendedAttribute(path, "user.test.other", 4), std::nullopt);
    EXPECT_EQ(fm::extendedAttribute(home.file("missing"), "user.test.mark", 4), std::nullopt);
    EXPECT_FALSE(fm::setExtendedAttribute(home.file("missing"), "user.test.mark", value, &error));
    EXPECT_EQ(error.code, Error::FileNotFound);
}

TEST(FileManager, TypeAndCreatorErrors) {
    TempHome home;
    home.writeText("plain", "");
    EXPECT_EQ(fm::typeAndCreator(home.file("plain")), (TypeAndCreator{0, 0}));
    Error error;
    EXPECT_FALSE(fm::typeAndCreator(home.file("missing"), &error));
    EXPECT_EQ(error.code, Error::FileNotFound);
    // /proc refuses user attributes.
    EXPECT_FALSE(fm::setTypeAndCreator("/proc/self/status", {1, 2}, &error));
    EXPECT_TRUE(error);
}

TEST(FileManager, FreeSpaceAndAtomicWrite) {
    TempHome home;
    auto free = fm::freeSpace("~");
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(fm::freeSpace(home.file("no/such/folder")));
    ASSERT_TRUE(fm::writeFileAtomically(home.file("out"), Bytes{'o', 'l', 'd'}));
    ASSERT_TRUE(fm::writeFileAtomically(home.file("out"), Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(home.readText("out"), "new");
    Error error;
    EXPECT_FALSE(fm::writeFileAtomically(home.file("no/such/out"), Bytes{1}, &error));
    EXPECT_EQ(error.code, Error::FileNotFound);
    EXPECT_FALSE(fm::readFile(home.file("out"), 2, &error));
    EXPECT_EQ(error.code, Error::LimitExceeded);
}

// Whatever a name leads to, a read answers at once: only a regular file within its bound is
// read, and anything else is refused with an error that names the file and says what it is.
struct SpecialFileCase {
    const char* name;
    std::string (*make)(TempHome&); // the path to read
    Error::Code code;
    const char* says;
};

std::string fifo(TempHome& home) {
    const std::string path = home.file("Fifo.snrl");
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

std::string linkToDevice(TempHome& home) {
    const std::string path = home.file("Zero.snrl");
    EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0);
    return path;
}

std::string folder(TempHome& home) {
    fm::createDirectory(home.file("Folder.snrl"), true);
    return home.file("Folder.snrl");
}

std::string beyondBound(TempHome& home) {
    home.writeText("big", std::string(4097, 'x'));
    return home.file("big");
}

class SpecialFileRead : public testing::TestWithParam<SpecialFileCase> {};

TEST_P(SpecialFileRead, IsRefusedAtOnceNamingTheFile) {
    TempHome home;
    const std::string path = GetParam().make(home);
    Error error;
    EXPECT_FALSE(fm::readFile(path, 4096, &error));
    EXPECT_EQ(error.code, GetParam().code);
    EXPECT_NE(error.message.find("\"" + path + "\""), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(GetParam().says), std::string::npos) << error.message;
    Error opened;
    EXPECT_EQ(fm::openRegularFile(path, 4096, &opened), -1);
    EXPECT_EQ(opened.message, error.message);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFileRead,
    testing::Values(
        SpecialFileCase{"Fifo", fifo, Error::FileReadFailed, "is not a regular file."},
        SpecialFileCase{"LinkToDevice", linkToDevice, Error::FileReadFailed,
                        "is not a regular file."},
        SpecialFileCase{"Folder", folder, Error::FileReadFailed, "is not a regular file."},
        SpecialFileCase{"BeyondItsBound", beyondBound, Error::LimitExceeded, "is too large"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileManager, RegularFileTellsFifosAndDevicesWithoutOpeningThem) {
    TempHome home;
    home.writeText("plain", "x");
    EXPECT_TRUE(fm::isRegularFile(home.file("plain")));
    Error error;
    EXPECT_FALSE(fm::isRegularFile(fifo(home), &error));
    EXPECT_NE(error.message.find("is not a regular file."), std::string::npos) << error.message;
    EXPECT_FALSE(fm::isRegularFile("/dev/zero", &error));
    EXPECT_NE(error.message.find("\"/dev/zero\" is not a regular file."), std::string::npos)
        << error.message;
    EXPECT_FALSE(fm::isRegularFile(home.file("none"), &error));
    EXPECT_EQ(error.code, Error::FileNotFound);
    // A file of exactly its bound is read whole.
    home.writeText("four", "abcd");
    EXPECT_EQ(fm::readFile(home.file("four"), 4), (Bytes{'a', 'b', 'c', 'd'}));
}

TEST(Folders, FollowTheEnvironmentAtEachCall) {
    TempHome home;
    EXPECT_EQ(Folders::homeFolder(), home.path());
    EXPECT_EQ(Folders::preferencesFolder(), home.file("config"));
    EXPECT_EQ(Folders::applicationSupportFolder(), home.file("data"));
    EXPECT_EQ(Folders::cachesFolder(), home.file("cache"));
    EXPECT_EQ(Folders::temporaryFolder(), home.file("tmp"));
    EXPECT_EQ(Folders::desktopFolder(), home.file("Desktop"));
    EXPECT_EQ(Folders::musicFolder(), home.file("Music"));
    EXPECT_EQ(Folders::documentsFolder(), home.file("Documents"));

    home.writeText("config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                            "XDG_MUSIC_DIR=\"/srv/music/\"\n");
    EXPECT_EQ(Folders::desktopFolder(), home.file("Schreibtisch"));
    EXPECT_EQ(Folders::musicFolder(), "/srv/music");
    EXPECT_EQ(Folders::documentsFolder(), home.file("Documents"));

    setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    EXPECT_EQ(Folders::cachesFolder(), home.file(".cache"));
    unsetenv("TMPDIR");
    EXPECT_EQ(Folders::temporaryFolder(), "/tmp");
}

struct UserDirCase {
    const char* name;
    const char* text;
    std::optional<std::string> music;
};

class UserDirsText : public testing::TestWithParam<UserDirCase> {};

TEST_P(UserDirsText, Parses) {
    EXPECT_EQ(Folders::userDirFromText(GetParam().text, "XDG_MUSIC_DIR", "/home/u"),
              GetParam().music);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserDirsText,
    testing::Values(UserDirCase{"HomeRelative", "XDG_MUSIC_DIR=\"$HOME/Musik\"", "/home/u/Musik"},
                    UserDirCase{"Absolute", "  XDG_MUSIC_DIR=\"/m\"\n", "/m"},
                    UserDirCase{"Comment", "# XDG_MUSIC_DIR=\"/m\"", std::nullopt},
                    UserDirCase{"Unquoted", "XDG_MUSIC_DIR=/m", std::nullopt},
                    UserDirCase{"Relative", "XDG_MUSIC_DIR=\"m\"", std::nullopt},
                    UserDirCase{"Unterminated", "XDG_MUSIC_DIR=\"/m", std::nullopt},
                    UserDirCase{"OtherEntry", "XDG_MUSIC_DIRS=\"/m\"", std::nullopt},
                    UserDirCase{"LastWins", "XDG_MUSIC_DIR=\"/a\"\nXDG_MUSIC_DIR=\"/b\"", "/b"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
