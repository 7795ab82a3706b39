#include "AVCapture.h"
#include "AVCaptureDisplay.h"
#include "AVCaptureRecords.h"
#include "AVCaptureSonarel.h"
#include "AVCaptureStatus.h"
#include "AVCaptureStore.h"

#include "IOKit/IOKitLib.h"
#include "core/stddebug.h"

#include <atomic>
#include <ctime>

namespace {

double SystemSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::atomic<double (*)()> gClock{SystemSeconds};

} // namespace

double AVCaptureNow() {
    return gClock.load()();
}

void AVCaptureSetClock(double (*clock)()) {
    gClock.store(clock != nullptr ? clock : SystemSeconds);
}

bool AVCapture::AudioSupportAvailable() {
    io_iterator_t iterator = 0;
    if (IOServiceGetMatchingServices(kIOMasterPortDefault,
                                     IOServiceMatching(kAVCaptureServiceClass),
                                     &iterator) != kIOReturnSuccess) {
        return false;
    }
    io_service_t service = IOIteratorNext(iterator);
    const bool found = service != 0;
    while (service != 0) {
        IOObjectRelease(service);
        service = IOIteratorNext(iterator);
    }
    IOObjectRelease(iterator);
    return found;
}

AVCapture::AVCapture(void* refcon, UInt32 flags) : mFlags(flags), mRefcon(refcon) {}

OSStatus AVCapture::CreateWithAudioCallback(AVCapture** capture, AudioCallbackProc callback,
                                            void* refcon, const AVCaptureAudioFormat* format,
                                            CFArrayRef devices, UInt32 flags) {
    if (capture == nullptr || callback == nullptr || format == nullptr) {
        DEBUG_ASSERT(kAVCaptureDebugFile, "Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    *capture = nullptr;
    auto* made = new AVCapture(refcon, flags);
    made->mInfo.audioPresent = 1;
    OSStatus status = made->AudioSetup(callback, format, devices);
    if (status != kLibNoErr) {
        DEBUG_THROW(kAVCaptureDebugFile, "--> AVCapture::AudioSetup() failed", status);
        delete made;
        return status;
    }
    *capture = made;
    return kLibNoErr;
}

OSStatus AVCapture::AudioSetup(AudioCallbackProc callback, const AVCaptureAudioFormat* format,
                               CFArrayRef devices) {
    mInfo.audioFormat = *format;
    if (callback == nullptr) {
        OSStatus status =
            AVCaptureSonarel::CreateWithStore(&mTap, &mRefcon, mStore, &mInfo, devices, &mFlags);
        if (status != kLibNoErr) {
            DEBUG_THROW(kAVCaptureDebugFile, "--> AVCaptureSonarel::CreateWithStore() failed",
                        status);
        }
        return status;
    }
    OSStatus status =
        AVCaptureSonarel::CreateWithCallback(&mTap, callback, &mRefcon, &mInfo, devices, &mFlags);
    if (status != kLibNoErr) {
        DEBUG_THROW(kAVCaptureDebugFile, "--> AVCaptureSonarel::CreateWithCallback() failed",
                    status);
    }
    return status;
}

void AVCapture::SetAudioGoneCallback(AudioGoneProc gone) {
    if (mTap != nullptr) {
        mTap->SetGoneCallback(gone);
    }
}

OSStatus AVCapture::Resume() {
    if (!mLive) {
        DEBUG_THROW(kAVCaptureDebugFile, "AVCapture::Resume() called after capture was stopped",
                    kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    if (!mPaused) {
        DEBUG_THROW(kAVCaptureDebugFile, "AVCapture::Resume() called when capture wasn't paused",
                    kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    mLastFrameTime = AVCaptureNow();
    mNextFrameTime = 0;
    mPaused = false;
    if (mInfo.audioPresent && !mInfo.videoPresent && mTap != nullptr) {
        return mTap->Resume();
    }
    if (mInfo.videoPresent) {
        // With video the first frame resumes the tap, so sound and picture start together.
        SetTimeConstraintThreadPolicy();
        return StartFrameTimer();
    }
    return kLibNoErr;
}

OSStatus AVCapture::Pause() {
    if (!mLive) {
        DEBUG_THROW(kAVCaptureDebugFile, "AVCapture::Pause() called after capture was stopped",
                    kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    if (mPaused) {
        DEBUG_THROW(kAVCaptureDebugFile, "AVCapture::Pause() called when capture was paused",
                    kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    mPaused = true;
    OSStatus status = kLibNoErr;
    if (mInfo.audioPresent && mTap != nullptr && mTap->Running()) {
        status = mTap->Pause();
    }
    if (mInfo.videoPresent) {
        if (mNextFrameTime != 0) {
            WriteFrameDuration(AVCaptureNow());
        }
        SetStandardThreadPolicy();
        StopFrameTimer();
    }
    return status;
}

bool AVCapture::Paused() {
    if (!mLive) {
        DEBUG_THROW(kAVCaptureDebugFile, "AVCapture::Paused() called after capture was stopped", 0);
    }
    return mPaused;
}

OSStatus AVCapture::Stop() {
    if (!mLive) {
        DEBUG_THROW(kAVCaptureDebugFile, "AVCapture::Stop() called after capture was stopped",
                    kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    if (mInfo.audioPresent && mTap != nullptr) {
        // The totals are final only once the consumer has ended: a pass it is in the middle of
        // still delivers (and counts) what it has read.
        if (mTap->Running())
            mTap->Pause(); // joins the consumer
        GetInfo(&mInfo);
        mAudioSkips = AudioSkips();
        delete mTap; // closes the connection
        mTap = nullptr;
    }
    if (mInfo.videoPresent) {
        // A paused capture has recorded its last frame's duration already.
        if (mStore != nullptr && mNextFrameTime != 0 && !mPaused) {
            WriteFrameDuration(AVCaptureNow());
        }
        if (!OneShot()) {
            SetStandardThreadPolicy();
            if (mFlags & kAVCaptureFlagDirtyRegion) {
                CGUnregisterScreenRefreshCallback(AVCaptureRefreshCallback, this);
            }
            StopFrameTimer();
        }
    }
    mLive = false;
    if (mStore != nullptr) {
        WriteRecord(kRecordEnd, 0);
        const OSStatus status = mStore->PrepareForPlayback();
        if (status != kLibNoErr) {
            DEBUG_THROW(kAVCaptureDebugFile, "--> AVCaptureStore::PrepareForPlayback(() failed",
                        status);
            return status;
        }
    }
    if (mInfo.videoPresent && !OneShot()) {
        mFrameIndex = 0;
        for (UInt32 i = 0; i < mDisplayCount && mDisplays[i] != nullptr; ++i) {
            const OSStatus status = mDisplays[i]->PrepareForPlayback();
            if (status != kLibNoErr) {
                DEBUG_THROW(kAVCaptureDebugFile,
                            "--> AVCaptureDisplay::PrepareForPlayback(() failed", status);
                return status;
            }
        }
    }
    return kLibNoErr;
}

AVCaptureAudioSkips AVCapture::AudioSkips() const {
    if (mTap == nullptr) {
        return mAudioSkips;
    }
    const AVCaptureAudioSkips tap = mTap->Skips();
    return AVCaptureAudioSkips{mAudioSkips.count + tap.count,
                               mAudioSkips.nanoseconds + tap.nanoseconds};
}

void AVCapture::GetInfo(AVCaptureInfo* info) {
    if (info == nullptr) {
        return;
    }
    if (mTap != nullptr) {
        mInfo.audioSamples = mTap->DeliveredSamples();
        mInfo.audioTotalBytes = mTap->DeliveredBytes();
    }
    *info = mInfo;
}

CFDataRef AVCapture::CopyUserData() {
    return static_cast<CFDataRef>(CFRetain(mUserData));
}

void AVCapture::SetUserData(CFDataRef data) {
    CFRetain(data);
    CFRelease(mUserData);
    mUserData = data;
}
