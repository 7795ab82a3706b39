#pragma once
// A screen capture on a display server (the fake one unless a test picks another), a virtual
// clock for the frame timer, and a spool file in a temporary folder. Frames played back are
// kept as 0x00RRGGBB pixels.

#include "libAVCapture/AVCapture.h"
#include "libAVCapture/AVCaptureStatus.h"

#include "Display/DisplayBackend.h"
#include "Display/FakeDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

struct PlayedFrame {
    std::vector<UInt32> pixels; // rows of the capture bounds, top byte cleared
    UInt64 duration;
};

class VideoCaptureFixture : public ::testing::Test {
protected:
    static double& Clock() {
        static double now = 1000.0;
        return now;
    }
    static double Now() { return Clock(); }

    void SetUp() override {
        char tmpl[] = "/tmp/avvideoXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("TMPDIR", dir.c_str(), 1);
        AVCaptureSetClock(Now);
    }
    void TearDown() override {
        delete capture;
        capture = nullptr;
        AVCaptureSetClock(nullptr);
        ScreenServer::ResetBackend();
        std::filesystem::remove_all(dir);
    }

    // Moves the virtual clock on and fires the frame timer.
    void Frame(double seconds) {
        Clock() += seconds;
        ASSERT_NE(capture->FrameTimer(), nullptr);
        AVCaptureFrameTimerFire(capture->FrameTimer(), capture);
    }

    // Ends the last frame, stops the capture and writes the store file's header.
    void StopAndDetach() {
        Clock() += 0.125;
        ASSERT_EQ(capture->Stop(), kLibNoErr);
        ASSERT_EQ(capture->Detach(), kLibNoErr);
        delete capture;
        capture = nullptr;
    }

    static OSStatus KeepFrame(void* refcon, GWorldPtr frame, UInt64 duration) {
        auto* frames = static_cast<std::vector<PlayedFrame>*>(refcon);
        PixMapHandle pm = GetGWorldPixMap(frame);
        Rect r{};
        GetPortBounds(frame, &r);
        PlayedFrame f{{}, duration};
        for (int y = 0; y < r.bottom - r.top; ++y) {
            const auto* row =
                reinterpret_cast<const UInt32*>(GetPixBaseAddr(pm) + y * GetPixRowBytes(pm));
            for (int x = 0; x < r.right - r.left; ++x)
                f.pixels.push_back(row[x] & 0xFFFFFF);
        }
        frames->push_back(std::move(f));
        return 0;
    }

    // Reopens the detached file and plays it back.
    OSStatus PlayFile(std::vector<PlayedFrame>* frames) {
        AVCapture* played = nullptr;
        OSStatus status = AVCapture::CreateFromFile(&played, spool().c_str());
        if (status != kLibNoErr)
            return status;
        status = played->Playback(nullptr, nullptr, KeepFrame, frames);
        delete played;
        return status;
    }

    std::filesystem::path spool() const { return dir / "capture.spool"; }

    std::filesystem::path dir;
    AVCapture* capture = nullptr;
};
