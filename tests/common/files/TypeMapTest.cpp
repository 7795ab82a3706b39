// The type map's search order: resource rows, the user's mappings, then the built-in rows.
#include "files/TypeMap.h"
#include "FilesTestSupport.h"
#include "files/Resources.h"

namespace {

struct LookupCase {
    const char* label;
    const char* name; // null: by type
    OSType type;
    OSType wantType;
    OSType wantCreator;
};

class TypeMapLookup : public FilesTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(TypeMapLookup, FindsTheRow) {
    TypeMapRow row;
    TypeMap_Lookup(TypeMap_Current(), GetParam().name, GetParam().type, &row);
    EXPECT_EQ(row.type, GetParam().wantType);
    EXPECT_EQ(row.creator, GetParam().wantCreator);
}

constexpr OSType C(const char (&t)[5]) {
    return FourCharCodeOf(t);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TypeMapLookup,
    ::testing::Values(
        LookupCase{"UpperCaseExtension", "photo.JPG", 0, C("JPEG"), C("ogle")},
        LookupCase{"NonPreferredExtension", "photo.jpeg", 0, C("JPEG"), C("ogle")},
        LookupCase{"TypeWithoutPreferredRow", nullptr, C("PNG "), C("PNG "), C("ogle")},
        LookupCase{"TypeWithPreferredRow", nullptr, C("PNGf"), C("PNGf"), C("ogle")},
        LookupCase{"ExtensionBeatsType", "x.png", C("TEXT"), C("PNGf"), C("ogle")},
        LookupCase{"UnknownExtension", "a.zzz", C("TEXT"), C("????"), C("????")},
        LookupCase{"NameWithoutDotIsItsOwnExtension", "TEXT", 0, C("TEXT"), C("ttxt")},
        LookupCase{"TrailingDotGoesByType", "name.", C("PICT"), C("PICT"), C("ttxt")},
        LookupCase{"FirstFourCharacters", "notes.texts", 0, C("TEXT"), C("ttxt")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TypeMapKey, PacksUpToFourLowerCaseCharacters) {
    EXPECT_EQ(TypeMap_PackExtension("a.txt"), 0x74787400u);
    EXPECT_EQ(TypeMap_PackExtension("b.JPEG"), 0x6A706567u);
    EXPECT_EQ(TypeMap_PackExtension("c."), 0u);
    EXPECT_EQ(TypeMap_PackExtension(""), 0u);
    EXPECT_EQ(TypeMap_PackExtension(nullptr), 0u);
}

class TypeMapTest : public FilesTest {};

TEST_F(TypeMapTest, ExtensionAndCreatorForAType) {
    char extension[5];
    OSType creator = 0;
    File_ExtensionForType(C("TEXT"), extension, &creator);
    EXPECT_STREQ(extension, "txt");
    EXPECT_EQ(creator, C("ttxt"));
    File_ExtensionForType(C("NONE"), extension, &creator);
    EXPECT_STREQ(extension, "");
    EXPECT_EQ(creator, C("????"));
}

TEST_F(TypeMapTest, AddedPreferredRowWinsAndPlainRowLosesToBuiltInPreferred) {
    OSType type = 0, creator = 0;
    ASSERT_EQ(File_AddTypeMapping(C("PNG "), "png", C("mine"), false), noErr);
    File_TypeForName("x.png", &type, &creator);
    EXPECT_EQ(type, C("PNGf"));
    ASSERT_EQ(File_AddTypeMapping(C("PNGx"), "png", C("mine"), true), noErr);
    File_TypeForName("x.png", &type, &creator);
    EXPECT_EQ(type, C("PNGx"));
    EXPECT_EQ(creator, C("mine"));
}

TEST_F(TypeMapTest, UserMappingsComeBeforeBuiltInRowsAndResourceRowsBeforeThem) {
    std::filesystem::create_directories(path("config/InternetConfig"));
    writeFile("config/InternetConfig/Mapping",
              "# user rows\ntxt\tTEXT\tuser\tpreferred\nbad line\nwav\tWAVE\tplay\n");
    // The application's resources: an 'FMap' folder holding resource 0.
    Handle image = Handle_New(0);
    FileRef archive = nullptr;
    ASSERT_EQ(File_OpenMemoryArchive(image, true, &archive), noErr);
    ASSERT_EQ(File_Create(FileArg_Ref(archive), MakeInfo("FMap", true, 1)), noErr);
    const unsigned char row[16] = {'W', 'A', 'V', 'E', 'r', 's', 'r', 'c',
                                   'w', 'a', 'v', 0,   0,   0,   0,   1};
    Handle rowHandle = Handle_FromData(row, 16);
    ASSERT_EQ(
        File_WriteHandle(FileArg_Ref(archive), FileArg_Path("FMap/0"), false, 0, 0, rowHandle),
        noErr);
    File_DisposeRef(FileArg_Ref(archive));
    ASSERT_EQ(File_WriteHandle(kFileArgNone, FileArg_Path("app.rsrc"), false, 0, 0, image), noErr);
    Res_SetAppResourcePath(path("app.rsrc"));
    File_Shutdown();
    ASSERT_EQ(File_Startup(), noErr);
    OSType type = 0, creator = 0;
    File_TypeForName("a.txt", &type, &creator);
    EXPECT_EQ(creator, C("user"));
    File_TypeForName("a.wav", &type, &creator);
    EXPECT_EQ(creator, C("rsrc"));
    Res_SetAppResourcePath("");
    Handle_Dispose(rowHandle);
    Handle_Dispose(image);
}

} // namespace
