// The spool store: records written through the ring come back from the file byte for byte,
// the file is made and removed safely, and a reader never reads past the records.
#include "libAVCapture/AVCaptureStore.h"
#include "libAVCapture/AVCaptureRecords.h"
#include "libAVCapture/AVCaptureStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<UInt8>;
namespace fs = std::filesystem;

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/avstoreXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override {
        delete store;
        fs::remove_all(dir);
    }

    // Writes records of the given lengths, each filled with its own byte pattern.
    Bytes WriteRecords(const std::vector<UInt32>& lengths) {
        Bytes all;
        UInt8 seed = 1;
        for (UInt32 length : lengths) {
            store->Lock();
            UInt8* p = store->PrepareBuffer(length);
            EXPECT_NE(p, nullptr);
            for (UInt32 i = 0; i < length; ++i)
                p[i] = UInt8(seed + i * 7);
            all.insert(all.end(), p, p + length);
            store->CommitBuffer(0);
            store->Unlock();
            ++seed;
        }
        return all;
    }

    // Reads everything back through the playback interface, so many bytes at a time.
    Bytes ReadBack(UInt32 step) {
        Bytes all;
        for (;;) {
            UInt32 granted = 0;
            const UInt8* p = store->PrepareBuffer(step, &granted);
            if (p == nullptr || granted == 0)
                break;
            all.insert(all.end(), p, p + granted);
            store->CommitBuffer(granted);
        }
        return all;
    }

    fs::path dir;
    AVCaptureStore* store = nullptr;
};

TEST_F(StoreTest, RingSizeIsAtLeastHalfAMegabyteInWholePages) {
    const UInt32 page = UInt32(sysconf(_SC_PAGESIZE));
    const struct {
        UInt32 asked, expected;
    } cases[] = {{100 * 1024, 512 * 1024},
                 {600 * 1024, (600 * 1024 + page - 1) / page * page},
                 {600 * 1024 + 1, (600 * 1024 + 1 + page - 1) / page * page}};
    for (const auto& c : cases) {
        ASSERT_EQ(AVCaptureStore::CreateWithVRefNum(&store, -32768, c.asked), kLibNoErr);
        EXPECT_EQ(store->RingSize(), c.expected) << c.asked;
        delete store;
        store = nullptr;
    }
}

TEST_F(StoreTest, RecordsComeBackByteExactAcrossTheRingsEnd) {
    const fs::path path = dir / "spool";
    ASSERT_EQ(AVCaptureStore::CreateWithPath(&store, path.c_str(), 0), kLibNoErr);
    // Five times the ring, in records of awkward lengths: many of them straddle its end.
    std::vector<UInt32> lengths;
    for (UInt32 total = 0; total < 5 * store->RingSize(); total += lengths.back())
        lengths.push_back(16 * (1 + (lengths.size() * 37) % 900) + 8);
    const Bytes written = WriteRecords(lengths);
    ASSERT_EQ(store->PrepareForPlayback(), kLibNoErr);
    EXPECT_EQ(store->DataLength(), written.size());
    EXPECT_EQ(ReadFile(path), written) << "the spool file holds the records and nothing else";
    EXPECT_EQ(ReadBack(40000), written);
    // Playback again rewinds to the first record.
    ASSERT_EQ(store->PrepareForPlayback(), kLibNoErr);
    EXPECT_EQ(ReadBack(16), written);
}

TEST_F(StoreTest, GivenBackBytesOfAReservationAreNotWritten) {
    ASSERT_EQ(AVCaptureStore::CreateWithVRefNum(&store, -32768, 0), kLibNoErr);
    store->Lock();
    UInt8* p = store->PrepareBuffer(0x8000);
    std::memset(p, 0x5A, 100);
    store->CommitBuffer(0x8000 - 100);
    UInt8* q = store->PrepareBuffer(16);
    EXPECT_EQ(q, p + 100) << "the next record follows the committed bytes";
    std::memset(q, 0x33, 16);
    store->CommitBuffer(0);
    store->Unlock();
    ASSERT_EQ(store->PrepareForPlayback(), kLibNoErr);
    Bytes expected(100, 0x5A);
    expected.reserve(116); // GCC 12 at -O3 falsely warns (-Warray-bounds) on the insert's regrowth
    expected.insert(expected.end(), 16, 0x33);
    EXPECT_EQ(ReadBack(4096), expected);
}

TEST_F(StoreTest, PlaybackGrantsOnlyWhatIsLeft) {
    ASSERT_EQ(AVCaptureStore::CreateWithVRefNum(&store, -32768, 0), kLibNoErr);
    const Bytes written = WriteRecords({48});
    ASSERT_EQ(store->PrepareForPlayback(), kLibNoErr);
    UInt32 granted = 0;
    ASSERT_NE(store->PrepareBuffer(32, &granted), nullptr);
    store->CommitBuffer(32);
    const UInt8* p = store->PrepareBuffer(32, &granted);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(granted, 16u);
    EXPECT_EQ(Bytes(p, p + 16), Bytes(written.begin() + 32, written.end()));
    store->CommitBuffer(16);
    EXPECT_EQ(store->PrepareBuffer(16, &granted), nullptr) << "the records are used up";
    EXPECT_EQ(granted, 0u);
}

TEST_F(StoreTest, AReservationLargerThanTheRingFailsInsteadOfWaiting) {
    ASSERT_EQ(AVCaptureStore::CreateWithVRefNum(&store, -32768, 0), kLibNoErr);
    store->Lock();
    EXPECT_EQ(store->PrepareBuffer(store->RingSize()), nullptr);
    EXPECT_NE(store->PrepareBuffer(store->RingSize() - 1), nullptr)
        << "the largest reservation is met once the writer has drained the ring";
    store->CommitBuffer(0);
    store->Unlock();
}

TEST_F(StoreTest, APathStoreRemovesItsFileUnlessAHeaderWasWritten) {
    const fs::path dropped = dir / "dropped";
    ASSERT_EQ(AVCaptureStore::CreateWithPath(&store, dropped.c_str(), 0), kLibNoErr);
    WriteRecords({16, 32});
    EXPECT_EQ(store->WriteHeader("x", 1), kAVCaptureErrWrongState) << "refused while recording";
    delete store;
    store = nullptr;
    EXPECT_FALSE(fs::exists(dropped));

    const fs::path kept = dir / "kept";
    ASSERT_EQ(AVCaptureStore::CreateWithPath(&store, kept.c_str(), 0), kLibNoErr);
    const Bytes records = WriteRecords({16, 32});
    ASSERT_EQ(store->PrepareForPlayback(), kLibNoErr);
    const Bytes header = {1, 2, 3, 4, 5};
    ASSERT_EQ(store->WriteHeader(header.data(), UInt32(header.size())), kLibNoErr);
    delete store;
    store = nullptr;
    Bytes expected = records;
    expected.insert(expected.end(), header.begin(), header.end());
    EXPECT_EQ(ReadFile(kept), expected);
}

TEST_F(StoreTest, AnAnonymousStoreRefusesAHeaderAndLeavesNoFile) {
    ASSERT_EQ(AVCaptureStore::CreateWithVRefNum(&store, -32768, 0), kLibNoErr);
    EXPECT_TRUE(store->IsAnonymous());
    const Bytes written = WriteRecords({64});
    ASSERT_EQ(store->PrepareForPlayback(), kLibNoErr);
    EXPECT_EQ(store->WriteHeader("header", 6), kAVCaptureErrWrongState);
    EXPECT_EQ(ReadBack(64), written) << "the spool is as it was";
    EXPECT_TRUE(fs::is_empty(dir)) << "the temporary file was unlinked at once";
}

TEST_F(StoreTest, CreatingNeverTouchesAFileOrLinkThatIsAlreadyThere) {
    const fs::path existing = dir / "existing";
    std::ofstream(existing) << "precious";
    const fs::path link = dir / "link";
    const fs::path target = dir / "target";
    std::ofstream(target) << "target";
    fs::create_symlink(target, link);
    for (const fs::path& path : {existing, link}) {
        EXPECT_NE(AVCaptureStore::CreateWithPath(&store, path.c_str(), 0), kLibNoErr) << path;
        EXPECT_EQ(store, nullptr);
    }
    EXPECT_EQ(ReadFile(existing), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(ReadFile(target), Bytes({'t', 'a', 'r', 'g', 'e', 't'}));
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(StoreTest, OpeningAFileSplitsRecordsFromItsHeader) {
    const fs::path path = dir / "detached";
    Bytes file(300);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = UInt8(i);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 300);

    Bytes header(100);
    ASSERT_EQ(AVCaptureStore::ReadHeader(path.c_str(), header.data(), 100), kLibNoErr);
    EXPECT_EQ(header, Bytes(file.end() - 100, file.end()));
    EXPECT_EQ(AVCaptureStore::ReadHeader(path.c_str(), header.data(), 301),
              kAVCaptureErrPastEndOfFile);

    EXPECT_EQ(AVCaptureStore::CreateFromFile(&store, path.c_str(), 0, 301),
              kAVCaptureErrPastEndOfFile);
    EXPECT_EQ(store, nullptr);
    ASSERT_EQ(AVCaptureStore::CreateFromFile(&store, path.c_str(), 0, 100), kLibNoErr);
    EXPECT_EQ(ReadBack(64), Bytes(file.begin(), file.begin() + 200));
    delete store;
    store = nullptr;
    EXPECT_NE(AVCaptureStore::CreateFromFile(&store, (dir / "missing").c_str(), 0, 0), kLibNoErr);
}

TEST(StoreRecords, TrailerLayoutIsBigEndianAndByteExact) {
    AVCaptureTrailer t{};
    t.info.audioPresent = 1;
    t.info.audioFormat = {kAVCaptureFormatInt16, 0xAC440000u, 2};
    t.info.audioSamples = 0x0102030405060708ull;
    t.info.videoPresent = 1;
    t.info.videoBounds = {-1, 2, 480, 640};
    t.info.videoTargetFPS = 10.0f;
    t.info.videoFrames = 9;
    t.info.videoDepth = 4;
    t.userDataLength = 5;
    t.displayCount = 2;
    t.changedRects = true;
    t.version = kTrailerVersion;
    t.magic = kTrailerMagic;
    UInt8 bytes[kTrailerBytes];
    PutTrailer(bytes, t);
    const Bytes b(bytes, bytes + kTrailerBytes);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 0x10),
              Bytes({0, 0, 0, 1, 't', 'w', 'o', 's', 0xAC, 0x44, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(Bytes(b.begin() + 0x10, b.begin() + 0x18), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Bytes(b.begin() + 0x24, b.begin() + 0x30),
              Bytes({0xFF, 0xFF, 0, 2, 0x01, 0xE0, 0x02, 0x80, 0x41, 0x20, 0, 0}));
    EXPECT_EQ(b[0x4F], 9);
    EXPECT_EQ(b[0x53], 4);
    EXPECT_EQ(Bytes(b.begin() + 0x54, b.begin() + 0x60), Bytes(12, 0));
    EXPECT_EQ(Bytes(b.begin() + 0x60, b.end()),
              Bytes({0, 0, 0, 5, 0, 2, 1, 0, 0, 1, 0, 1, 'v', 'o', 'r', 'n'}));
    const AVCaptureTrailer back = GetTrailer(bytes);
    EXPECT_EQ(std::memcmp(&back.info, &t.info, sizeof(AVCaptureInfo)), 0);
    EXPECT_EQ(back.displayCount, 2);
    EXPECT_TRUE(back.changedRects);
}

} // namespace
