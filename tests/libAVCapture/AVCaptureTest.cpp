#include "CaptureFixture.h"

#include <string>
#include <thread>

namespace {

using ::testing::HasSubstr;

class CaptureSession : public CaptureFixture {};

TEST_F(CaptureSession, StartsPausedWithTheAskedFormat) {
    ASSERT_EQ(create(), kLibNoErr);
    EXPECT_TRUE(capture->Paused());
    AVCaptureInfo info;
    capture->GetInfo(&info);
    EXPECT_EQ(info.audioPresent, 1u);
    EXPECT_EQ(info.videoPresent, 0u);
    EXPECT_EQ(info.audioFormat.format, kAVCaptureFormatFloat32);
    EXPECT_EQ(info.audioFormat.rate, 0xAC440000u);
    EXPECT_EQ(info.audioFormat.channels, 2u);
    EXPECT_EQ(info.audioSamples, 0u);
    EXPECT_FALSE(capture->AudioTap()->Running());
}

enum class Call { Resume, Pause, Stop };

struct WrongStateCase {
    const char* name;
    std::vector<Call> before;
    Call call;
    const char* message;
};

class CaptureWrongState : public CaptureFixture,
                          public ::testing::WithParamInterface<WrongStateCase> {};

TEST_P(CaptureWrongState, IsReportedAndChangesNothing) {
    ASSERT_EQ(create(), kLibNoErr);
    auto run = [&](Call c) {
        switch (c) {
        case Call::Resume:
            return capture->Resume();
        case Call::Pause:
            return capture->Pause();
        case Call::Stop:
            return capture->Stop();
        }
        return OSStatus(0);
    };
    for (Call c : GetParam().before) {
        ASSERT_EQ(run(c), kLibNoErr);
    }
    const bool wasRunning = capture->AudioTap() != nullptr && capture->AudioTap()->Running();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(GetParam().call), kAVCaptureErrWrongState);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr(std::string(GetParam().message) + " : -7002 @ libAVCapture/AVCapture:"));
    EXPECT_EQ(capture->AudioTap() != nullptr && capture->AudioTap()->Running(), wasRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CaptureWrongState,
    ::testing::Values(WrongStateCase{"ResumeTwice",
                                     {Call::Resume},
                                     Call::Resume,
                                     "AVCapture::Resume() called when capture wasn't paused"},
                      WrongStateCase{"PauseWhenPaused",
                                     {},
                                     Call::Pause,
                                     "AVCapture::Pause() called when capture was paused"},
                      WrongStateCase{"StopTwice",
                                     {Call::Stop},
                                     Call::Stop,
                                     "AVCapture::Stop() called after capture was stopped"},
                      WrongStateCase{"ResumeAfterStop",
                                     {Call::Resume, Call::Stop},
                                     Call::Resume,
                                     "AVCapture::Resume() called after capture was stopped"},
                      WrongStateCase{"PauseAfterStop",
                                     {Call::Stop},
                                     Call::Pause,
                                     "AVCapture::Pause() called after capture was stopped"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureSession, SecondResumeKeepsDelivering) {
    ASSERT_EQ(create(), kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(capture->Resume(), kAVCaptureErrWrongState);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(writer->writeBlocks(2));
    EXPECT_TRUE(recorder.waitFor(1));
}

TEST_F(CaptureSession, PausedAfterStopIsReported) {
    ASSERT_EQ(create(), kLibNoErr);
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    ::testing::internal::CaptureStderr();
    capture->Paused();
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("AVCapture::Paused() called after capture was stopped @ "));
}

TEST_F(CaptureSession, StopClosesTheServiceAndKeepsTheTotals) {
    ASSERT_EQ(create(), kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    EXPECT_FALSE(writer->attached());
    EXPECT_EQ(capture->AudioTap(), nullptr);
    AVCaptureInfo info;
    capture->GetInfo(&info);
    EXPECT_EQ(info.audioSamples, 2 * kBlockFrames);
}

TEST_F(CaptureSession, StopCountsTheDeliveryInProgress) {
    ASSERT_EQ(create(), kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    recorder.close();
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitHeld());
    ASSERT_TRUE(writer->writeBlocks(4)); // waiting in the ring while the consumer is held
    std::thread release([&] { recorder.open(); });
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    release.join();
    UInt64 delivered = 0;
    for (const Delivery& d : recorder.deliveries())
        delivered += d.frames;
    AVCaptureInfo info;
    capture->GetInfo(&info);
    EXPECT_EQ(info.audioSamples, delivered) << "every delivery is in the totals";
    EXPECT_EQ(info.audioTotalBytes, delivered * kChannels * sizeof(float));
}

TEST_F(CaptureSession, DeletingARunningCaptureJoinsAndCloses) {
    ASSERT_EQ(create(), kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(1));
    delete capture;
    capture = nullptr;
    EXPECT_FALSE(writer->attached());
    EXPECT_EQ(IOKitLiveObjectCount(), baseline);
}

TEST_F(CaptureSession, UserDataIsRetainedForTheCaller) {
    ASSERT_EQ(create(), kLibNoErr);
    EXPECT_EQ(capture->CopyUserData(), nullptr);
    const UInt8 bytes[] = {7, 8};
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, bytes, 2);
    capture->SetUserData(data);
    EXPECT_EQ(CFGetRetainCount(data), 2);
    CFDataRef copy = capture->CopyUserData();
    EXPECT_EQ(copy, data);
    CFRelease(copy);
    capture->SetUserData(nullptr);
    EXPECT_EQ(CFGetRetainCount(data), 1);
    CFRelease(data);
}

TEST_F(CaptureSession, AudioSupportAvailableFollowsTheRegistration) {
    EXPECT_TRUE(AVCapture::AudioSupportAvailable());
    AudioSupport_Unregister();
    EXPECT_FALSE(AVCapture::AudioSupportAvailable());
    EXPECT_EQ(IOKitLiveObjectCount(), baseline) << "matches must be released";
}

} // namespace
