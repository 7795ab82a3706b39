// Walking trees of folders and containers, and copying them.
#include "files/FolderWalk.h"
#include "FilesTestSupport.h"

#include <unistd.h>

namespace {

struct Visit {
    std::vector<std::string> items; // "depth:path+name"
    std::vector<std::uint32_t> percents;
};

OSStatus record(FileArg, const char* relativePath, const FileInfo& info, std::uint32_t percent,
                std::uint32_t depth, void* refcon) {
    auto* visit = static_cast<Visit*>(refcon);
    visit->items.push_back(std::to_string(depth) + ":" + relativePath + info.name);
    visit->percents.push_back(percent);
    return noErr;
}

class FolderWalkTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        std::filesystem::create_directories(path("w/sub"));
        writeFile("w/a.txt", "A");
        writeFile("w/sub/b.txt", "BB");
        FileInfo box = MakeInfo("box");
        box.container = 1;
        ASSERT_EQ(File_Create(FileArg_Path("w"), box), noErr);
        Handle e = HandleOf("E");
        ASSERT_EQ(File_WriteHandle(FileArg_Path("w/box"), FileArg_Path("e1"), false, 0, 0, e),
                  noErr);
        ASSERT_EQ(File_Create(FileArg_Path("w/box"), MakeInfo("nest", true, 2)), noErr);
        ASSERT_EQ(File_WriteHandle(FileArg_Path("w/box/nest"), FileArg_Path("n1"), false, 0, 0, e),
                  noErr);
        Handle_Dispose(e);
    }
};

struct WalkCase {
    const char* label;
    std::uint32_t flags;
    std::vector<std::string> items;
};

class WalkFlags : public FolderWalkTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkFlags, VisitsInOrder) {
    Visit visit;
    ASSERT_EQ(File_Walk(FileArg_Path("w"), record, &visit, GetParam().flags), noErr);
    EXPECT_EQ(visit.items, GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, WalkFlags,
    ::testing::Values(WalkCase{"OneLevel", 0, {"0:w", "1:a.txt", "1:box", "1:sub"}},
                      WalkCase{"Descending",
                               kWalkDescend,
                               {"0:w", "1:a.txt", "1:box", "2:box/e1", "2:box/nest",
                                "3:box/nest/n1", "1:sub", "2:sub/b.txt"}},
                      WalkCase{"ChildrenFirstInReverse",
                               kWalkDescend | kWalkChildrenFirst,
                               {"0:w", "2:sub/b.txt", "1:sub", "3:box/nest/n1", "2:box/nest",
                                "2:box/e1", "1:box", "1:a.txt"}},
                      WalkCase{"ContainersAsFiles",
                               kWalkDescend | kWalkContainersAsFiles,
                               {"0:w", "1:a.txt", "1:box", "1:sub", "2:sub/b.txt"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FolderWalkTest, ProgressCountsTheFirstTwoLevels) {
    Visit visit;
    ASSERT_EQ(File_Walk(FileArg_Path("w"), record, &visit, kWalkDescend), noErr);
    EXPECT_EQ(visit.percents, (std::vector<std::uint32_t>{0, 0, 16, 16, 33, 33, 66, 66}));
}

TEST_F(FolderWalkTest, CallbackStatusEndsTheWalkAndTheCurrentFolderComesBack) {
    const std::string before = FSSpec_Path(File_CurrentFolder()->spec);
    auto stop = [](FileArg, const char*, const FileInfo&, std::uint32_t, std::uint32_t depth,
                   void*) -> OSStatus {
        File_SetCurrentFolder(FileArg_Path("w/sub"), kFileArgNone);
        return depth == 1 ? 5 : noErr;
    };
    EXPECT_EQ(File_Walk(FileArg_Path("w"), stop, nullptr, kWalkDescend), 5);
    EXPECT_EQ(FSSpec_Path(File_CurrentFolder()->spec), before);
}

TEST_F(FolderWalkTest, RootWithoutItemsIsVisitedOnce) {
    std::filesystem::create_directories(path("empty"));
    Visit visit;
    ASSERT_EQ(File_Walk(FileArg_Path("empty"), record, &visit, kWalkDescend), noErr);
    EXPECT_EQ(visit.items, (std::vector<std::string>{"0:empty"}));
}

TEST_F(FolderWalkTest, CallbackMayDeleteTheItemItWasGiven) {
    std::filesystem::create_directories(path("d"));
    for (const char* name : {"1", "2", "3", "4"}) {
        writeFile(std::string("d/") + name, name);
    }
    Visit visit;
    auto remove = [](FileArg root, const char* relativePath, const FileInfo& info, std::uint32_t,
                     std::uint32_t depth, void* refcon) -> OSStatus {
        if (depth == 0) {
            return noErr;
        }
        static_cast<Visit*>(refcon)->items.push_back(info.name);
        const std::string name = std::string(relativePath) + info.name;
        return File_Delete(root, FileArg_Path(name.c_str()));
    };
    ASSERT_EQ(File_Walk(FileArg_Path("d"), remove, &visit, kWalkDescend), noErr);
    EXPECT_EQ(visit.items, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_TRUE(std::filesystem::is_empty(path("d")));
}

TEST_F(FolderWalkTest, SymbolicLinksAreReportedButNotFollowed) {
    std::filesystem::create_directories(path("l/in"));
    writeFile("l/in/f", "f");
    ASSERT_EQ(symlink(path("l").c_str(), path("l/in/loop").c_str()), 0);
    Visit visit;
    ASSERT_EQ(File_Walk(FileArg_Path("l"), record, &visit, kWalkDescend), noErr);
    EXPECT_EQ(visit.items, (std::vector<std::string>{"0:l", "1:in", "2:in/f", "2:in/loop"}));
}

TEST_F(FolderWalkTest, CopyKeepsTheTreesShapeAndContents) {
    std::filesystem::create_directories(path("copy"));
    FileRef destination = nullptr;
    ASSERT_EQ(File_MakeRef(FileArg_Path("copy"), kFileArgNone, &destination), noErr);
    ASSERT_EQ(File_Walk(FileArg_Path("w"), File_CopyCallback,
                        reinterpret_cast<void*>(FileArg_Ref(destination)), kWalkDescend),
              noErr);
    EXPECT_EQ(readFile("copy/a.txt"), "A");
    EXPECT_EQ(readFile("copy/sub/b.txt"), "BB");
    Handle h = nullptr;
    ASSERT_EQ(File_ReadToHandle(FileArg_Path("copy/box/nest"), FileArg_Path("n1"), 10, false, &h),
              noErr);
    EXPECT_EQ(HandleBytes(h), Bytes({'E'}));
    Handle_Dispose(h);
    FileInfo info;
    ASSERT_EQ(File_GetInfo(FileArg_Path("copy"), FileArg_Path("box"), &info, true), noErr);
    EXPECT_EQ(info.container, 1);
    EXPECT_EQ(info.size, 2u);
    File_DisposeRef(FileArg_Ref(destination));
}

TEST_F(FolderWalkTest, CopyWithContainersAsFilesCopiesTheirBytes) {
    std::filesystem::create_directories(path("flat"));
    FileRef destination = nullptr;
    ASSERT_EQ(File_MakeRef(FileArg_Path("flat"), kFileArgNone, &destination), noErr);
    ASSERT_EQ(File_Walk(FileArg_Path("w"), File_CopyCallback,
                        reinterpret_cast<void*>(FileArg_Ref(destination)),
                        kWalkDescend | kWalkContainersAsFiles),
              noErr);
    EXPECT_EQ(readBytes("flat/box"), readBytes("w/box"));
    File_DisposeRef(FileArg_Ref(destination));
}

TEST_F(FolderWalkTest, MemoryArchiveIsWalkedLikeAFolder) {
    Handle image = Handle_New(0);
    FileRef archive = nullptr;
    ASSERT_EQ(File_OpenMemoryArchive(image, true, &archive), noErr);
    ASSERT_EQ(File_Create(FileArg_Ref(archive), MakeInfo("k", true, 1)), noErr);
    ASSERT_EQ(File_Create(FileArg_Ref(archive), MakeInfo("m")), noErr);
    Visit visit;
    ASSERT_EQ(File_Walk(FileArg_Ref(archive), record, &visit, kWalkDescend), noErr);
    EXPECT_EQ(visit.items, (std::vector<std::string>{"0:_Virtual_", "1:k", "1:m"}));
    File_DisposeRef(FileArg_Ref(archive));
    Handle_Dispose(image);
}

} // namespace
