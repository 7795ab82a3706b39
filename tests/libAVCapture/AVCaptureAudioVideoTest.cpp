// Sound and picture spooled together: the tap's blocks go into the store as audio records
// and come back from the detached file, sample for sample, beside the frames.
#include "CaptureFixture.h"

#include "Carbon/RunLoopTimerHost.h"
#include "Display/DisplayBackend.h"
#include "Foundation/RunLoop.h"

#include <cstdlib>
#include <filesystem>

namespace {

class AudioVideoCapture : public CaptureFixture {
protected:
    static double Now() { return clock; }

    void SetUp() override {
        CaptureFixture::SetUp();
        setenv("SONAREL_DISPLAY_BACKEND", "fake", 1);
        ScreenServer::ResetBackend();
        char tmpl[] = "/tmp/avavXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        AVCaptureSetClock(Now);
    }
    void TearDown() override {
        CaptureFixture::TearDown();
        AVCaptureSetClock(nullptr);
        ScreenServer::ResetBackend();
        std::filesystem::remove_all(dir);
    }
    void Frame() {
        clock += 0.125;
        AVCaptureFrameTimerFire(capture->FrameTimer(), capture);
    }

    static inline double clock = 50.0;
    std::filesystem::path dir;
};

OSStatus CountFrames(void* refcon, GWorldPtr, UInt64) {
    ++*static_cast<int*>(refcon);
    return 0;
}

TEST_F(AudioVideoCapture, AudioBlocksComeBackFromTheDetachedFile) {
    const std::string path = (dir / "av.spool").string();
    CFStringRef uid = CFStringCreateWithCString(kCFAllocatorDefault, "sink", kCFStringEncodingUTF8);
    CFArrayRef devices = CFArrayCreate(kCFAllocatorDefault, reinterpret_cast<const void**>(&uid), 1,
                                       &kCFTypeArrayCallBacks);
    const OSStatus status = AVCapture::CreateAudioVideoWithStore(
        &capture, path.c_str(), nullptr, nullptr, nullptr, 8, Rect{0, 0, 32, 64}, &kFloatStereo,
        devices, kAVCaptureFlagWakeAtTwoBlocks | kAVCaptureFlagNoCursor);
    CFRelease(devices);
    CFRelease(uid);
    ASSERT_EQ(status, kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    EXPECT_EQ(capture->AudioTap()->Running(), false) << "the first frame starts the sound";
    Frame();
    ASSERT_TRUE(capture->AudioTap()->Running());
    ASSERT_TRUE(writer->writeBlocks(6));
    ASSERT_TRUE(Eventually([&] { return tap().DeliveredSamples() >= 6 * kBlockFrames; }));
    Frame();
    clock += 0.125;
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    ASSERT_EQ(capture->Detach(), kLibNoErr);
    delete capture;
    capture = nullptr;

    ASSERT_EQ(AVCapture::CreateFromFile(&capture, path.c_str()), kLibNoErr);
    AVCaptureInfo info{};
    capture->GetInfo(&info);
    EXPECT_EQ(info.audioSamples, 6u * kBlockFrames);
    EXPECT_EQ(info.audioFormat.format, kAVCaptureFormatFloat32);
    int frames = 0;
    ASSERT_EQ(capture->Playback(CaptureRecorder::Proc, &recorder, CountFrames, &frames), kLibNoErr);
    EXPECT_EQ(frames, 2);
    UInt64 first = 0;
    for (const Delivery& d : recorder.deliveries()) {
        EXPECT_TRUE(HoldsPattern(d, first));
        first += d.frames;
    }
    EXPECT_EQ(first, 6u * kBlockFrames);
}

// The owner's run loop on a virtual clock, hosting the main event loop's timers as the
// application's loop does; the capture library reads the same clock.
class CaptureOnRunLoop : public AudioVideoCapture {
protected:
    static double LoopNow() { return loopClock->now(); }

    void SetUp() override {
        AudioVideoCapture::SetUp();
        loopClock = std::make_shared<Foundation::VirtualClock>(2000.0);
        loop = std::make_unique<Foundation::RunLoop>(loopClock);
        host = std::make_unique<Carbon::RunLoopTimerHost>(*loop);
        Carbon::SetMainEventLoopTimerHost(host.get());
        AVCaptureSetClock(LoopNow);
    }
    void TearDown() override {
        AudioVideoCapture::TearDown();
        Carbon::SetMainEventLoopTimerHost(nullptr);
        host.reset();
        loop.reset();
    }
    static void NoteFrame(void* refcon) {
        static_cast<std::vector<double>*>(refcon)->push_back(AVCaptureNow());
    }

    static inline std::shared_ptr<Foundation::VirtualClock> loopClock;
    std::unique_ptr<Foundation::RunLoop> loop;
    std::unique_ptr<Carbon::RunLoopTimerHost> host;
};

TEST_F(CaptureOnRunLoop, AResumedCaptureTakesFramesAtItsRateAndItsFirstFrameStartsTheSound) {
    CFStringRef uid = CFStringCreateWithCString(kCFAllocatorDefault, "sink", kCFStringEncodingUTF8);
    CFArrayRef devices = CFArrayCreate(kCFAllocatorDefault, reinterpret_cast<const void**>(&uid), 1,
                                       &kCFTypeArrayCallBacks);
    std::vector<double> frameTimes;
    const OSStatus status = AVCapture::CreateAudioVideoWithStore(
        &capture, nullptr, NoteFrame, nullptr, &frameTimes, 10, Rect{0, 0, 32, 64}, &kFloatStereo,
        devices, kAVCaptureFlagWakeAtTwoBlocks | kAVCaptureFlagNoCursor);
    CFRelease(devices);
    CFRelease(uid);
    ASSERT_EQ(status, kLibNoErr);
    const double start = LoopNow();
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    EXPECT_FALSE(capture->AudioTap()->Running());

    // A modal panel's mode: the frames keep coming under it.
    loop->runMode(Foundation::RunLoopMode::ModalPanel, Foundation::Date(start + 0.35));
    ASSERT_EQ(frameTimes.size(), 4u);
    for (std::size_t i = 0; i < frameTimes.size(); ++i)
        EXPECT_NEAR(frameTimes[i] - start, 0.1 * double(i), 1e-6) << "frame " << i;
    EXPECT_TRUE(capture->AudioTap()->Running()) << "the first frame resumes the tap";

    ASSERT_EQ(capture->Pause(), kLibNoErr);
    loop->runMode(Foundation::RunLoopMode::Default, Foundation::Date(start + 1.0));
    EXPECT_EQ(frameTimes.size(), 4u) << "a paused capture takes no frames";
    AVCaptureInfo info{};
    capture->GetInfo(&info);
    EXPECT_EQ(info.videoFrames, 4u);
    ASSERT_EQ(capture->Stop(), kLibNoErr);
}

} // namespace
