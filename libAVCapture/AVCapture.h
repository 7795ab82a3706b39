#pragma once
// One capture of the capture library: the system audio delivered to a call-back. A capture is
// made by a create function, starts paused, is resumed and paused, stopped once and deleted.
// Every member runs on the owner's thread (the main thread); audio arrives on the tap's
// consumer thread.

#include "libAVCapture/AVCaptureThreadPolicy.h"
#include "libAVCapture/AVCaptureTypes.h"

#include "Carbon/CFArray.h"
#include "Carbon/CFData.h"

class AVCaptureSonarel;

class AVCapture {
public:
    // Whether a system-audio service is registered.
    static bool AudioSupportAvailable();
    // Makes a paused audio-only capture that delivers to the call-back; devices are output
    // device UIDs, none for the default outputs. On failure *capture is none.
    static OSStatus CreateWithAudioCallback(AVCapture** capture, AudioCallbackProc callback,
                                            void* refcon, const AVCaptureAudioFormat* format,
                                            CFArrayRef devices, UInt32 flags);

    // Stops the capture when still live.
    virtual ~AVCapture();

    OSStatus AudioSetup(AudioCallbackProc callback, const AVCaptureAudioFormat* format,
                        CFArrayRef devices);
    OSStatus Resume();
    OSStatus Pause();
    bool Paused();
    // Ends the capture for good: the tap's thread is joined and its connection closed.
    OSStatus Stop();

    void GetInfo(AVCaptureInfo* info);
    // The user data retained once more for the caller, or none.
    CFDataRef CopyUserData();
    void SetUserData(CFDataRef data);

    // The audio tap while audio runs (for diagnostics), or none.
    const AVCaptureSonarel* AudioTap() const { return mTap; }

protected:
    AVCapture(void* refcon, UInt32 flags);

private:
    // The store, video frames, cursor and displays join these fields with the video side.
    UInt32 mFlags;
    bool mPaused = true;
    bool mLive = true;
    bool mDetached = false;
    AVCaptureInfo mInfo{};
    CFDataRef mUserData = nullptr;
    void* mRefcon;
    AVCaptureSonarel* mTap = nullptr;
    double mLastFrameTime = 0; // seconds, of the last Resume
    double mNextFrameTime = 0;
};
