// Escaped names, path text and the steps of resolution.
#include "files/FileRef.h"
#include "FilesTestSupport.h"

namespace {

struct EscapeCase {
    const char* name;
    std::string raw;
    std::string escaped;
};

class EscapeName : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeName, EscapesTheReservedBytes) {
    EXPECT_EQ(Path_EscapeName(GetParam().raw), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EscapeName,
    ::testing::Values(EscapeCase{"Plain", "take 1.aif", "take 1.aif"},
                      EscapeCase{"Separators", "a/b:c\\d", "a%2Fb%3Ac%5Cd"},
                      EscapeCase{"Percent", "100%", "100%25"},
                      EscapeCase{"Controls", std::string("t\tl\nr\r\0", 7), "t%09l%0Ar%0D%00"},
                      EscapeCase{"SixtyThreeEscapedBytes", std::string(63, ':'),
                                 [] {
                                     std::string s;
                                     for (int i = 0; i < 63; ++i)
                                         s += "%3A";
                                     return s;
                                 }()},
                      EscapeCase{"CutBeforeAnEscapeThatDoesNotFit", std::string(254, 'a') + "/",
                                 std::string(254, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnescapeCase {
    const char* name;
    std::string text;
    OSStatus status;
    std::string raw;
};

class UnescapeName : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(UnescapeName, DecodesOrRefuses) {
    std::string raw = "junk";
    EXPECT_EQ(Path_UnescapeName(&raw, GetParam().text.c_str(), GetParam().text.size()),
              GetParam().status);
    EXPECT_EQ(raw, GetParam().raw);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UnescapeName,
    ::testing::Values(UnescapeCase{"Empty", "", noErr, ""},
                      UnescapeCase{"PercentEscape", "50%25", noErr, "50%"},
                      UnescapeCase{"LowerCaseDigits", "a%2fb", noErr, "a/b"},
                      UnescapeCase{"ColonEscapeStaysText", "a%3Ab", noErr, "a%3Ab"},
                      UnescapeCase{"PercentWithoutDigits", "%zz%4", noErr, "%zz%4"},
                      UnescapeCase{"RawSlash", "a/b", kFileErrBadName, ""},
                      UnescapeCase{"RawColon", "a:b", kFileErrBadName, ""},
                      UnescapeCase{"RawBackslash", "a\\b", kFileErrBadName, ""},
                      UnescapeCase{"TooLong", std::string(256, 'x'), kFileErrBadName, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class FileRefTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        std::filesystem::create_directories(path("a"));
        writeFile("a/b", "");
    }
    std::string pathOf(FileRef ref) {
        char text[2048];
        EXPECT_EQ(FileRef_GetPath(ref, text, sizeof text), noErr);
        return text;
    }
};

TEST_F(FileRefTest, PathTextStepsDownAndSkipsEmptyComponents) {
    FileRef base = File_CurrentFolder();
    FileRef one = nullptr;
    FileRef two = nullptr;
    ASSERT_EQ(FileRef_Resolve(base, FileArg_Path("a/b"), &one), noErr);
    ASSERT_EQ(FileRef_Resolve(base, FileArg_Path("a//b/"), &two), noErr);
    EXPECT_EQ(one->spec, two->spec);
    EXPECT_EQ(FSSpec_Path(one->spec), path("a/b"));
    const std::string before = pathOf(base);
    ASSERT_EQ(FileRef_Resolve(base, FileArg_Path(""), nullptr), noErr);
    ASSERT_EQ(FileRef_Resolve(base, FileArg_Path("/"), nullptr), noErr);
    EXPECT_EQ(pathOf(base), before);
    // "." and ".." are names like any other, and no item has them.
    FileRef dots = nullptr;
    EXPECT_EQ(FileRef_Resolve(base, FileArg_Path("a/.."), &dots), kFileErrNotFound);
    EXPECT_EQ(dots, nullptr);
    // Two leading slashes name no volume: the rest steps down from here.
    FileRef rel = nullptr;
    ASSERT_EQ(FileRef_Resolve(base, FileArg_Path("//a"), &rel), noErr);
    EXPECT_EQ(FSSpec_Path(rel->spec), path("a"));
    FileRef_Free(one);
    FileRef_Free(two);
    FileRef_Free(rel);
}

TEST_F(FileRefTest, PathOfAFileAndOfEntriesBelowIt) {
    FileRef ref = nullptr;
    ASSERT_EQ(FileRef_Resolve(File_CurrentFolder(), FileArg_Path("a/b/c/d"), &ref), noErr);
    EXPECT_EQ(ref->innerNames, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(pathOf(ref), "Root" + path("a/b/c/d"));
    char text[2048];
    ASSERT_EQ(FileRef_GetPathWithSeparator(ref, text, sizeof text, ':'), noErr);
    EXPECT_EQ(std::string(text).substr(0, 5), "Root:");
    char small[8];
    ASSERT_EQ(FileRef_GetPath(ref, small, sizeof small), noErr);
    EXPECT_STREQ(small, "Root/tm");
    FSSpec spec;
    EXPECT_EQ(FileRef_GetFSSpec(ref, &spec), kFileErrNotFSItem);
    EXPECT_EQ(FSSpec_Path(spec), path("a/b"));
    // The parent of an entry drops only the last inner name.
    ASSERT_EQ(FileRef_Resolve(ref, kFileArgParent, nullptr), noErr);
    EXPECT_EQ(ref->innerNames, (std::vector<std::string>{"c"}));
    FileRef_Free(ref);
}

TEST_F(FileRefTest, ParentOfAVolumeRootFailsAndLeavesTheReference) {
    FileRef root = nullptr;
    ASSERT_EQ(FileRef_Resolve(File_CurrentFolder(), 1, &root), noErr);
    EXPECT_EQ(pathOf(root), "Root");
    EXPECT_EQ(FileRef_Resolve(root, kFileArgParent, nullptr), kFileErrBadRef);
    EXPECT_EQ(pathOf(root), "Root");
    FileRef byName = nullptr;
    ASSERT_EQ(FileRef_Resolve(File_CurrentFolder(), FileArg_Path("/Root"), &byName), noErr);
    EXPECT_EQ(byName->spec, root->spec);
    FileRef none = nullptr;
    EXPECT_EQ(FileRef_Resolve(File_CurrentFolder(), FileArg_Path("/NoSuchVolume/x"), &none),
              kFileErrNotFound);
    FileRef_Free(root);
    FileRef_Free(byName);
}

TEST_F(FileRefTest, FailedStepLeavesTheCallersReferenceAsItWas) {
    FileRef ref = nullptr;
    ASSERT_EQ(File_MakeRef(FileArg_Path("a"), kFileArgNone, &ref), noErr);
    const FSSpec before = ref->spec;
    EXPECT_EQ(FileRef_Resolve(ref, FileArg_Path("missing/more"), nullptr), kFileErrNotFound);
    EXPECT_EQ(ref->spec, before);
    EXPECT_EQ(FileRef_Resolve(ref, FileArg_Path("b%3Ax"), nullptr), kFileErrNotFound);
    ASSERT_EQ(FileRef_Resolve(ref, FileArg_Path("b"), nullptr), noErr);
    EXPECT_EQ(FSSpec_Path(ref->spec), path("a/b"));
    File_DisposeRef(FileArg_Ref(ref));
    EXPECT_FALSE(FileRef_IsRegistered(FileArg_Ref(ref)));
}

TEST_F(FileRefTest, VolumeMountedElsewhereIsFoundAgainByItsDevice) {
    FileRef ref = nullptr;
    ASSERT_EQ(File_MakeRef(FileArg_Path("a"), kFileArgNone, &ref), noErr);
    ref->spec.volumeRoot = "/no/longer/here";
    FileRef moved = nullptr;
    ASSERT_EQ(FileRef_Resolve(ref, FileArg_Path("b"), &moved), noErr);
    EXPECT_EQ(FSSpec_Path(moved->spec), path("a/b"));
    FileRef_Free(moved);
    ref->spec.volumeDevice = ~0ull;
    EXPECT_EQ(FileRef_Resolve(ref, kFileArgNone, &moved), kFileErrBadRef);
    EXPECT_EQ(moved, nullptr);
    File_DisposeRef(FileArg_Ref(ref));
}

} // namespace
