#include "Recording/RingBuffer/RingBufferFile.h"
#include "Recording/RingBuffer/FIFOArray.h"
#include "Recording/RingBuffer/GrowingRing.h"
#include "Recording/RingBuffer/RingBufferDiskFile.h"
#include "Recording/RingBuffer/SRFileBlock.h"
#include "Utils/SRAppServices.h"

#include "tests/platform/CoreAudio/AllocationCount.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::uint32_t kBlock = RingBufferFile::kBlockSize;

// A buffer file in memory that can be told to fail.
class MemoryStore : public RingBufferStore {
public:
    enum class Fault { None, WriteError, SilentShortWrite, ReadError };

    int writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        writeOffsets.push_back(offset);
        if (fault == Fault::WriteError)
            return ENOSPC;
        if (fault == Fault::SilentShortWrite)
            size /= 2; // claims success, but the disk took only half
        if (file.size() < offset + size)
            file.resize(offset + size);
        std::memcpy(file.data() + offset, data, size);
        return 0;
    }
    int readAt(std::uint64_t offset, void* data, std::size_t size) override {
        if (fault == Fault::ReadError || offset + size > file.size())
            return EIO;
        std::memcpy(data, file.data() + offset, size);
        return 0;
    }
    std::uint64_t end() override { return file.size(); }
    int remove() override { return removeResult; }
    const std::string& path() const override { return path_; }

    Fault fault = Fault::None;
    int removeResult = 0;
    std::vector<std::uint8_t> file;
    std::vector<std::uint64_t> writeOffsets;

private:
    std::string path_ = "/memory/ringBufferTempStorage";
};

std::uint8_t patternAt(std::uint64_t position) {
    return std::uint8_t((position * 2654435761u) >> 13);
}

std::vector<std::uint8_t> pattern(std::uint64_t from, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = patternAt(from + i);
    return bytes;
}

class RingBufferTest : public ::testing::Test {
protected:
    RingBufferTest() {
        auto owned = std::make_unique<MemoryStore>();
        store = owned.get();
        queue = std::make_unique<RingBufferFile>(std::move(owned));
        queue->setAcceptData(true);
    }

    // Writes count bytes of the pattern in pieces of the given size.
    void produce(std::uint64_t count, std::uint32_t piece = 4096) {
        for (std::uint64_t done = 0; done < count; done += piece) {
            const auto n = std::uint32_t(std::min<std::uint64_t>(piece, count - done));
            const auto bytes = pattern(written, n);
            queue->writeData(bytes.data(), n);
            written += n;
        }
    }

    // Reads until the queue gives nothing more; the bytes read.
    std::vector<std::uint8_t> drain() {
        std::vector<std::uint8_t> all;
        while (auto bytes = queue->readDataOfLength(65536)) {
            if (bytes->empty())
                break;
            all.insert(all.end(), bytes->begin(), bytes->end());
        }
        return all;
    }

    // Waits until the consumer has gone to wait again since the count was `before`; on a
    // timeout the queue is flushed, so that the consumer goes and a failure does not hang.
    bool waitUntilConsumerWaits(std::uint32_t before) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (queue->consumerWaits() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (queue->consumerWaits() != before)
            return true;
        queue->flush();
        return false;
    }

    MemoryStore* store = nullptr;
    std::unique_ptr<RingBufferFile> queue;
    std::uint64_t written = 0;
};

TEST_F(RingBufferTest, TheLastOf256KilobyteWritesCompletesTheBlock) {
    queue->markEnd(); // nothing yet
    produce(255 * 1024, 1024);
    queue->markEnd();
    EXPECT_EQ(queue->bufferSize(), 0u);
    produce(1024, 1024);
    EXPECT_EQ(queue->bufferSize(), kBlock);
    // Published and complete: the consumer gets it without waiting.
    auto bytes = queue->readDataOfLength(kBlock);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, pattern(0, 255 * 1024));
}

TEST_F(RingBufferTest, AWriteAcrossABlockEdgeIsCountedWhole) {
    produce(kBlock - 1000);
    const std::uint8_t spill[3000] = {};
    queue->writeData(spill, sizeof spill);
    queue->markEnd();
    EXPECT_EQ(queue->bytesAvailable(), kBlock + 2000u);
    EXPECT_EQ(queue->bufferSize(), kBlock);
}

TEST_F(RingBufferTest, BlocksBeyondTheTwentyFirstLiveInTheFileBackToBack) {
    produce(std::uint64_t(kBlock) * 23);
    EXPECT_EQ(queue->fileBlocksMade(), 3u); // blocks 22 and 23, and the one now being filled
    queue->waitUntilSpilled();
    EXPECT_EQ(store->writeOffsets, (std::vector<std::uint64_t>{0, kBlock}));
    EXPECT_EQ(store->file.size(), 2u * kBlock);
    queue->markEnd();
    queue->flush();
    const auto all = drain();
    ASSERT_EQ(all.size(), written);
    EXPECT_TRUE(all == pattern(0, all.size()));
}

TEST_F(RingBufferTest, AConsumerThatKeepsUpReusesTwoBlocksAndNeverWritesTheFile) {
    for (int round = 0; round < 40; ++round) {
        produce(kBlock);
        queue->markEnd();
        auto bytes = queue->readDataOfLength(kBlock);
        ASSERT_TRUE(bytes);
        ASSERT_EQ(bytes->size(), kBlock);
        ASSERT_TRUE(*bytes == pattern(std::uint64_t(round) * kBlock, kBlock));
    }
    EXPECT_EQ(queue->blocksMade(), 2u);
    EXPECT_TRUE(store->writeOffsets.empty());
}

// The feeder's writes, once the queue has the blocks a recording needs, allocate nothing:
// neither while the consumer keeps up nor while blocks of the buffer file are filled, handed
// over and spilled again and again.
TEST_F(RingBufferTest, WritesIntoBlocksThatExistAllocateNothing) {
    if (!alloc_count::available())
        GTEST_SKIP() << "the sanitizer's runtime owns operator new";
    std::vector<std::uint8_t> piece(4096, 0x5a);
    std::vector<std::uint8_t> out(kBlock);
    // Some blocks in the file: the consumer fell behind once by 30 blocks, then caught up.
    for (int b = 0; b < 30; ++b)
        for (std::uint32_t done = 0; done < kBlock; done += 4096)
            queue->writeData(piece.data(), 4096);
    queue->markEnd();
    for (int b = 0; b < 30; ++b)
        ASSERT_EQ(queue->readData(out.data(), kBlock), kBlock);
    const auto made = queue->blocksMade();
    std::size_t allocations = 0;
    for (int round = 0; round < 200; ++round) {
        // Ahead by a few blocks, so that those of the file are filled and spilled in turn.
        const int blocks = 1 + round % 5;
        alloc_count::begin();
        for (int b = 0; b < blocks; ++b)
            for (std::uint32_t done = 0; done < kBlock; done += 4096)
                queue->writeData(piece.data(), 4096);
        queue->markEnd();
        allocations += alloc_count::end();
        for (int b = 0; b < blocks; ++b)
            ASSERT_EQ(queue->readData(out.data(), kBlock), kBlock) << "round " << round;
    }
    EXPECT_EQ(queue->blocksMade(), made);
    EXPECT_EQ(allocations, 0u);
}

TEST_F(RingBufferTest, FlushHandsOverOnlyWhatWasPublished) {
    produce(100000);
    queue->markEnd();
    produce(50000);
    queue->flush();
    EXPECT_EQ(queue->bufferSize(), kBlock); // the partial block now counts
    auto first = queue->readDataOfLength(1000000);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, pattern(0, 100000));
    EXPECT_EQ(queue->bytesAvailable(), 0u);
    auto more = queue->readDataOfLength(1000);
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->empty());
}

TEST_F(RingBufferTest, AReadLargerThanWhatIsPublishedGetsThePublishedBytes) {
    produce(kBlock + 5000);
    queue->markEnd();
    produce(kBlock); // completes the second block, which signals the consumer
    auto bytes = queue->readDataOfLength(kBlock);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), kBlock);
    bytes = queue->readDataOfLength(kBlock);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, pattern(kBlock, 5000));
}

// A consumer already waiting when the bytes it waits for are published gets them then, not
// when the next block completes (which, at the end of what a paused or stopped device gave, may
// never happen before the stop).
struct LatePublishCase {
    const char* name;
    std::uint64_t readFirst; // what the consumer takes before it waits
    std::uint64_t published; // published before the rest of the block comes
};

class RingBufferLatePublish : public RingBufferTest,
                              public ::testing::WithParamInterface<LatePublishCase> {};

TEST_P(RingBufferLatePublish, AWaitingConsumerGetsTheBytesAtTheirPublication) {
    const LatePublishCase& c = GetParam();
    produce(c.published);
    queue->markEnd();
    if (c.readFirst > 0) {
        // Completed and partly published: the consumer takes what is published without waiting.
        produce(kBlock - c.published);
        auto first = queue->readDataOfLength(std::uint32_t(c.readFirst));
        ASSERT_TRUE(first);
        ASSERT_EQ(first->size(), c.readFirst);
    }
    const std::uint32_t waitsBefore = queue->consumerWaits();
    auto reading =
        std::async(std::launch::async, [this] { return queue->readDataOfLength(kBlock); });
    // The publication must find the consumer waiting.
    ASSERT_TRUE(waitUntilConsumerWaits(waitsBefore)) << "the consumer never waited";
    if (c.readFirst == 0)
        produce(kBlock - c.published); // completes the block, nothing of it published yet
    queue->markEnd();
    const bool got = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!got)
        queue->flush(); // lets the consumer go, so that a failure does not hang
    EXPECT_TRUE(got) << "the consumer waited past the publication";
    auto bytes = reading.get();
    ASSERT_TRUE(bytes);
    // Woken when the block completed, the consumer may have taken only what was published then;
    // the rest is published now and comes without a wait.
    std::vector<std::uint8_t> all = *bytes;
    while (all.size() < kBlock - c.readFirst && (bytes = queue->readDataOfLength(kBlock)) &&
           !bytes->empty())
        all.insert(all.end(), bytes->begin(), bytes->end());
    EXPECT_EQ(all, pattern(c.readFirst, kBlock - c.readFirst));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingBufferLatePublish,
    ::testing::Values(LatePublishCase{"BlockFilledBeforeAnyPublication", 0, 0},
                      LatePublishCase{"BlockPublishedAfterItCompleted", 0, kBlock / 2},
                      LatePublishCase{"LastWriteOfABlockPublishedAfterTheRestWasRead",
                                      kBlock - 4096, kBlock - 4096}),
    [](const auto& info) { return std::string(info.param.name); });

// A consumer that has caught up is handed the block being filled once it holds the hand-over
// size, so that what waits unread stays short of a block; one that is behind still gets whole
// blocks.
TEST_F(RingBufferTest, AWaitingConsumerIsHandedTheFillingBlockAtTheHandOverSize) {
    constexpr std::uint32_t kHandOver = 65536;
    queue->setHandOverBytes(kHandOver);
    produce(30000);
    queue->markEnd();
    const std::uint32_t waitsBefore = queue->consumerWaits();
    auto reading =
        std::async(std::launch::async, [this] { return queue->readDataOfLength(kBlock); });
    ASSERT_TRUE(waitUntilConsumerWaits(waitsBefore)) << "the consumer never waited";
    produce(30000);
    queue->markEnd();
    EXPECT_NE(reading.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "handed over before the block held the hand-over size";
    produce(10000);
    queue->markEnd();
    const bool got = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!got)
        queue->flush();
    ASSERT_TRUE(got) << "the waiting consumer was not handed the block";
    auto bytes = reading.get();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, pattern(0, 70000));

    // Behind (not waiting), the consumer gets whole blocks, and nothing is lost or repeated.
    produce(std::uint64_t(kBlock) * 2 + 100);
    queue->markEnd();
    EXPECT_EQ(queue->bufferSize(), 2u * kBlock);
    bytes = queue->readDataOfLength(kBlock);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, pattern(70000, kBlock));
    queue->flush();
    std::vector<std::uint8_t> rest = drain();
    EXPECT_TRUE(rest == pattern(70000 + kBlock, written - 70000 - kBlock));
}

TEST_F(RingBufferTest, WritesAreIgnoredWhileNotAcceptingAndDiscardedAfterTheFlush) {
    queue->setAcceptData(false);
    produce(5000);
    queue->setAcceptData(true);
    queue->markEnd();
    EXPECT_EQ(queue->bytesAvailable(), 0u);
    written = 0;
    produce(3000);
    queue->markEnd();
    queue->flush();
    produce(kBlock * 2);
    queue->markEnd();
    EXPECT_EQ(queue->bytesAvailable(), 3000u);
    EXPECT_EQ(drain(), pattern(0, 3000));
    EXPECT_FALSE(queue->readDataOfLength(10)); // flushed and drained
}

struct WriteFaultCase {
    const char* name;
    MemoryStore::Fault fault;
    int expectedError;
};

class RingBufferWriteFault : public RingBufferTest,
                             public ::testing::WithParamInterface<WriteFaultCase> {};

// The process goes on; the queue reports the fault and keeps every byte it took.
TEST_P(RingBufferWriteFault, ReportsTheErrorAndKeepsWhatWasQueued) {
    store->fault = GetParam().fault;
    produce(std::uint64_t(kBlock) * 22);
    queue->waitUntilSpilled();
    EXPECT_EQ(queue->writeError(), GetParam().expectedError);
    queue->markEnd();
    const std::uint64_t kept = written;
    produce(kBlock * 3); // after the fault: discarded
    queue->markEnd();
    EXPECT_EQ(queue->bytesAvailable(), kept);
    queue->flush();
    const auto all = drain();
    ASSERT_EQ(all.size(), kept);
    EXPECT_TRUE(all == pattern(0, kept));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RingBufferWriteFault,
    ::testing::Values(WriteFaultCase{"diskFull", MemoryStore::Fault::WriteError, ENOSPC},
                      WriteFaultCase{"shortWrite", MemoryStore::Fault::SilentShortWrite, EIO}),
    [](const auto& info) { return std::string(info.param.name); });

// A buffer file whose writes wait until the test lets them go, noting the thread of each write.
// A write on the producer's thread does not wait, and after a generous time no write does, so
// that a producer that writes or waits for the file fails the test instead of hanging it.
class HeldStore : public MemoryStore {
public:
    int writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        std::unique_lock<std::mutex> hold(lock);
        writers.push_back(std::this_thread::get_id());
        signal.notify_all();
        if (std::this_thread::get_id() != producer && !heldTooLong &&
            !signal.wait_for(hold, std::chrono::seconds(30), [this] { return !held; }))
            heldTooLong = true;
        return MemoryStore::writeAt(offset, data, size);
    }
    void waitForAWrite() {
        std::unique_lock<std::mutex> hold(lock);
        signal.wait_for(hold, std::chrono::seconds(30), [this] { return !writers.empty(); });
    }
    void release() {
        std::lock_guard<std::mutex> hold(lock);
        held = false;
        signal.notify_all();
    }

    std::mutex lock;
    std::condition_variable signal;
    bool held = true;
    bool heldTooLong = false;
    std::thread::id producer = std::this_thread::get_id(); // the test's own thread
    std::vector<std::thread::id> writers;
};

// The encoder reads nothing and the disk takes nothing: the producer still stores 40 blocks in
// feeder-sized writes without ever writing the file itself, and once the disk moves again every
// byte comes out in order.
TEST(RingBufferSpill, TheProducerKeepsPaceWhileTheEncoderAndTheDiskAreStalled) {
    auto owned = std::make_unique<HeldStore>();
    HeldStore* store = owned.get();
    RingBufferFile queue(std::move(owned));
    queue.setAcceptData(true);
    constexpr std::uint64_t kTotal = 40ull * kBlock;
    constexpr std::uint32_t kPass = 1024; // 128 frames of float32 stereo
    for (std::uint64_t done = 0; done < kTotal; done += kPass) {
        const auto bytes = pattern(done, kPass);
        queue.writeData(bytes.data(), kPass);
        queue.markEnd();
    }
    store->waitForAWrite();
    {
        std::lock_guard<std::mutex> hold(store->lock);
        EXPECT_FALSE(store->heldTooLong); // every write returned while the disk was stalled
        for (const std::thread::id writer : store->writers)
            EXPECT_NE(writer, std::this_thread::get_id());
    }
    EXPECT_EQ(queue.bytesAvailable(), kTotal);
    store->release();
    queue.waitUntilSpilled();
    EXPECT_FALSE(store->heldTooLong);
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t block = 0; block < 19; ++block) // blocks 22 to 40
        offsets.push_back(block * kBlock);
    EXPECT_EQ(store->writeOffsets, offsets);
    for (const std::thread::id writer : store->writers)
        EXPECT_NE(writer, std::this_thread::get_id());
    queue.flush();
    std::vector<std::uint8_t> all;
    while (auto bytes = queue.readDataOfLength(65536)) {
        if (bytes->empty())
            break;
        all.insert(all.end(), bytes->begin(), bytes->end());
    }
    ASSERT_EQ(all.size(), kTotal);
    EXPECT_TRUE(all == pattern(0, kTotal));
}

TEST_F(RingBufferTest, ABlockThatCannotBeReadBackIsDroppedWithoutAHang) {
    produce(std::uint64_t(kBlock) * 22);
    queue->waitUntilSpilled();
    queue->markEnd();
    queue->flush();
    // Read the 21 memory blocks, then make the file fail.
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ(queue->readDataOfLength(kBlock)->size(), kBlock);
    store->fault = MemoryStore::Fault::ReadError;
    auto bytes = queue->readDataOfLength(kBlock);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->empty());
    EXPECT_EQ(queue->readError(), EIO);
    EXPECT_EQ(queue->bytesAvailable(), 0u);
    // What follows is the empty block the flush handed over, then nothing.
    std::optional<RingBufferFile::Bytes> rest;
    for (int i = 0; i < 3 && (rest = queue->readDataOfLength(kBlock)); ++i)
        EXPECT_TRUE(rest->empty());
    EXPECT_FALSE(rest);
}

class LoggedErrors : public SRAppServices {
public:
    LoggedErrors() { SRAppServices::setShared(this); }
    ~LoggedErrors() override { SRAppServices::setShared(nullptr); }
    void logError(const std::string& title, const std::string& message) override {
        entries.push_back(title + " / " + message);
    }
    void showLog() override { ++shown; }
    std::vector<std::string> entries;
    int shown = 0;
};

TEST_F(RingBufferTest, ABufferFileThatCannotBeRemovedIsLogged) {
    LoggedErrors log;
    store->removeResult = EACCES;
    queue.reset();
    EXPECT_EQ(log.entries, std::vector<std::string>{
                               "Error deleting buffer file / /memory/ringBufferTempStorage"});
    EXPECT_EQ(log.shown, 1);
}

// A buffer file that cannot be written (a full disk, a file-size limit) is logged once, with the
// reason the system gave, however many blocks fail after it.
TEST_F(RingBufferTest, ABufferFileThatCannotBeWrittenIsLoggedOnceWithItsReason) {
    LoggedErrors log;
    store->fault = MemoryStore::Fault::WriteError;
    produce(std::uint64_t(kBlock) * 22);
    queue->waitUntilSpilled();
    EXPECT_EQ(log.entries, std::vector<std::string>{"Error Writing Buffer File / "
                                                    "/memory/ringBufferTempStorage: " +
                                                    std::string(std::strerror(ENOSPC))});
    queue->flush();
    queue.reset();
}

// Values pushed past the ring's end, through its growth, and around values taken out of the
// middle come off in the order they went on.
TEST(GrowingRing, KeepsOrderAcrossItsEndItsGrowthAndAnErase) {
    GrowingRing<int> ring;
    std::vector<int> expected;
    int next = 0;
    auto push = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) {
            ring.push_back(next);
            expected.push_back(next);
        }
    };
    auto pop = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(ring.pop_front(), expected.front());
            expected.erase(expected.begin());
        }
    };
    push(20);
    pop(15); // the oldest slot is now far from the first
    push(30); // past the end of the first room, then grown with the order kept
    ring.erase(17);
    ring.erase(40);
    ring.erase(1000); // not on the ring
    std::erase(expected, 17);
    std::erase(expected, 40);
    ASSERT_EQ(ring.size(), expected.size());
    pop(int(expected.size()));
    EXPECT_TRUE(ring.empty());
}

TEST(FIFOArray, KeepsOrderAndIgnoresNone) {
    FIFOArray<int> list;
    EXPECT_EQ(list.pop(), nullptr);
    list.push(nullptr);
    EXPECT_EQ(list.count(), 0u);
    list.push(std::make_unique<int>(1));
    list.push(std::make_unique<int>(2));
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(*list.pop(), 1);
    EXPECT_EQ(*list.pop(), 2);
    EXPECT_EQ(list.pop(), nullptr);
}

TEST(SRFileBlock, TakesWhatFitsAndSeeksNoFurtherThanItsLength) {
    MemoryStore store;
    std::mutex lock;
    SRFileBlock block(&store, 0, 1000, false, &lock);
    std::vector<std::uint8_t> bytes = pattern(0, 3000);
    EXPECT_EQ(block.writeData(bytes), 1000u);
    EXPECT_EQ(block.amount(), 1000u);
    EXPECT_EQ(block.writeData(bytes), 0u);
    EXPECT_EQ(block.seekToBlockOffset(5000), 1000u);
    EXPECT_EQ(block.seekToBlockOffset(10), 10u);
    EXPECT_EQ(block.readDataOfLength(20), pattern(10, 20));
    EXPECT_TRUE(store.writeOffsets.empty());
}

TEST(SRFileBlock, AFullFileBackedBlockLivesOnlyInTheFile) {
    MemoryStore store;
    store.file.resize(500); // an earlier block's image
    std::mutex lock;
    SRFileBlock block(&store, 500, 1000, true, &lock);
    block.writeData(pattern(0, 600));
    EXPECT_FALSE(block.writtenToFile());
    block.writeData(pattern(600, 400));
    EXPECT_FALSE(block.writtenToFile()); // the writer of the image is the spill, not the filling
    EXPECT_TRUE(block.needsSpill());
    block.spill();
    EXPECT_TRUE(block.writtenToFile());
    EXPECT_FALSE(block.needsSpill());
    EXPECT_EQ(store.writeOffsets, std::vector<std::uint64_t>{500});
    EXPECT_EQ(block.availableData(), pattern(0, 1000));
    block.seekToBlockOffset(900);
    EXPECT_EQ(block.readDataToEndOfBlock(), pattern(900, 100));
    EXPECT_EQ(block.offsetInBlock(), 1000u);
}

// --- the buffer file on disk ---

class RingBufferDiskTest : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(RingBufferDiskTest, PrivateFolderBelongsToTheUserAloneAndGoesWithTheQueue) {
    auto queue = RingBufferFile::inPrivateFolder(5242880);
    ASSERT_TRUE(queue);
    const std::filesystem::path file = queue->filePath();
    EXPECT_EQ(file.filename(), "ringBufferTempStorage");
    EXPECT_EQ(file.parent_path().parent_path(), home.path() + "/tmp");
    struct stat folder {
    }, st{};
    ASSERT_EQ(::lstat(file.parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    queue.reset();
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST_F(RingBufferDiskTest, CreationReplacesAFileAndNeverFollowsALink) {
    const std::string path = home.file("tmp/ringBufferTempStorage");
    home.writeText("victim", "keep me");
    std::filesystem::create_symlink(home.file("victim"), path);
    auto queue = RingBufferFile::initWithPath(path, 5242880, true);
    ASSERT_TRUE(queue);
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(home.readText("victim"), "keep me");
    queue.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RingBufferDiskTest, AnUnusableFolderGivesNoQueue) {
    EXPECT_FALSE(RingBufferFile::initWithPath(home.file("missing/ringBufferTempStorage"), 0, true));
}

// Producer and consumer threads move 100 MiB; the first 30 MiB go in before the consumer
// starts, so blocks spill into the buffer file on disk. With a hand-over size, the consumer that
// has caught up is handed partly filled blocks, file-backed ones among them.
class RingBufferThreads : public RingBufferDiskTest,
                          public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(RingBufferThreads, Move100MiBByteForByteThroughTheFile) {
    constexpr std::uint64_t kTotal = 100ull << 20;
    constexpr std::uint64_t kHeadStart = 30ull << 20;
    constexpr std::uint32_t kPiece = 128 * 2 * 2 * 7; // odd-sized audio buffers
    auto queue = RingBufferFile::inPrivateFolder(5242880);
    ASSERT_TRUE(queue);
    queue->setAcceptData(true);
    queue->setHandOverBytes(GetParam());
    std::uint64_t produced = 0;
    auto produceUpTo = [&](std::uint64_t limit) {
        while (produced < limit) {
            const auto n = std::uint32_t(std::min<std::uint64_t>(kPiece, limit - produced));
            const auto bytes = pattern(produced, n);
            queue->writeData(bytes.data(), n);
            queue->markEnd();
            produced += n;
        }
    };
    produceUpTo(kHeadStart);
    queue->waitUntilSpilled(); // the head start lies in the file before the consumer starts
    std::uint64_t consumed = 0;
    std::uint64_t mismatches = 0;
    std::thread consumer([&] {
        while (auto bytes = queue->readDataOfLength(100000)) {
            for (std::uint8_t b : *bytes)
                mismatches += b != patternAt(consumed++);
            if (bytes->empty() && consumed == kTotal)
                break;
        }
    });
    std::thread producer([&] {
        produceUpTo(kTotal);
        queue->flush();
    });
    producer.join();
    consumer.join();
    EXPECT_EQ(consumed, kTotal);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(queue->fileBlocksMade(), 0u);
    EXPECT_EQ(queue->writeError(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(queue->filePath().c_str(), &st), 0);
    EXPECT_GE(std::uint64_t(st.st_size), kHeadStart - 21ull * kBlock);
}

INSTANTIATE_TEST_SUITE_P(HandOver, RingBufferThreads, ::testing::Values(0u, 16384u),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("WholeBlocks")
                                                    : "HandOver" + std::to_string(info.param);
                         });

} // namespace
