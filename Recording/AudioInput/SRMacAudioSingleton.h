#pragma once
// The one shared source of the system audio. It owns at most one capture of the capture
// library and fans the captured blocks out to its targets, the audio inputs with a system-audio
// slot. The capture is made and started with the first target and stopped and deleted with the
// last, so the system audio is only tapped while something listens.
//
// Main thread, except processAudioBuffer, which the capture's consumer thread calls.

#include "CoreAudio/CoreAudioTypes.h"
#include "Foundation/SwappedList.h"
#include "libAVCapture/AVCaptureTypes.h"

#include <memory>
#include <vector>

class AVCapture;

// Posted on the main thread when an output whose sound is being recorded went away, after all
// it played was delivered: the targets receive nothing more from that capture.
inline constexpr const char* kSRMacAudioSourceGone = "SRMacAudioSourceGone";

// What receives the system audio: (bytes, byte count, time stamp in microseconds) -> status.
// Called on the capture's consumer thread; must not block.
class SRMacAudioTarget {
public:
    virtual ~SRMacAudioTarget() = default;
    virtual OSStatus processAudioBuffer(const void* bytes, UInt32 size, UInt64 timeStamp) = 0;
};

class SRMacAudioSingleton {
public:
    SRMacAudioSingleton();
    // Stops and deletes a capture that still exists.
    ~SRMacAudioSingleton();
    SRMacAudioSingleton(const SRMacAudioSingleton&) = delete;
    SRMacAudioSingleton& operator=(const SRMacAudioSingleton&) = delete;

    // 44,100 Hz float32 stereo, packed, in the machine's order.
    static AudioStreamBasicDescription outputDesc();

    // Appends the target unless it is already in the list (by identity), then makes and starts
    // the capture when there is none and the system-audio service is present. True; whether a
    // capture runs afterwards is isRunning(), and why not is captureStatus().
    bool addTarget(SRMacAudioTarget* target);
    // Takes the target out; once this returns the target is not being called and never will be
    // (a delivery in progress is waited out here, on the main thread: the delivery never waits
    // for the main thread). The last one out first stops and deletes the capture, so it still
    // receives the blocks captured before it left. True.
    bool removeTarget(SRMacAudioTarget* target);
    // Removes every target of the list as it was at the start.
    bool removeAllTargets();
    bool containsTarget(const SRMacAudioTarget* target) const;
    // Whether a capture exists.
    bool isRunning() const { return mCapture != nullptr; }
    // Why the last attempt to make the capture failed (the capture library's status); noErr
    // while a capture runs or before any attempt.
    OSStatus captureStatus() const { return mCaptureStatus; }

    // Hands the block to every target in the order they were added; their statuses are not
    // used. 0. Capture consumer thread; takes no lock, allocates nothing.
    OSStatus processAudioBuffer(const void* bytes, UInt32 size, UInt64 timeStamp);

private:
    AVCapture* mCapture = nullptr;
    OSStatus mCaptureStatus = 0;
    const AVCaptureAudioFormat mAudioFormat;
    mutable Foundation::SwappedList<SRMacAudioTarget*> mTargets;
};

// The application's one instance, which every audio input shares; an input made where none was
// installed makes its own. The application installs it at start-up. Main thread.
std::shared_ptr<SRMacAudioSingleton> SRApplicationMacAudioSingleton();
void SRSetApplicationMacAudioSingleton(std::shared_ptr<SRMacAudioSingleton> source);
