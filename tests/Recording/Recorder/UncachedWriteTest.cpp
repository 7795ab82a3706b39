// The encoder's uncached writes: the bytes land in the file as given, and the written pages are
// dropped from the cache in large page-aligned windows, not after every small packet (each
// advice forces a writeback). The cache advice is counted by standing in for posix_fadvise.

#include "Recording/SRConverter.h"
#include "tests/platform/Foundation/TempHome.h"
#include "tests/platform/QuickTime/TestSupport.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

struct Advice {
    off_t offset, length;
    int advice;
};

std::mutex gAdviceLock;
int gWatchedFd = -1;
std::vector<Advice> gAdvice;

} // namespace

// Records the advice given for the watched file and passes every call on.
extern "C" int posix_fadvise(int fd, off_t offset, off_t length, int advice) {
    using Real = int (*)(int, off_t, off_t, int);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "posix_fadvise"));
    {
        std::lock_guard lock(gAdviceLock);
        if (fd == gWatchedFd && fd >= 0)
            gAdvice.push_back({offset, length, advice});
    }
    return real(fd, offset, length, advice);
}

namespace {

constexpr off_t kWindow = off_t(1) << 20;

struct WriteCase {
    const char* name;
    UInt32 packet; // bytes per write, as the encoder's packets come
    off_t total;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class UncachedWrite : public ::testing::TestWithParam<WriteCase> {
protected:
    void TearDown() override {
        std::lock_guard lock(gAdviceLock);
        gWatchedFd = -1;
        gAdvice.clear();
    }
    TempHome home;
};

TEST_P(UncachedWrite, WritesEveryByteAndDropsThePagesAWindowAtATime) {
    const WriteCase& c = GetParam();
    const std::string file = home.file("out.raw");
    const int fd = ::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // A header in front, as the AIFF file has one before the encoder writes.
    ASSERT_EQ(::write(fd, "HEAD", 4), 4);
    {
        std::lock_guard lock(gAdviceLock);
        gWatchedFd = fd;
    }
    std::vector<std::uint8_t> expected(4);
    std::memcpy(expected.data(), "HEAD", 4);
    std::vector<std::uint8_t> packet(c.packet);
    for (off_t written = 0; written < c.total; written += c.packet) {
        for (UInt32 i = 0; i < c.packet; ++i)
            packet[i] = std::uint8_t((written + i) * 131 >> 3);
        UInt32 count = c.packet;
        ASSERT_EQ(Converter_WriteUncached(fd, &count, packet.data()), noErr);
        ASSERT_EQ(count, c.packet);
        expected.insert(expected.end(), packet.begin(), packet.end());
    }
    ::close(fd);
    EXPECT_EQ(qttest::readFile(file), expected);

    std::vector<Advice> advice;
    {
        std::lock_guard lock(gAdviceLock);
        advice = gAdvice;
    }
    const off_t end = off_t(expected.size());
    const off_t wholeWindows = end / kWindow;
    EXPECT_EQ(off_t(advice.size()), wholeWindows) << "one advice per window completed";
    off_t covered = 0;
    for (const Advice& a : advice) {
        EXPECT_EQ(a.advice, POSIX_FADV_DONTNEED);
        EXPECT_EQ(a.offset % kWindow, 0);
        EXPECT_EQ((a.offset + a.length) % kWindow, 0);
        EXPECT_LE(a.offset, covered) << "no written window is skipped";
        EXPECT_LE(a.offset + a.length, end) << "only what is written is advised";
        covered = std::max(covered, a.offset + a.length);
    }
    EXPECT_EQ(covered, wholeWindows * kWindow);
}

INSTANTIATE_TEST_SUITE_P(Packets, UncachedWrite,
                         ::testing::Values(WriteCase{"ima4_packets", 1088, 3 * kWindow + 5000},
                                           WriteCase{"mp3_frames", 417, 2 * kWindow},
                                           WriteCase{"converter_buffers", 524288,
                                                     4 * kWindow + 524288},
                                           WriteCase{"less_than_a_window", 1088, kWindow / 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
