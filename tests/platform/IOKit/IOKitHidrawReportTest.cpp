// Reports on a hidraw-like descriptor: what a device receives, and a device that never takes
// a report ends the call with a time-out instead of holding the caller.
#include "IOKit/IOKitHidrawReport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

class HidrawReport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0); }
    void TearDown() override {
        for (int fd : ends)
            if (fd >= 0)
                close(fd);
    }
    // A device that has stopped taking reports: nothing more fits.
    void Stall() {
        const std::vector<unsigned char> chunk(4096, 0xEE);
        while (write(ends[1], chunk.data(), chunk.size()) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
    }

    int ends[2] = {-1, -1};
    static constexpr unsigned char kTune[6] = {0xC0, 0x00, 0x1E, 0xB3, 0x00, 0x00};
};

TEST_F(HidrawReport, AnOutputReportGoesOutWithItsNumberFirst) {
    ASSERT_EQ(IOKitHidrawSendReport(ends[1], 1, 0, kTune, sizeof kTune, 1000), kIOReturnSuccess);
    unsigned char got[16] = {};
    ASSERT_EQ(read(ends[0], got, sizeof got), 7);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 0xC0);
    EXPECT_EQ(got[3], 0x1E);
    EXPECT_EQ(got[4], 0xB3);
}

TEST_F(HidrawReport, ADeviceThatNeverTakesTheReportTimesOut) {
    Stall();
    EXPECT_EQ(IOKitHidrawSendReport(ends[1], 1, 0, kTune, sizeof kTune, 100), kIOReturnTimeout);
}

TEST_F(HidrawReport, BadArgumentsAreRefused) {
    EXPECT_EQ(IOKitHidrawSendReport(-1, 1, 0, kTune, sizeof kTune, 1000), kIOReturnNotOpen);
    EXPECT_EQ(IOKitHidrawSendReport(ends[1], 1, 0x100, kTune, sizeof kTune, 1000),
              kIOReturnBadArgument);
    EXPECT_EQ(IOKitHidrawSendReport(ends[1], 1, 0, kTune, 5000, 1000), kIOReturnBadArgument);
}

} // namespace
