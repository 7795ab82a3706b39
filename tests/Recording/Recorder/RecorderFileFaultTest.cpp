// A recording whose last calls on its file fail: the seeks around the final AIFF header and the
// syncs of the file and its folder. Each failure is told as a write failure, and the file keeps
// every byte of the sound that was recorded.

#include "RecorderFixture.h"
#include "Recording/SRRecorderFileOps.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

using namespace rectest;

namespace {

// The calls of the system, but for those that the case makes fail once the test arms it: every
// such call from then on, also a header refresh the encoder makes while it drains.
class FailingFileOps : public SRRecorderFileOps {
public:
    enum class Fault { PositionQuery, SeekToHeader, SeekBackAfterHeader, FileSync, FolderSync };

    explicit FailingFileOps(Fault fault) : mFault(fault) {}
    void arm() { mArmed = true; }
    bool failed() const { return mFailed; }

    off_t seek(int fd, off_t offset, int whence) override {
        const bool query = whence == SEEK_CUR;
        const bool toHeader = whence == SEEK_SET && offset == 0;
        const bool back = whence == SEEK_SET && offset != 0;
        if ((mFault == Fault::PositionQuery && query) ||
            (mFault == Fault::SeekToHeader && toHeader) ||
            (mFault == Fault::SeekBackAfterHeader && back))
            if (failNow())
                return -1;
        return SRRecorderFileOps::seek(fd, offset, whence);
    }
    // The finished file is synced through its own descriptor, then again by its path, and
    // its folder last.
    int sync(int fd) override {
        const int call = mArmed ? ++mSyncs : 0;
        if ((mFault == Fault::FileSync && (call == 1 || call == 2)) ||
            (mFault == Fault::FolderSync && call == 3))
            if (failNow())
                return -1;
        return SRRecorderFileOps::sync(fd);
    }

private:
    bool failNow() {
        if (!mArmed)
            return false;
        mFailed = true;
        errno = EIO;
        return true;
    }

    const Fault mFault;
    std::atomic<bool> mArmed{false};
    std::atomic<bool> mFailed{false};
    int mSyncs = 0;
};

struct FaultCase {
    const char* name;
    FailingFileOps::Fault fault;
    // Whether all the sound is kept: a failed seek may also fail a header refresh while the
    // encoder drains the queue, which stops it there.
    bool whole;
};

class RecorderFileFault : public RecorderTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RecorderFileFault, IsToldAsAWriteFailureAndTheSoundIsKept) {
    const std::string file = path(std::string(GetParam().name) + ".aiff");
    auto ops = std::make_shared<FailingFileOps>(GetParam().fault);
    recorder->setFileOps(ops);
    CapturedLog log;
    ASSERT_EQ(start(file, "aiff", pcmSettings()), noErr);
    const auto signal = generate(3 * 44100, loudSample);
    feed(signal);
    ops->arm(); // the recording ends now: only its last calls fail
    stopAndFinish();

    EXPECT_TRUE(ops->failed()) << "the recording never made the call";
    // Told once, as a write failure (a queue of an earlier case that goes late may log too).
    const auto told = std::find(log.titles.begin(), log.titles.end(), "Recording Stopped");
    ASSERT_NE(told, log.titles.end());
    EXPECT_EQ(std::count(log.titles.begin(), log.titles.end(), "Recording Stopped"), 1);
    EXPECT_NE(log.messages[size_t(told - log.titles.begin())].find(
                  "What was recorded until then is kept"),
              std::string::npos);
    // The file holds the sound as the encoder wrote it up to the failure.
    const auto bytes = qttest::readFile(file);
    const auto expected = expected16(signal);
    long dataStart = 0;
    ASSERT_NE(ssndDataBytes(bytes, &dataStart), -1) << "no sound chunk";
    const auto start = size_t(dataStart);
    ASSERT_LE(start, bytes.size());
    const size_t samples = std::min((bytes.size() - start) / 2, expected.size());
    if (GetParam().whole) {
        EXPECT_EQ(samples, expected.size());
    }
    for (size_t i = 0; i < samples; ++i) {
        const size_t at = start + 2 * i;
        const auto sample = std::int16_t(std::uint16_t(bytes[at]) << 8 | bytes[at + 1]);
        ASSERT_EQ(sample, expected[i]) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LastCalls, RecorderFileFault,
    ::testing::Values(FaultCase{"PositionQuery", FailingFileOps::Fault::PositionQuery, false},
                      FaultCase{"SeekToHeader", FailingFileOps::Fault::SeekToHeader, false},
                      FaultCase{"SeekBackAfterHeader", FailingFileOps::Fault::SeekBackAfterHeader,
                                false},
                      FaultCase{"FileSync", FailingFileOps::Fault::FileSync, true},
                      FaultCase{"FolderSync", FailingFileOps::Fault::FolderSync, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
