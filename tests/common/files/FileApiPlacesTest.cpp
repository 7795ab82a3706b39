// The same calls on a folder on disk, inside a container file and inside a memory archive.
#include "FilesTestSupport.h"

namespace {

enum class Place { Disk, ContainerFile, MemoryArchive };

class FileApiPlaces : public FilesTest, public ::testing::WithParamInterface<Place> {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        if (GetParam() == Place::Disk) {
            std::filesystem::create_directories(path("place"));
            ASSERT_EQ(File_MakeRef(FileArg_Path("place"), kFileArgNone, &folder_), noErr);
        } else if (GetParam() == Place::ContainerFile) {
            FileInfo box = MakeInfo("place");
            box.container = 1;
            ASSERT_EQ(File_Create(kFileArgNone, box), noErr);
            ASSERT_EQ(File_MakeRef(FileArg_Path("place"), kFileArgNone, &folder_), noErr);
        } else {
            archive_ = Handle_New(0);
            ASSERT_EQ(File_OpenMemoryArchive(archive_, true, &folder_), noErr);
        }
    }
    void TearDown() override {
        File_DisposeRef(FileArg_Ref(folder_));
        if (archive_ != nullptr) {
            Handle_Dispose(archive_);
        }
        FilesTest::TearDown();
    }
    std::string contents(const char* name) {
        Handle h = nullptr;
        if (File_ReadToHandle(FileArg_Ref(folder_), FileArg_Path(name), 1000, false, &h) != noErr) {
            return "<none>";
        }
        Bytes bytes = HandleBytes(h);
        Handle_Dispose(h);
        return std::string(bytes.begin(), bytes.end());
    }
    OSStatus write(const char* name, const std::string& text, bool replace, bool append) {
        Handle h = HandleOf(text);
        OSStatus err =
            File_WriteHandleEx(FileArg_Ref(folder_), FileArg_Path(name), replace, append, 0, 0, h);
        Handle_Dispose(h);
        return err;
    }
    FileRef folder_ = nullptr;
    Handle archive_ = nullptr;
};

TEST_P(FileApiPlaces, WriteReplaceAppendReadAndDelete) {
    ASSERT_EQ(write("take.txt", "one", false, false), noErr);
    EXPECT_EQ(write("take.txt", "x", false, false), kFileErrExists);
    EXPECT_EQ(contents("take.txt"), "one");
    ASSERT_EQ(write("take.txt", "two", true, false), noErr);
    EXPECT_EQ(contents("take.txt"), "two");
    ASSERT_EQ(write("take.txt", "+3", false, true), noErr);
    EXPECT_EQ(contents("take.txt"), "two+3");
    FileInfo info;
    ASSERT_EQ(File_GetInfo(FileArg_Ref(folder_), FileArg_Path("take.txt"), &info, true), noErr);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.type, FourCharCodeOf("TEXT"));
    ASSERT_EQ(File_Delete(FileArg_Ref(folder_), FileArg_Path("take.txt")), noErr);
    EXPECT_EQ(contents("take.txt"), "<none>");
    EXPECT_EQ(File_Delete(FileArg_Ref(folder_), FileArg_Path("take.txt")), kFileErrNotFound);
}

TEST_P(FileApiPlaces, ListingAndRenamingEscapedNames) {
    ASSERT_EQ(write("a%3Ab", "1", false, false), noErr); // stays the five characters
    ASSERT_EQ(write("c%25d", "2", false, false), noErr); // a percent sign
    std::vector<std::string> names;
    FileInfo info;
    for (std::uint32_t i = 0; File_GetIndexedInfo(FileArg_Ref(folder_), i, &info, true) == noErr;
         ++i) {
        names.push_back(info.name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a%253Ab", "c%25d"}));
    FileInfo renamed = MakeInfo("e%2Ff");
    const OSStatus err = File_SetInfo(FileArg_Ref(folder_), FileArg_Path("c%25d"), renamed);
    if (GetParam() == Place::Disk) {
        EXPECT_EQ(err, kFileErrBadName); // a slash never reaches the file system
    } else {
        ASSERT_EQ(err, noErr); // entry names may hold any byte
        EXPECT_EQ(contents("e%2Ff"), "2");
    }
}

std::string placeName(const ::testing::TestParamInfo<Place>& info) {
    switch (info.param) {
    case Place::Disk:
        return "Disk";
    case Place::ContainerFile:
        return "ContainerFile";
    default:
        return "MemoryArchive";
    }
}

INSTANTIATE_TEST_SUITE_P(Places, FileApiPlaces,
                         ::testing::Values(Place::Disk, Place::ContainerFile, Place::MemoryArchive),
                         placeName);

} // namespace
