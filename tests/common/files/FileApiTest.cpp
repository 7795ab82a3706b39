// The file API on disk: items made, described, listed, renamed, read, written and deleted.
#include "FilesTestSupport.h"
#include "files/HfsBackend.h"

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

class FileApiTest : public FilesTest {};

TEST_F(FileApiTest, CreateDescribeAndListFilesAndFolders) {
    ASSERT_EQ(File_Create(kFileArgNone, MakeInfo("docs2", true)), noErr);
    ASSERT_EQ(File_Create(kFileArgNone, MakeInfo("b.txt", false, 5, FourCharCodeOf("TEXT"))),
              noErr);
    EXPECT_EQ(std::filesystem::file_size(path("b.txt")), 5u); // made with the size asked for
    FileInfo info;
    ASSERT_EQ(File_GetInfo(kFileArgNone, FileArg_Path("b.txt"), &info, true), noErr);
    EXPECT_STREQ(info.name, "b.txt");
    EXPECT_EQ(info.folder, 0);
    EXPECT_EQ(info.writable, 1);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.type, FourCharCodeOf("TEXT"));
    EXPECT_EQ(File_GetInfo(kFileArgNone, FileArg_Path("nothing"), nullptr, false),
              kFileErrNotFound);
    EXPECT_EQ(File_Create(kFileArgNone, MakeInfo("b.txt")), kFileErrExists);

    std::vector<std::string> listed;
    for (std::uint32_t i = 0; File_GetIndexedInfo(kFileArgNone, i, &info, true) == noErr; ++i) {
        listed.push_back(info.name);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"b.txt", "config", "data", "docs", "docs2", "home",
                                                "tmp"}));
    EXPECT_EQ(File_GetIndexedInfo(kFileArgNone, 99, &info, true), kFileErrNotFound);
}

TEST_F(FileApiTest, NamesThatWouldLeaveTheFolderAreRefused) {
    writeFile("secret", "x");
    std::filesystem::create_directories(path("inner"));
    FileInfo info;
    // "%2F" decodes to a slash, which never reaches the file system as a separator.
    EXPECT_EQ(File_GetInfo(FileArg_Path("inner"), FileArg_Path("..%2Fsecret"), &info, false),
              kFileErrBadName);
    EXPECT_EQ(File_GetInfo(FileArg_Path("inner"), FileArg_Path(".."), &info, false),
              kFileErrNotFound);
    EXPECT_EQ(File_Create(FileArg_Path("inner"), MakeInfo("a%2Fb")), kFileErrBadName);
    EXPECT_EQ(File_Create(kFileArgNone, MakeInfo("a/b")), kFileErrBadName);
    EXPECT_FALSE(std::filesystem::exists(path("a")));
}

TEST_F(FileApiTest, SetInfoRenamesLocksAndStoresTypeAndCreator) {
    writeFile("old.txt", "abc");
    FileInfo info = MakeInfo("New.TXT");
    info.writable = 0;
    info.type = FourCharCodeOf("TEXT");
    info.creator = FourCharCodeOf("abcd");
    ASSERT_EQ(File_SetInfo(kFileArgNone, FileArg_Path("old.txt"), info), noErr);
    EXPECT_FALSE(std::filesystem::exists(path("old.txt")));
    ASSERT_TRUE(std::filesystem::exists(path("New.TXT")));
    FileInfo read;
    ASSERT_EQ(File_GetInfo(kFileArgNone, FileArg_Path("New.TXT"), &read, false), noErr);
    EXPECT_EQ(read.writable, 0);
    if (getxattr(path("New.TXT").c_str(), "user.com.apple.FinderInfo", nullptr, 0) == 32) {
        EXPECT_EQ(read.creator, FourCharCodeOf("abcd"));
    }
    info.writable = 1;
    ASSERT_EQ(File_SetInfo(kFileArgNone, FileArg_Path("New.TXT"), info), noErr);
    ByteStream* stream = nullptr;
    ASSERT_EQ(File_OpenStream(kFileArgNone, FileArg_Path("New.TXT"), true, &stream), noErr);
    ByteStream_Close(stream);
    // Renaming onto a name that is taken changes nothing.
    writeFile("taken", "t");
    std::strcpy(info.name, "taken");
    EXPECT_EQ(File_SetInfo(kFileArgNone, FileArg_Path("New.TXT"), info), kFileErrExists);
    EXPECT_EQ(readFile("taken"), "t");
}

TEST_F(FileApiTest, AUniqueNameIsFreeForTheCallerToCreate) {
    std::string first, second;
    ASSERT_EQ(File_MakeUniqueName(kFileArgNone, "tmp", ".dat", &first), noErr);
    ASSERT_EQ(File_MakeUniqueName(kFileArgNone, "tmp", ".dat", &second), noErr);
    EXPECT_NE(first, second);
    ASSERT_EQ(first.size(), 11u);
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF", 3), 7u);
    EXPECT_FALSE(std::filesystem::exists(path(first)));
    FileInfo info = MakeInfo(first.c_str(), false, 0, FourCharCodeOf("TEXT"));
    EXPECT_EQ(File_Create(kFileArgNone, info), noErr);
    writeFile(second, "data");
    EXPECT_EQ(readFile(second), "data");
    EXPECT_EQ(File_MakeUniqueName(kFileArgNone, std::string(26, 'p').c_str(), nullptr, &first),
              kFileErrBadName);
    EXPECT_EQ(File_MakeUniqueName(kFileArgNone, "a:", nullptr, &first), kFileErrBadName);
}

TEST_F(FileApiTest, ReplacingThroughASymbolicLinkWritesTheFileItLeadsTo) {
    writeFile("real.txt", "old contents");
    std::filesystem::create_symlink(path("real.txt"), path("link.txt"));
    Handle h = Handle_FromData("new", 3);
    ASSERT_EQ(File_WriteHandle(kFileArgNone, FileArg_Path("link.txt"), true, 0, 0, h), noErr);
    Handle_Dispose(h);
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.txt")));
    EXPECT_EQ(readFile("real.txt"), "new");
    EXPECT_EQ(readFile("link.txt"), "new");
}

TEST_F(FileApiTest, StreamsShareOneFileAndRefusePositionsPastTheEnd) {
    writeFile("data.bin", "0123456789");
    ByteStream* reader = nullptr;
    ByteStream* writer = nullptr;
    ASSERT_EQ(File_OpenStream(kFileArgNone, FileArg_Path("data.bin"), false, &reader), noErr);
    EXPECT_EQ(ByteStream_Write(reader, 1, "x"), kFileErrLocked);
    ASSERT_EQ(ByteStream_SetPos(reader, 4), noErr);
    ASSERT_EQ(File_OpenStream(kFileArgNone, FileArg_Path("data.bin"), true, &writer), noErr);
    EXPECT_EQ(writer, reader);
    EXPECT_EQ(writer->holders, 2);
    EXPECT_EQ(writer->position, 4u);
    EXPECT_EQ(ByteStream_SetPos(writer, 11), kFileErrEOF);
    char buffer[8];
    EXPECT_EQ(ByteStream_Read(writer, 7, buffer), kFileErrEOF);
    writer->position = 0xFFFFFFF0u; // a count that would wrap in 32 bits still fails
    EXPECT_EQ(ByteStream_Read(writer, 0x20, buffer), kFileErrEOF);
    writer->position = 10;
    ASSERT_EQ(ByteStream_Write(writer, 2, "AB"), noErr);
    ByteStream_Close(reader);
    ByteStream_Close(writer);
    EXPECT_EQ(readFile("data.bin"), "0123456789AB");
}

TEST_F(FileApiTest, WriteHandleCreatesReplacesAndAppends) {
    Handle h = HandleOf("first");
    ASSERT_EQ(File_WriteHandle(kFileArgNone, FileArg_Path("w.txt"), false, 0, 0, h), noErr);
    EXPECT_EQ(readFile("w.txt"), "first");
    EXPECT_EQ(File_WriteHandle(kFileArgNone, FileArg_Path("w.txt"), false, 0, 0, h),
              kFileErrExists);
    Handle second = HandleOf("2nd");
    ASSERT_EQ(File_WriteHandle(kFileArgNone, FileArg_Path("w.txt"), true, 0, 0, second), noErr);
    EXPECT_EQ(readFile("w.txt"), "2nd");
    ASSERT_EQ(File_AppendHandle(kFileArgNone, FileArg_Path("w.txt"), 0, 0, h), noErr);
    EXPECT_EQ(readFile("w.txt"), "2ndfirst");
    Handle back = nullptr;
    EXPECT_EQ(File_ReadToHandle(kFileArgNone, FileArg_Path("w.txt"), 3, false, &back),
              kLibErrNoMemory);
    EXPECT_EQ(back, nullptr);
    ASSERT_EQ(File_ReadToHandle(kFileArgNone, FileArg_Path("w.txt"), 100, true, &back), noErr);
    EXPECT_EQ(HandleBytes(back).size(), 8u);
    // Nothing but the file itself is left in the folder: the replacement went by rename.
    std::size_t items = 0;
    for (auto& entry : std::filesystem::directory_iterator(root_)) {
        items += entry.path().filename().string().rfind(".tmp", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(items, 0u);
    Handle_Dispose(h);
    Handle_Dispose(second);
    Handle_Dispose(back);
}

TEST_F(FileApiTest, ReplacingOverAFolderKeepsAFolderWithContents) {
    std::filesystem::create_directories(path("full"));
    writeFile("full/keep", "k");
    std::filesystem::create_directories(path("empty"));
    Handle h = HandleOf("file now");
    EXPECT_EQ(File_WriteHandle(kFileArgNone, FileArg_Path("full"), true, 0, 0, h), kFileErrBusy);
    EXPECT_EQ(readFile("full/keep"), "k");
    ASSERT_EQ(File_WriteHandle(kFileArgNone, FileArg_Path("empty"), true, 0, 0, h), noErr);
    EXPECT_EQ(readFile("empty"), "file now");
    Handle_Dispose(h);
}

TEST_F(FileApiTest, ReplacingALockedFileIsRefusedAndLeavesIt) {
    writeFile("ro.txt", "keep");
    chmod(path("ro.txt").c_str(), 0444);
    Handle h = HandleOf("new");
    if (getuid() != 0) {
        EXPECT_EQ(File_WriteHandle(kFileArgNone, FileArg_Path("ro.txt"), true, 0, 0, h),
                  kFileErrLocked);
        EXPECT_EQ(readFile("ro.txt"), "keep");
    }
    Handle_Dispose(h);
}

TEST_F(FileApiTest, ContainerImageBecomesAContainerFile) {
    Handle image = Handle_New(0);
    FileRef archive = nullptr;
    ASSERT_EQ(File_OpenMemoryArchive(image, true, &archive), noErr);
    ASSERT_EQ(File_Create(FileArg_Ref(archive), MakeInfo("inside.txt")), noErr);
    ASSERT_EQ(writeEntry(archive, "inside.txt", "deep"), noErr);
    File_DisposeRef(FileArg_Ref(archive));
    ASSERT_EQ(File_WriteHandle(kFileArgNone, FileArg_Path("box"), false, 0, 0, image), noErr);
    FileInfo info;
    ASSERT_EQ(File_GetInfo(kFileArgNone, FileArg_Path("box"), &info, true), noErr);
    EXPECT_EQ(info.folder, 1);
    EXPECT_EQ(info.container, 1);
    EXPECT_EQ(info.size, 1u);
    ASSERT_EQ(File_GetInfo(kFileArgNone, FileArg_Path("box"), &info, false), noErr);
    if (getxattr(path("box").c_str(), "user.com.apple.FinderInfo", nullptr, 0) == 32) {
        EXPECT_EQ(info.type, FourCharCodeOf("CHNK"));
        EXPECT_EQ(info.creator, FourCharCodeOf("CHNK"));
    }
    Handle read = nullptr;
    ASSERT_EQ(File_ReadToHandle(kFileArgNone, FileArg_Path("box/inside.txt"), 100, false, &read),
              noErr);
    EXPECT_EQ(HandleBytes(read), Bytes({'d', 'e', 'e', 'p'}));
    Handle_Dispose(read);
    Handle_Dispose(image);
}

TEST_F(FileApiTest, ContainerFilesTakeEntriesAndPlainFilesDoNot) {
    FileInfo box = MakeInfo("made.chnk", true, 3);
    box.container = 1;
    ASSERT_EQ(File_Create(kFileArgNone, box), noErr);
    EXPECT_EQ(std::filesystem::file_size(path("made.chnk")), 20u + 3 * 80);
    ASSERT_EQ(File_Create(FileArg_Path("made.chnk"), MakeInfo("e")), noErr);
    ASSERT_EQ(File_Create(FileArg_Path("made.chnk"), MakeInfo("sub", true, 1)), noErr);
    ASSERT_EQ(File_Create(FileArg_Path("made.chnk/sub"), MakeInfo("leaf")), noErr);
    FileInfo info;
    ASSERT_EQ(File_GetInfo(FileArg_Path("made.chnk/sub"), FileArg_Path("leaf"), &info, true),
              noErr);
    writeFile("plain", "not a container");
    EXPECT_EQ(File_Create(FileArg_Path("plain"), MakeInfo("e")), kFileErrBadContainer);
    EXPECT_EQ(File_GetInfo(FileArg_Path("plain/e"), kFileArgNone, &info, true),
              kFileErrBadContainer);
    EXPECT_EQ(File_GetInfo(FileArg_Path("made.chnk/e/deeper"), kFileArgNone, &info, true),
              kFileErrBadRef);
}

TEST_F(FileApiTest, DeletingARegisteredContainerFileReleasesItsStream) {
    FileInfo box = MakeInfo("c.chnk");
    box.container = 1;
    ASSERT_EQ(File_Create(kFileArgNone, box), noErr);
    FileRef ref = nullptr;
    ASSERT_EQ(File_MakeRef(kFileArgNone, FileArg_Path("c.chnk"), &ref), noErr);
    EXPECT_NE(ref->containerStream, nullptr);
    ASSERT_EQ(File_Create(FileArg_Ref(ref), MakeInfo("open")), noErr);
    ByteStream* entry = nullptr;
    ASSERT_EQ(File_OpenStream(FileArg_Ref(ref), FileArg_Path("open"), false, &entry), noErr);
    EXPECT_EQ(File_Delete(kFileArgNone, FileArg_Path("c.chnk")), kFileErrBusy);
    ByteStream_Close(entry);
    EXPECT_EQ(File_Delete(kFileArgNone, FileArg_Path("c.chnk")), noErr);
    EXPECT_FALSE(std::filesystem::exists(path("c.chnk")));
    File_DisposeRef(FileArg_Ref(ref));
}

TEST_F(FileApiTest, MemoryArchiveItselfIsAFolderThatCannotBeChanged) {
    Handle h = Handle_New(0);
    FileRef a = nullptr;
    FileRef b = nullptr;
    ASSERT_EQ(File_OpenMemoryArchive(h, true, &a), noErr);
    ASSERT_EQ(File_OpenMemoryArchive(h, true, &b), noErr);
    EXPECT_EQ(a->memoryStream, b->memoryStream);
    EXPECT_EQ(Handle_GetSize(h), 820);
    ASSERT_EQ(File_Create(FileArg_Ref(a), MakeInfo("x")), noErr);
    FileInfo info;
    ASSERT_EQ(File_GetInfo(FileArg_Ref(a), kFileArgNone, &info, true), noErr);
    EXPECT_STREQ(info.name, "_Virtual_");
    EXPECT_EQ(info.folder, 1);
    EXPECT_EQ(info.container, 1);
    EXPECT_EQ(info.size, 1u);
    ByteStream* stream = nullptr;
    EXPECT_EQ(File_Delete(FileArg_Ref(a), kFileArgNone), kFileErrMemoryArchive);
    EXPECT_EQ(File_SetInfo(FileArg_Ref(a), kFileArgNone, info), kFileErrMemoryArchive);
    EXPECT_EQ(File_OpenStream(FileArg_Ref(a), kFileArgNone, false, &stream), kFileErrMemoryArchive);
    FileInfo renamed = MakeInfo("y");
    ASSERT_EQ(File_SetInfo(FileArg_Ref(a), FileArg_Path("x"), renamed), noErr);
    ASSERT_EQ(File_GetIndexedInfo(FileArg_Ref(b), 0, &info, true), noErr);
    EXPECT_STREQ(info.name, "y");
    EXPECT_EQ(info.type, FourCharCodeOf("????"));
    ASSERT_EQ(File_Delete(FileArg_Ref(b), FileArg_Path("y")), noErr);
    // The Handle stays while a stream is open on it.
    Handle_Dispose(h);
    EXPECT_EQ(Handle_GetSize(h), 820);
    File_DisposeRef(FileArg_Ref(a));
    File_DisposeRef(FileArg_Ref(b));
    Handle_Dispose(h);
}

TEST_F(FileApiTest, SpecialFoldersAsReferencesAndPaths) {
    FileRef ref = nullptr;
    ASSERT_EQ(File_MakeRef(kFileArgTemporary, FileArg_Path(""), &ref), noErr);
    EXPECT_EQ(FileArg_Ref(ref), kFileArgTemporary);
    ASSERT_EQ(File_MakeRef(kFileArgTemporary, FileArg_Path("x"), &ref), kFileErrNotFound);
    writeFile("tmp/x", "1");
    ASSERT_EQ(File_MakeRef(kFileArgTemporary, FileArg_Path("x"), &ref), noErr);
    EXPECT_TRUE(FileRef_IsRegistered(FileArg_Ref(ref)));
    EXPECT_EQ(FSSpec_Path(ref->spec), path("tmp/x"));
    File_DisposeRef(FileArg_Ref(ref));
    char text[1024];
    ASSERT_EQ(File_GetPath(kFileArgNone, 1, text, sizeof text), noErr);
    EXPECT_STREQ(text, "Root");
    ASSERT_EQ(File_GetPath(kFileArgUserPrefs, FileArg_Path("not/yet"), text, sizeof text), noErr);
    EXPECT_EQ(std::string(text), "Root" + path("config") + "/not/yet");
    // The text form resolves again once a slash is put in front.
    ASSERT_EQ(File_GetPath(kFileArgNone, FileArg_Path("tmp"), text, sizeof text), noErr);
    const std::string absolute = std::string("/") + text;
    FileInfo info;
    ASSERT_EQ(File_GetInfo(FileArg_Path(absolute.c_str()), FileArg_Path("x"), &info, false), noErr);
    ASSERT_EQ(File_GetInfo(kFileArgDocuments, kFileArgNone, &info, false), noErr);
    EXPECT_EQ(File_GetPath(kFileArgNone, 100, text, sizeof text), kFileErrNotFound);
    EXPECT_STREQ(text, "");
}

} // namespace
