// Sound and picture spooled together: the tap's blocks go into the store as audio records
// and come back from the detached file, sample for sample, beside the frames.
#include "CaptureFixture.h"

#include "Display/DisplayBackend.h"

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

} // namespace
