#include "SRMacAudioSingleton.h"

#include "Foundation/LocalizedString.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Utils/SRAppServices.h"
#include "libAVCapture/AVCapture.h"
#include "libAVCapture/AVCaptureStatus.h"

#include <algorithm>
#include <cstdio>

namespace {

// The capture's delivery always succeeds, so the capture never ends it on the source's account.
OSStatus MacAudio_CaptureProc(void* refcon, const void* data, UInt32 byteCount, UInt32,
                              UInt64 timeStamp, const AVCaptureAudioFormat*) {
    static_cast<SRMacAudioSingleton*>(refcon)->processAudioBuffer(data, byteCount, timeStamp);
    return noErr;
}

// Consumer thread: the news goes to the main thread, where whoever records can stop.
void MacAudio_CaptureGone(void*) {
    Foundation::performOnMainThread(
        [] { Foundation::NotificationCenter::defaultCenter().post(kSRMacAudioSourceGone); }, false);
}

// Audio the capture skipped is missing from every recording made meanwhile: the user is told
// how often and how much.
void ReportSkips(const AVCaptureAudioSkips& skips) {
    if (skips.count == 0)
        return;
    char text[160];
    std::snprintf(text, sizeof text,
                  "The computer's sound skipped %llu times (%.2f s missing): the computer was "
                  "too busy to keep up.",
                  static_cast<unsigned long long>(skips.count), double(skips.nanoseconds) / 1e9);
    SRAppServices::shared().logError(Foundation::localizedString("System Audio Skipped"), text);
}

std::shared_ptr<SRMacAudioSingleton>& ApplicationInstance() {
    static std::shared_ptr<SRMacAudioSingleton> instance;
    return instance;
}

} // namespace

SRMacAudioSingleton::SRMacAudioSingleton()
    : mAudioFormat{kAVCaptureFormatFloat32, 0xAC440000u, 2} {}

SRMacAudioSingleton::~SRMacAudioSingleton() {
    if (mCapture) {
        mCapture->Stop();
        delete mCapture;
    }
}

AudioStreamBasicDescription SRMacAudioSingleton::outputDesc() {
    return {44100.0, kAudioFormatLinearPCM, kAudioFormatFlagsNativeFloatPacked, 8, 1, 8, 2, 32, 0};
}

bool SRMacAudioSingleton::addTarget(SRMacAudioTarget* target) {
    if (target && !containsTarget(target))
        mTargets.change(
            [&](std::vector<SRMacAudioTarget*>& targets) { targets.push_back(target); });
    if (mCapture) {
        return true;
    }
    if (!AVCapture::AudioSupportAvailable()) {
        mCaptureStatus = kAVCaptureErrNoAudioSupport;
        return true;
    }
    AVCapture* capture = nullptr;
    mCaptureStatus = AVCapture::CreateWithAudioCallback(&capture, MacAudio_CaptureProc, this,
                                                        &mAudioFormat, nullptr, 0);
    if (mCaptureStatus == noErr && !capture) {
        mCaptureStatus = kAVCaptureErrWrongState;
    }
    if (mCaptureStatus == noErr) {
        mCapture = capture;
        mCapture->SetAudioGoneCallback(MacAudio_CaptureGone);
        mCapture->Resume();
    }
    return true;
}

bool SRMacAudioSingleton::removeTarget(SRMacAudioTarget* target) {
    const std::vector<SRMacAudioTarget*> targets = mTargets.snapshot();
    const bool last = std::all_of(targets.begin(), targets.end(),
                                  [&](const SRMacAudioTarget* t) { return t == target; });
    // The last listener still receives what was captured before it left: stopping delivers the
    // capture's waiting blocks.
    if (last && mCapture) {
        mCapture->Stop();
        ReportSkips(mCapture->AudioSkips());
        delete mCapture;
        mCapture = nullptr;
    }
    // Returns once a delivery that still sees the target has ended.
    mTargets.change([&](std::vector<SRMacAudioTarget*>& list) {
        list.erase(std::remove(list.begin(), list.end(), target), list.end());
    });
    return true;
}

bool SRMacAudioSingleton::removeAllTargets() {
    for (SRMacAudioTarget* target : mTargets.snapshot())
        if (!removeTarget(target))
            return false;
    return true;
}

bool SRMacAudioSingleton::containsTarget(const SRMacAudioTarget* target) const {
    const Foundation::SwappedList<SRMacAudioTarget*>::Reader reader(mTargets);
    const std::vector<SRMacAudioTarget*>& targets = reader.items();
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

OSStatus SRMacAudioSingleton::processAudioBuffer(const void* bytes, UInt32 size, UInt64 timeStamp) {
    const Foundation::SwappedList<SRMacAudioTarget*>::Reader reader(mTargets);
    for (SRMacAudioTarget* target : reader.items())
        target->processAudioBuffer(bytes, size, timeStamp);
    return noErr;
}

std::shared_ptr<SRMacAudioSingleton> SRApplicationMacAudioSingleton() {
    return ApplicationInstance();
}

void SRSetApplicationMacAudioSingleton(std::shared_ptr<SRMacAudioSingleton> source) {
    ApplicationInstance() = std::move(source);
}
