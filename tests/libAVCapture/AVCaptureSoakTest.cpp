// Long runs of the system-audio capture on the test sound server, run in a step of their own.
#include "CapturePulseFixture.h"

namespace {

using namespace capturetest;

TEST_F(CapturePulse, ThirtySecondsLoseNoBlock) {
    const std::string sink = privateSink();
    ASSERT_FALSE(sink.empty());
    start({sink});
    std::this_thread::sleep_for(std::chrono::seconds(30)); // the length of the soak itself
    const UInt64 skips = capture->AudioTap()->SkipCount();
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    EXPECT_EQ(skips, 0u);
    AVCaptureInfo info;
    capture->GetInfo(&info);
    // The sink needs a moment to start; after that nothing may be missing.
    EXPECT_GT(double(info.audioSamples), 27.0 * kRate);
    expectContiguous();
}

} // namespace
