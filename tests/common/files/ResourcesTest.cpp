// Resources read from the container beside the application.
#include "files/Resources.h"
#include "FilesTestSupport.h"

namespace {

class ResourcesTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        Handle image = Handle_New(0);
        FileRef archive = nullptr;
        ASSERT_EQ(File_OpenMemoryArchive(image, true, &archive), noErr);
        ASSERT_EQ(File_Create(FileArg_Ref(archive), MakeInfo("scpt", true, 2)), noErr);
        put(archive, "scpt/128 iTunes", "compiled bytes");
        put(archive, "scpt/129", "other");
        File_DisposeRef(FileArg_Ref(archive));
        ASSERT_EQ(File_WriteHandle(kFileArgNone, FileArg_Path("app.rsrc"), false, 0, 0, image),
                  noErr);
        Handle_Dispose(image);
        Res_SetAppResourcePath(path("app.rsrc"));
    }
    void TearDown() override {
        Res_SetAppResourcePath("");
        FilesTest::TearDown();
    }
    static void put(FileRef archive, const char* name, const std::string& text) {
        Handle h = HandleOf(text);
        ASSERT_EQ(File_WriteHandle(FileArg_Ref(archive), FileArg_Path(name), false, 0, 0, h),
                  noErr);
        Handle_Dispose(h);
    }
};

TEST_F(ResourcesTest, ReadsByNumberAndByName) {
    ASSERT_EQ(Res_GetAppResFile(), 1);
    Handle h = nullptr;
    ASSERT_EQ(Res_ReadToHandle(1, 129, FourCharCodeOf("scpt"), 100, false, &h), noErr);
    EXPECT_EQ(HandleBytes(h), Bytes({'o', 't', 'h', 'e', 'r'}));
    Handle_Dispose(h);
    ASSERT_EQ(Res_ReadNamedToHandle(1, "iTunes", FourCharCodeOf("scpt"), 100, true, &h), noErr);
    EXPECT_EQ(HandleBytes(h).size(), 14u);
    Handle_Dispose(h);
    ASSERT_EQ(Res_ReadToHandle(1, 128, FourCharCodeOf("scpt"), 100, false, &h), noErr);
    Handle_Dispose(h);
}

TEST_F(ResourcesTest, MissingOrTooLargeResourcesAreRefused) {
    Handle h = nullptr;
    EXPECT_EQ(Res_ReadToHandle(1, 128, FourCharCodeOf("scpt"), 13, false, &h), kLibErrNoMemory);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Res_ReadToHandle(1, 7, FourCharCodeOf("scpt"), 100, false, &h), kFileErrNotFound);
    EXPECT_EQ(Res_ReadToHandle(1, 128, FourCharCodeOf("none"), 100, false, &h), kFileErrNotFound);
    EXPECT_EQ(Res_ReadNamedToHandle(1, "", FourCharCodeOf("scpt"), 100, false, &h),
              kFileErrNotFound);
    Res_SetAppResourcePath(path("missing.rsrc"));
    EXPECT_EQ(Res_GetAppResFile(), 0);
    EXPECT_EQ(Res_ReadToHandle(1, 128, FourCharCodeOf("scpt"), 100, false, &h), kFileErrNotFound);
}

} // namespace
