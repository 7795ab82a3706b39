// CHNK containers written through memory archives and compared byte for byte.
#include "FilesTestSupport.h"
#include "files/FolderWalk.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr OSType kText = FourCharCodeOf("TEXT");
constexpr std::uint32_t kReadWrite = kChunkFlagReadable | kChunkFlagWritable;

class ChunkFileTest : public FilesTest {
protected:
    void TearDown() override {
        if (archive_ != nullptr) {
            File_DisposeRef(FileArg_Ref(archive_));
        }
        if (handle_ != nullptr) {
            Handle_Dispose(handle_);
        }
        FilesTest::TearDown();
    }
    void create(const char* name, bool folder = false, std::uint32_t slots = 0) {
        ASSERT_EQ(
            File_Create(FileArg_Ref(archive_), MakeInfo(name, folder, slots, folder ? 0 : kText)),
            noErr);
    }
    Bytes bytes() const { return HandleBytes(handle_); }
    // "e0", "e1"...: appended, since GCC 12 at -O3 falsely warns (-Wrestrict) on "e" + a
    // temporary string.
    static std::string entryName(std::uint32_t i) {
        return std::string("e").append(std::to_string(i));
    }
    // "a" with ten bytes at 820, then "b" with four right after it.
    void twoEntries() {
        archive_ = openArchive(&handle_);
        create("a");
        create("b");
        ASSERT_EQ(writeEntry(archive_, "a", "0123456789"), noErr);
        ASSERT_EQ(writeEntry(archive_, "b", "WXYZ"), noErr);
    }

    Handle handle_ = nullptr;
    FileRef archive_ = nullptr;
};

TEST_F(ChunkFileTest, NewArchiveIsAnEmptyTenSlotContainerOf820Bytes) {
    archive_ = openArchive(&handle_);
    EXPECT_EQ(bytes(), ChunkImage(10).bytes());
    EXPECT_EQ(bytes().size(), 820u);
}

struct SlotCase {
    std::uint32_t asked;
    std::uint32_t made;
};

class FormatSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(FormatSlots, SlotCountOutsideOneToThousandBecomesTen) {
    Handle h = Handle_New(0);
    ByteStream* stream = nullptr;
    ASSERT_EQ(MemStream_Open(h, true, &stream), noErr);
    ASSERT_EQ(ChunkFile_Format(stream, GetParam().asked), noErr);
    ByteStream_Close(stream);
    EXPECT_EQ(HandleBytes(h), ChunkImage(GetParam().made).bytes());
    Handle_Dispose(h);
}

INSTANTIATE_TEST_SUITE_P(Counts, FormatSlots,
                         ::testing::Values(SlotCase{0, 10}, SlotCase{1, 1}, SlotCase{1000, 1000},
                                           SlotCase{1001, 10}),
                         [](const auto& info) {
                             return "Asked" + std::to_string(info.param.asked);
                         });

TEST_F(ChunkFileTest, FormatRefusesAStreamThatIsNotEmpty) {
    Handle h = HandleOf("x");
    ByteStream* stream = nullptr;
    ASSERT_EQ(MemStream_Open(h, true, &stream), noErr);
    EXPECT_EQ(ChunkFile_Format(stream, 10), kFileErrBadContainer);
    ByteStream_Close(stream);
    Handle_Dispose(h);
}

TEST_F(ChunkFileTest, LastRegionGrowsInPlaceAtTheEnd) {
    archive_ = openArchive(&handle_);
    create("a");
    ASSERT_EQ(writeEntry(archive_, "a", "0123456789"), noErr);
    EXPECT_EQ(bytes(), ChunkImage(10)
                           .slot(20, 0, "a", kReadWrite, 820, 10, kText)
                           .data(820, "0123456789")
                           .bytes());
    ASSERT_EQ(writeEntry(archive_, "a", "ab", 10), noErr);
    EXPECT_EQ(bytes(), ChunkImage(10)
                           .slot(20, 0, "a", kReadWrite, 820, 12, kText)
                           .data(820, "0123456789ab")
                           .bytes());
}

TEST_F(ChunkFileTest, GrowingARegionInTheMiddleMovesItAndZeroesItsOldPlace) {
    twoEntries();
    ASSERT_EQ(writeEntry(archive_, "a", "!!!!!", 10), noErr);
    EXPECT_EQ(bytes(), ChunkImage(10)
                           .slot(20, 0, "a", kReadWrite, 834, 15, kText)
                           .slot(20, 1, "b", kReadWrite, 830, 4, kText)
                           .data(830, "WXYZ")
                           .data(834, "0123456789!!!!!")
                           .bytes());
}

TEST_F(ChunkFileTest, ShrinkingInTheMiddleKeepsTheOffsetAndClearsTheTail) {
    twoEntries();
    ByteStream* stream = nullptr;
    ASSERT_EQ(File_OpenStream(FileArg_Ref(archive_), FileArg_Path("a"), true, &stream), noErr);
    ASSERT_EQ(ByteStream_SetSize(stream, 3), noErr);
    ByteStream_Close(stream);
    EXPECT_EQ(bytes(), ChunkImage(10)
                           .slot(20, 0, "a", kReadWrite, 820, 3, kText)
                           .slot(20, 1, "b", kReadWrite, 830, 4, kText)
                           .data(820, "012")
                           .data(830, "WXYZ")
                           .bytes());
}

TEST_F(ChunkFileTest, DeletedEntryLeavesZerosWhereItsDataWas) {
    archive_ = openArchive(&handle_);
    create("a");
    create("b");
    ASSERT_EQ(writeEntry(archive_, "a", "secret-bytes"), noErr);
    ASSERT_EQ(writeEntry(archive_, "b", "WXYZ"), noErr);
    ASSERT_EQ(File_Delete(FileArg_Ref(archive_), FileArg_Path("a")), noErr);
    EXPECT_EQ(bytes(), ChunkImage(10)
                           .slot(20, 1, "b", kReadWrite, 832, 4, kText)
                           .resize(836)
                           .data(832, "WXYZ")
                           .bytes());
    ASSERT_EQ(File_Delete(FileArg_Ref(archive_), FileArg_Path("b")), noErr);
    EXPECT_EQ(bytes(), ChunkImage(10).resize(832).bytes()); // the last region is cut off
}

TEST_F(ChunkFileTest, EleventhEntryDoublesTheTableInPlaceWhenItEndsTheContainer) {
    archive_ = openArchive(&handle_);
    ChunkImage expected(20);
    for (int i = 0; i <= 10; ++i) {
        const std::string name = entryName(std::uint32_t(i));
        create(name.c_str());
        expected.slot(20, std::uint32_t(i), name, kReadWrite, 0, 0, kText);
    }
    EXPECT_EQ(bytes(), expected.bytes());
    FileInfo info;
    ASSERT_EQ(File_GetInfo(FileArg_Ref(archive_), kFileArgNone, &info, true), noErr);
    EXPECT_EQ(info.size, 11u);
}

TEST_F(ChunkFileTest, DoublingATableFollowedByDataMovesItAndZeroesTheOldTable) {
    archive_ = openArchive(&handle_);
    create("e0");
    ASSERT_EQ(writeEntry(archive_, "e0", "D"), noErr);
    for (int i = 1; i <= 10; ++i) {
        create(entryName(std::uint32_t(i)).c_str());
    }
    ChunkImage expected(20, 821);
    expected.resize(821 + 1600).data(820, "D");
    expected.slot(821, 0, "e0", kReadWrite, 820, 1, kText);
    for (std::uint32_t i = 1; i <= 10; ++i) {
        expected.slot(821, i, entryName(i), kReadWrite, 0, 0, kText);
    }
    EXPECT_EQ(bytes(), expected.bytes());
}

TEST_F(ChunkFileTest, FolderEntryHoldsANestedContainerWithItsOwnEntries) {
    archive_ = openArchive(&handle_);
    create("f", true, 2);
    FileRef folder = nullptr;
    ASSERT_EQ(File_MakeRef(FileArg_Ref(archive_), FileArg_Path("f"), &folder), noErr);
    ASSERT_EQ(File_Create(FileArg_Ref(folder), MakeInfo("x", false, 0, kText)), noErr);
    ASSERT_EQ(writeEntry(folder, "x", "abc"), noErr);
    const std::uint32_t folderFlags = kReadWrite | kChunkFlagFolder;
    ChunkImage nested(2);
    nested.slot(20, 0, "x", kReadWrite, 180, 3, kText).data(180, "abc");
    ChunkImage expected(10);
    expected.slot(20, 0, "f", folderFlags, 820, 183, 0);
    for (std::size_t i = 0; i < nested.bytes().size(); ++i) {
        expected.resize(std::max<std::size_t>(expected.bytes().size(), 820 + i + 1));
    }
    Bytes want = expected.bytes();
    std::copy(nested.bytes().begin(), nested.bytes().end(), want.begin() + 820);
    EXPECT_EQ(bytes(), want);

    FileInfo info;
    ASSERT_EQ(File_GetInfo(FileArg_Ref(archive_), FileArg_Path("f"), &info, true), noErr);
    EXPECT_EQ(info.folder, 1);
    EXPECT_EQ(info.container, 1);
    EXPECT_EQ(info.size, 1u);
    ASSERT_EQ(File_GetInfo(FileArg_Ref(archive_), FileArg_Path("f/x"), &info, true), noErr);
    EXPECT_EQ(info.size, 3u);
    File_DisposeRef(FileArg_Ref(folder));
}

// Containers nested `depth` deep, each holding the next as folder "d" right after its own
// one-slot table; the innermost holds the text file "t". Level k starts at byte 100 * k.
Bytes nestedImage(std::uint32_t depth) {
    const std::size_t total = 100 * std::size_t(depth) + 2;
    Bytes bytes(total, 0);
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
        }
    };
    for (std::uint32_t level = 0; level < depth; ++level) {
        const std::size_t at = 100 * std::size_t(level);
        const bool innermost = level + 1 == depth;
        std::memcpy(bytes.data() + at, "CHNK", 4);
        put(at + 4, 20);
        put(at + 8, 20);
        put(at + 12, 80);
        put(at + 16, 1);
        bytes[at + 20] = innermost ? 't' : 'd';
        put(at + 84, innermost ? kReadWrite : kReadWrite | kChunkFlagFolder);
        put(at + 88, 100);
        put(at + 92, std::uint32_t(total - at - 100));
        put(at + 96, innermost ? kText : 0);
    }
    bytes[total - 2] = 'h';
    bytes[total - 1] = 'i';
    return bytes;
}

std::string nestedPath(std::uint32_t depth) {
    std::string path;
    for (std::uint32_t level = 1; level < depth; ++level) {
        path += "d/";
    }
    return path + "t";
}

struct DepthCase {
    const char* name;
    std::uint32_t depth;
    OSStatus read;
};

class NestingDepth : public FilesTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(NestingDepth, ContainersNestUpToTheLimitAndNoFurther) {
    const DepthCase& c = GetParam();
    Bytes bytes = nestedImage(c.depth);
    Handle image = Handle_FromData(bytes.data(), std::int32_t(bytes.size()));
    FileRef archive = nullptr;
    ASSERT_EQ(File_OpenMemoryArchive(image, false, &archive), noErr);
    Handle read = nullptr;
    EXPECT_EQ(File_ReadToHandle(FileArg_Ref(archive), FileArg_Path(nestedPath(c.depth).c_str()),
                                100, false, &read),
              c.read);
    if (read != nullptr) {
        EXPECT_EQ(HandleBytes(read), Bytes({'h', 'i'}));
        Handle_Dispose(read);
    }
    File_DisposeRef(FileArg_Ref(archive));
    Handle_Dispose(image);
}

INSTANTIATE_TEST_SUITE_P(Depths, NestingDepth,
                         ::testing::Values(DepthCase{"AtTheLimit", kChunkMaxDepth, noErr},
                                           DepthCase{"OneTooDeep", kChunkMaxDepth + 1,
                                                     kFileErrBadRef}),
                         [](const auto& info) { return std::string(info.param.name); });

// Thousands of levels would overflow the stack of a walk that followed them all.
TEST_F(FilesTest, AWalkOfThousandsOfNestedContainersStopsAtTheDeepestNesting) {
    Bytes bytes = nestedImage(3200);
    Handle image = Handle_FromData(bytes.data(), std::int32_t(bytes.size()));
    FileRef archive = nullptr;
    ASSERT_EQ(File_OpenMemoryArchive(image, false, &archive), noErr);
    std::uint32_t deepest = 0;
    auto note = [](FileArg, const char*, const FileInfo&, std::uint32_t, std::uint32_t depth,
                   void* refcon) -> OSStatus {
        auto* deepest = static_cast<std::uint32_t*>(refcon);
        *deepest = std::max(*deepest, depth);
        return noErr;
    };
    File_Walk(FileArg_Ref(archive), note, &deepest, kWalkDescend);
    EXPECT_GT(deepest, 0u);
    EXPECT_LE(deepest, kChunkMaxDepth);
    File_DisposeRef(FileArg_Ref(archive));
    Handle_Dispose(image);
}

TEST_F(ChunkFileTest, AFolderBeyondTheDeepestNestingIsNotCreated) {
    Bytes bytes = nestedImage(kChunkMaxDepth);
    handle_ = Handle_FromData(bytes.data(), std::int32_t(bytes.size()));
    ASSERT_EQ(File_OpenMemoryArchive(handle_, true, &archive_), noErr);
    std::string innermost = nestedPath(kChunkMaxDepth);
    innermost.resize(innermost.size() - 1); // the folder holding "t"
    FileRef folder = nullptr;
    ASSERT_EQ(File_MakeRef(FileArg_Ref(archive_), FileArg_Path(innermost.c_str()), &folder), noErr);
    EXPECT_EQ(File_Create(FileArg_Ref(folder), MakeInfo("deeper", true, 1, 0)),
              kFileErrBadContainer);
    EXPECT_EQ(File_Create(FileArg_Ref(folder), MakeInfo("file", false, 0, kText)), noErr);
    File_DisposeRef(FileArg_Ref(folder));
}

TEST_F(ChunkFileTest, ImageWrittenOutReadsBackThroughANewArchive) {
    archive_ = openArchive(&handle_);
    create("notes.txt");
    ASSERT_EQ(writeEntry(archive_, "notes.txt", "hello"), noErr);
    File_DisposeRef(FileArg_Ref(archive_));
    archive_ = nullptr;
    Handle copy = Handle_Duplicate(handle_);
    FileRef again = nullptr;
    ASSERT_EQ(File_OpenMemoryArchive(copy, false, &again), noErr);
    Handle read = nullptr;
    ASSERT_EQ(File_ReadToHandle(FileArg_Ref(again), FileArg_Path("notes.txt"), 100, false, &read),
              noErr);
    EXPECT_EQ(HandleBytes(read), Bytes({'h', 'e', 'l', 'l', 'o'}));
    FileInfo info;
    ASSERT_EQ(File_GetInfo(FileArg_Ref(again), FileArg_Path("notes.txt"), &info, true), noErr);
    EXPECT_EQ(info.creator, FourCharCodeOf("ttxt")); // from the type map
    Handle_Dispose(read);
    File_DisposeRef(FileArg_Ref(again));
    Handle_Dispose(copy);
}

TEST_F(ChunkFileTest, NamesAreCutTo63AndTheEmptyNameMatchesAFreeSlot) {
    archive_ = openArchive(&handle_);
    const std::string longName(70, 'n');
    create(longName.c_str());
    FileInfo info;
    ASSERT_EQ(File_GetIndexedInfo(FileArg_Ref(archive_), 0, &info, true), noErr);
    EXPECT_EQ(std::string(info.name), std::string(63, 'n'));
    EXPECT_EQ(File_Create(FileArg_Ref(archive_), MakeInfo("")), kFileErrExists);
    EXPECT_EQ(File_Create(FileArg_Ref(archive_), MakeInfo(longName.c_str())), kFileErrExists);
    EXPECT_EQ(File_GetIndexedInfo(FileArg_Ref(archive_), 1, &info, true), kFileErrNotFound);
}

TEST_F(ChunkFileTest, UnreadableEntryCannotBeOpenedAndOpenEntryCannotBeDeleted) {
    archive_ = openArchive(&handle_);
    FileInfo hidden = MakeInfo("locked");
    hidden.readable = 0;
    ASSERT_EQ(File_Create(FileArg_Ref(archive_), hidden), noErr);
    ByteStream* stream = nullptr;
    EXPECT_EQ(File_OpenStream(FileArg_Ref(archive_), FileArg_Path("locked"), false, &stream),
              kFileErrLocked);
    create("open");
    ASSERT_EQ(File_OpenStream(FileArg_Ref(archive_), FileArg_Path("open"), false, &stream), noErr);
    EXPECT_EQ(File_Delete(FileArg_Ref(archive_), FileArg_Path("open")), kFileErrBusy);
    // Opened for reading from a writable container, the entry still takes writes.
    EXPECT_EQ(ByteStream_Write(stream, 2, "ok"), noErr);
    EXPECT_EQ(ByteStream_SetPos(stream, 3), kFileErrEOF);
    ByteStream_Close(stream);
    EXPECT_EQ(File_Delete(FileArg_Ref(archive_), FileArg_Path("open")), noErr);
}

TEST_F(ChunkFileTest, UniqueNamesCountUpWithTheLowDigitFirst) {
    archive_ = openArchive(&handle_);
    std::string first, second;
    ASSERT_EQ(File_MakeUniqueName(FileArg_Ref(archive_), "tmp", ".dat", &first), noErr);
    ASSERT_EQ(File_MakeUniqueName(FileArg_Ref(archive_), "tmp", ".dat", &second), noErr);
    ASSERT_EQ(first.size(), 11u);
    EXPECT_EQ(first.substr(0, 3), "tmp");
    EXPECT_EQ(first.substr(7), ".dat");
    auto value = [](const std::string& name) {
        unsigned v = 0;
        for (int i = 3; i >= 0; --i) {
            v = v * 16 + unsigned(std::stoi(name.substr(3 + std::size_t(i), 1), nullptr, 16));
        }
        return v;
    };
    EXPECT_EQ(value(second), (value(first) + 1) & 0xFFFF);
    std::string bad;
    EXPECT_EQ(File_MakeUniqueName(FileArg_Ref(archive_), "a%b", nullptr, &bad), kFileErrBadName);
    EXPECT_EQ(
        File_MakeUniqueName(FileArg_Ref(archive_), std::string(251, 'p').c_str(), nullptr, &bad),
        kFileErrBadName);
}

struct BadImage {
    const char* name;
    Bytes bytes;
};

class LoadRefuses : public ::testing::TestWithParam<BadImage> {};

TEST_P(LoadRefuses, ImageThatDoesNotValidate) {
    Handle h = Handle_FromData(GetParam().bytes.data(), std::int32_t(GetParam().bytes.size()));
    ByteStream* stream = nullptr;
    ASSERT_EQ(MemStream_Open(h, false, &stream), noErr);
    EXPECT_EQ(ChunkFile_Load(stream), kFileErrBadContainer);
    EXPECT_FALSE(stream->containerLoaded);
    EXPECT_EQ(stream->position, 0u);
    ByteStream_Close(stream);
    Handle_Dispose(h);
}

Bytes image(std::uint32_t slots, std::uint32_t tableOffset = 20) {
    return ChunkImage(slots, tableOffset).bytes();
}

Bytes with(Bytes bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Images, LoadRefuses,
    ::testing::Values(
        BadImage{"Short", Bytes(19, 0)}, BadImage{"NoTag", with(image(1), 0, 0x43484E4Bu + 1)},
        BadImage{"HeaderTooSmall", with(image(1), 4, 19)},
        BadImage{"HeaderBeyondEnd", with(image(1), 4, 5000)},
        BadImage{"TableBeyondEnd", with(image(1), 8, 90)},
        BadImage{"CountWrapsIn32Bits", with(image(1), 16, 0x80000000u / 40)},
        BadImage{"EntrySizeBelow80", with(image(2), 12, 40)},
        BadImage{"ZeroSlots", with(image(1), 16, 0)},
        BadImage{"EntryRegionBeyondEnd",
                 ChunkImage(1).slot(20, 0, "a", 3, 90, 0xFFFFFFF0u, 0).bytes()},
        BadImage{"EntryRegionOverHeader", ChunkImage(1).slot(20, 0, "a", 3, 4, 8, 0).bytes()},
        BadImage{"DuplicateNamesAfterTheCut", ChunkImage(2)
                                                  .slot(20, 0, std::string(63, 'q'), 3, 0, 0, 0)
                                                  .slot(20, 1, std::string(63, 'q'), 3, 0, 0, 0)
                                                  .bytes()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChunkFileTest, NameWithoutTerminatorIsReadAsItsFirst63Bytes) {
    Bytes raw = ChunkImage(1).bytes();
    std::memset(raw.data() + 20, 'z', 64);
    raw[20 + 67] = 3; // readable and writable
    Handle h = Handle_FromData(raw.data(), std::int32_t(raw.size()));
    FileRef archive = nullptr;
    ASSERT_EQ(File_OpenMemoryArchive(h, false, &archive), noErr);
    FileInfo info;
    ASSERT_EQ(File_GetIndexedInfo(FileArg_Ref(archive), 0, &info, true), noErr);
    EXPECT_EQ(std::string(info.name), std::string(63, 'z'));
    File_DisposeRef(FileArg_Ref(archive));
    Handle_Dispose(h);
}

} // namespace
