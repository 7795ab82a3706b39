#pragma once
// A capture over the stepped writer: a ring of 8 blocks of 64 stereo frames (unless a test asks
// for other blocks), deliveries of at most 4 blocks, and a recorder of what arrives.

#include "CaptureRecorder.h"

#include "AudioSupport/AudioSupport.h"
#include "AudioSupport/AudioSupportSteppedWriter.h"
#include "IOKit/IOKitServices.h"
#include "libAVCapture/AVCapture.h"
#include "libAVCapture/AVCaptureSonarel.h"
#include "libAVCapture/AVCaptureStatus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

class CaptureFixture : public ::testing::Test {
protected:
    static constexpr UInt32 kBlockFrames = 64;
    static constexpr UInt32 kChannels = 2;
    static constexpr AVCaptureAudioFormat kFloatStereo{kAVCaptureFormatFloat32, 0xAC440000u, 2};

    void SetUp() override {
        registerWriter(kBlockFrames);
        baseline = IOKitLiveObjectCount();
    }
    // A new stepped writer behind the service: 8 blocks of blockFrames, deliveries of 4.
    void registerWriter(UInt32 blockFrames) {
        AudioSupportGeometry g;
        g.blockFrames = blockFrames;
        g.ringBlocks = 8;
        g.deliveryFrames = 4 * blockFrames;
        writer = std::make_shared<AudioSupportSteppedWriter>(g);
        AudioSupport_RegisterSteppedWriter(writer);
    }
    void TearDown() override {
        recorder.open();
        delete capture;
        capture = nullptr;
        AudioSupport_Unregister();
        EXPECT_EQ(IOKitLiveObjectCount(), baseline) << "an IOKit object was left open";
        EXPECT_FALSE(writer->attached()) << "the service still writes";
    }

    OSStatus create(UInt32 flags = kAVCaptureFlagWakeAtTwoBlocks,
                    AVCaptureAudioFormat format = kFloatStereo) {
        CFStringRef uid =
            CFStringCreateWithCString(kCFAllocatorDefault, "sink", kCFStringEncodingUTF8);
        CFArrayRef devices = CFArrayCreate(
            kCFAllocatorDefault, reinterpret_cast<const void**>(&uid), 1, &kCFTypeArrayCallBacks);
        OSStatus status = AVCapture::CreateWithAudioCallback(&capture, CaptureRecorder::Proc,
                                                             &recorder, &format, devices, flags);
        CFRelease(devices);
        CFRelease(uid);
        return status;
    }
    const AVCaptureSonarel& tap() const { return *capture->AudioTap(); }
    UInt64 blockTime() const { return writer->layout().blockTime; }

    // Every sample of the delivery is the writer's pattern from firstFrame on.
    static ::testing::AssertionResult HoldsPattern(const Delivery& d, UInt64 firstFrame) {
        const auto* f = reinterpret_cast<const float*>(d.bytes.data());
        if (d.bytes.size() != std::size_t(d.frames) * kChannels * sizeof(float)) {
            return ::testing::AssertionFailure()
                   << "size " << d.bytes.size() << " for " << d.frames;
        }
        for (UInt32 i = 0; i < d.frames * kChannels; ++i) {
            float want =
                AudioSupportSteppedWriter::PatternSample(firstFrame + i / kChannels, i % kChannels);
            if (f[i] != want) {
                return ::testing::AssertionFailure()
                       << "sample " << i << " is " << f[i] << ", want " << want;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Waits, bounded, for a condition the consumer thread brings about.
    template <typename Pred> static bool Eventually(Pred pred) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Poll the predicate (bounded).
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    UInt64 deliveredFrames() {
        UInt64 n = 0;
        for (auto& d : recorder.deliveries()) {
            n += d.frames;
        }
        return n;
    }

    std::shared_ptr<AudioSupportSteppedWriter> writer;
    CaptureRecorder recorder;
    AVCapture* capture = nullptr;
    std::size_t baseline = 0;
};
