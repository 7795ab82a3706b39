// The shared system-audio source over the stepped test writer: the capture's life follows the
// targets, every target gets every block, and removal never races a delivery.

#include "Recording/AudioInput/SRMacAudioSingleton.h"

#include "SteppedSystemAudio.h"
#include "Utils/SRAppServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace {

struct Block {
    std::vector<unsigned char> bytes;
    UInt64 stamp = 0;
    int order = 0; // place among all deliveries to all targets
};

std::atomic<int> gDeliveries{0};

// A target that keeps what it receives and can be held inside a delivery.
class Target final : public SRMacAudioTarget {
public:
    OSStatus processAudioBuffer(const void* bytes, UInt32 size, UInt64 timeStamp) override {
        std::unique_lock<std::mutex> guard(mLock);
        Block block;
        block.bytes.assign(static_cast<const unsigned char*>(bytes),
                           static_cast<const unsigned char*>(bytes) + size);
        block.stamp = timeStamp;
        block.order = gDeliveries++;
        mBytes += size;
        mBlocks.push_back(std::move(block));
        mHeld = !mOpen;
        mChanged.notify_all();
        mChanged.wait(guard, [&] { return mOpen; });
        mHeld = false;
        return 1; // a failing target does not stop the others
    }
    void close() {
        std::lock_guard<std::mutex> guard(mLock);
        mOpen = false;
    }
    void open() {
        std::lock_guard<std::mutex> guard(mLock);
        mOpen = true;
        mChanged.notify_all();
    }
    // Waits until the writer's blocks (of 256 stereo float frames) have come, in however many
    // deliveries; the consumer may keep the newest block back until the next one is in.
    bool waitFor(std::size_t blocks) { return waitForBytes((blocks - 1) * 256 * 8); }
    bool waitForBytes(std::size_t bytes) {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::seconds(20), [&] { return mBytes >= bytes; });
    }
    std::size_t bytes() {
        std::lock_guard<std::mutex> guard(mLock);
        return mBytes;
    }
    bool waitHeld() {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::seconds(20), [&] { return mHeld; });
    }
    std::vector<Block> blocks() {
        std::lock_guard<std::mutex> guard(mLock);
        return mBlocks;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Block> mBlocks;
    std::size_t mBytes = 0;
    bool mOpen = true;
    bool mHeld = false;
};

// Keeps the error-log entries the source makes.
class LoggedErrors : public SRAppServices {
public:
    void logError(const std::string& title, const std::string& message) override {
        entries.push_back(title + ": " + message);
    }
    void showLog() override {}
    std::vector<std::string> entries;
};

class MacAudioSource : public ::testing::Test {
protected:
    void SetUp() override {
        writer = RegisterSteppedSystemAudio();
        SRAppServices::setShared(&errors);
    }
    void TearDown() override {
        a.open();
        b.open();
        c.open();
        source.reset();
        AudioSupport_Unregister();
        SRAppServices::setShared(nullptr);
        EXPECT_FALSE(writer->attached()) << "the capture was left running";
    }

    LoggedErrors errors;
    std::shared_ptr<AudioSupportSteppedWriter> writer;
    std::unique_ptr<SRMacAudioSingleton> source = std::make_unique<SRMacAudioSingleton>();
    Target a, b, c;
};

TEST_F(MacAudioSource, TheFirstTargetStartsTheCaptureAndTheLastStopsIt) {
    EXPECT_FALSE(source->isRunning());
    EXPECT_TRUE(source->addTarget(&a));
    EXPECT_TRUE(source->isRunning());
    EXPECT_TRUE(writer->attached());
    EXPECT_TRUE(source->addTarget(&a)); // one entry, however often it is added
    EXPECT_TRUE(source->addTarget(&b));
    EXPECT_TRUE(source->removeTarget(&a));
    EXPECT_FALSE(source->containsTarget(&a));
    EXPECT_TRUE(source->isRunning()) << "b still listens";
    EXPECT_TRUE(source->removeTarget(&b));
    EXPECT_FALSE(source->isRunning());
    EXPECT_FALSE(writer->attached());
}

TEST_F(MacAudioSource, RemovingEveryTargetStopsTheCaptureOnce) {
    for (Target* t : {&a, &b, &c})
        source->addTarget(t);
    const int starts = writer->startCount();
    EXPECT_TRUE(source->removeAllTargets());
    EXPECT_FALSE(source->isRunning());
    for (Target* t : {&a, &b, &c})
        EXPECT_FALSE(source->containsTarget(t));
    EXPECT_EQ(writer->startCount(), starts);
    EXPECT_EQ(starts, 1);
}

TEST_F(MacAudioSource, WithoutTheServiceTargetsWaitForALaterCapture) {
    AudioSupport_Unregister();
    EXPECT_TRUE(source->addTarget(&a));
    EXPECT_FALSE(source->isRunning());
    EXPECT_TRUE(source->containsTarget(&a));
    AudioSupport_RegisterSteppedWriter(writer);
    EXPECT_TRUE(source->addTarget(&b));
    EXPECT_TRUE(source->isRunning());
    ASSERT_TRUE(writer->writeBlocks(4));
    EXPECT_TRUE(a.waitFor(4)) << "the earlier target receives the audio too";
}

TEST_F(MacAudioSource, EveryTargetGetsTheSameBlocksInTheOrderTheyWereAdded) {
    source->addTarget(&a);
    source->addTarget(&b);
    for (std::size_t round = 1; round <= 4; ++round) {
        ASSERT_TRUE(writer->writeBlocks(4));
        ASSERT_TRUE(a.waitFor(4 * round));
    }
    ASSERT_TRUE(b.waitForBytes(a.bytes()));
    const auto first = a.blocks(), second = b.blocks();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].bytes, second[i].bytes) << "block " << i;
        EXPECT_EQ(first[i].stamp, second[i].stamp) << "block " << i;
        EXPECT_LT(first[i].order, second[i].order) << "block " << i;
    }
    const auto* samples = reinterpret_cast<const float*>(first[0].bytes.data());
    EXPECT_EQ(samples[2 * 256], AudioSupportSteppedWriter::PatternSample(256, 0));
}

TEST_F(MacAudioSource, ATargetRemovedDuringADeliveryIsNeverCalledAgain) {
    source->addTarget(&a);
    source->addTarget(&b);
    a.close();
    ASSERT_TRUE(writer->writeBlocks(4));
    ASSERT_TRUE(a.waitHeld());
    // The removal waits for the delivery in progress; then b is out for good.
    auto removal = std::async(std::launch::async, [&] { return source->removeTarget(&b); });
    a.open();
    ASSERT_EQ(removal.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const std::size_t seen = b.bytes();
    for (std::size_t round = 1; round <= 2; ++round) {
        ASSERT_TRUE(writer->writeBlocks(4));
        ASSERT_TRUE(a.waitFor(4 + 4 * round));
    }
    EXPECT_EQ(b.bytes(), seen);
    EXPECT_TRUE(source->isRunning());
}

TEST_F(MacAudioSource, RemovingTheLastTargetWhileBlocksArriveStopsWithoutHanging) {
    source->addTarget(&a);
    a.close();
    ASSERT_TRUE(writer->writeBlocks(6)); // more deliveries queue up behind the held one
    ASSERT_TRUE(a.waitHeld());
    auto removal = std::async(std::launch::async, [&] { return source->removeTarget(&a); });
    a.open();
    ASSERT_EQ(removal.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(source->isRunning());
    EXPECT_FALSE(writer->attached());
}

// The capture delivers once two blocks wait; one block captured before the last target leaves
// still reaches it, and a target that stays keeps the capture, and its waiting block, running.
TEST_F(MacAudioSource, TheLastTargetOutReceivesWhatWasCapturedBeforeItLeft) {
    source->addTarget(&a);
    source->addTarget(&b);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(a.waitForBytes(2 * 256 * 8));
    ASSERT_TRUE(b.waitForBytes(2 * 256 * 8));
    ASSERT_TRUE(writer->writeBlocks(1)); // below what the consumer waits for
    source->removeTarget(&b);
    EXPECT_EQ(b.bytes(), 2u * 256 * 8) << "b left while a still listens";
    source->removeTarget(&a);
    ASSERT_EQ(a.bytes(), 3u * 256 * 8);
    const auto last = a.blocks().back();
    const auto* samples = reinterpret_cast<const float*>(last.bytes.data());
    EXPECT_EQ(samples[last.bytes.size() / sizeof(float) - 1],
              AudioSupportSteppedWriter::PatternSample(3 * 256 - 1, 1));
}

TEST_F(MacAudioSource, ACaptureThatSkippedSaysSoInTheErrorLogWhenItStops) {
    source->addTarget(&a);
    a.close();
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(a.waitHeld());
    // While the consumer is held in a delivery the writer goes round the ring of 8 blocks twice.
    ASSERT_TRUE(writer->writeBlocks(16));
    const std::size_t seen = a.bytes();
    a.open();
    ASSERT_TRUE(a.waitForBytes(seen + 1)); // what is still in the ring, after one skip
    EXPECT_TRUE(errors.entries.empty()) << "told once, when the capture ends";
    source->removeTarget(&a);
    ASSERT_EQ(errors.entries.size(), 1u);
    EXPECT_THAT(errors.entries[0], ::testing::MatchesRegex("System Audio Skipped: The "
                                                           "computer's sound skipped 1 times "
                                                           "\\(0\\.[0-9]+ s missing\\).*"));
}

TEST_F(MacAudioSource, ACaptureThatKeptUpLogsNothing) {
    source->addTarget(&a);
    for (std::size_t round = 1; round <= 4; ++round) {
        ASSERT_TRUE(writer->writeBlocks(4));
        ASSERT_TRUE(a.waitFor(4 * round));
    }
    source->removeTarget(&a);
    EXPECT_TRUE(errors.entries.empty());
}

} // namespace
