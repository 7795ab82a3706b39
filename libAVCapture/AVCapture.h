#pragma once
// One capture of the capture library: the system audio delivered to a call-back, or the screen
// (alone or with the system audio) spooled into a store for playback. A capture is made by a
// create function, starts paused, is resumed and paused, stopped once and deleted. Every member
// runs on the owner's thread; audio arrives on the tap's consumer thread, and video frames come
// from the frame timer, which the owner's loop fires on that same thread.

#include "libAVCapture/AVCaptureThreadPolicy.h"
#include "libAVCapture/AVCaptureTypes.h"

#include "Carbon/CFArray.h"
#include "Carbon/CFData.h"
#include "Carbon/EventLoopTimer.h"
#include "Display/Displays.h"
#include "Display/OffscreenWorld.h"

class AVCaptureDisplay;
class AVCaptureSonarel;
class AVCaptureStore;
class AVCapture;

// Receives a played-back frame: (refcon, picture of the frame, microseconds it lasts). A
// non-zero status ends playback. The picture belongs to the capture.
using VideoCallbackProc = OSStatus (*)(void* refcon, GWorldPtr frame, UInt64 duration);
// Called around each captured frame.
using AVCaptureFrameProc = void (*)(void* refcon);

// The frame timer of a running video capture: the absolute time (AVCaptureNow) at which the
// next frame is due, and the event-loop timer that fires it on the owner's loop (the main
// event loop, whose host is the run loop the program runs), in every mode of that loop.
struct AVCaptureFrameTimer {
    double fireDate;
    EventLoopTimerRef loopTimer;
};
// The frame-timer adapter: one frame of the capture given as the timer's context.
void AVCaptureFrameTimerFire(AVCaptureFrameTimer* timer, void* capture);
// The screen-refresh adapter: adds the redrawn areas to the capture's refresh region.
void AVCaptureRefreshCallback(CGRectCount count, const CGRect* rects, void* capture);

// Seconds on the capture library's clock; tests replace it (none restores the system's).
double AVCaptureNow();
void AVCaptureSetClock(double (*clock)());

class AVCapture {
public:
    // Whether a system-audio service is registered.
    static bool AudioSupportAvailable();
    // Makes a paused audio-only capture that delivers to the call-back; devices are output
    // device UIDs, none for the default outputs. On failure *capture is none.
    static OSStatus CreateWithAudioCallback(AVCapture** capture, AudioCallbackProc callback,
                                            void* refcon, const AVCaptureAudioFormat* format,
                                            CFArrayRef devices, UInt32 flags);

    // A paused capture of the screen area at the frame rate, spooled into a new store file at
    // path (an anonymous temporary file when none); the first form also taps the system audio.
    static OSStatus CreateAudioVideoWithStore(AVCapture** capture, const char* path,
                                              AVCaptureFrameProc preFrame,
                                              AVCaptureFrameProc postFrame, void* refcon, float fps,
                                              const Rect& bounds,
                                              const AVCaptureAudioFormat* format,
                                              CFArrayRef devices, UInt32 flags);
    static OSStatus CreateVideoWithStore(AVCapture** capture, const char* path,
                                         AVCaptureFrameProc preFrame, AVCaptureFrameProc postFrame,
                                         void* refcon, float fps, const Rect& bounds, UInt32 flags);
    // Reopens a detached store file for playback.
    static OSStatus CreateFromFile(AVCapture** capture, const char* path);
    // A new picture of that part of the screen (depth 8, 16 or 32), or none.
    static GWorldPtr GrabScreen(const Rect& bounds, short depth);

    // Stops the capture when still live.
    virtual ~AVCapture();

    OSStatus AudioSetup(AudioCallbackProc callback, const AVCaptureAudioFormat* format,
                        CFArrayRef devices);
    OSStatus Resume();
    OSStatus Pause();
    bool Paused();
    // Ends the capture for good: the tap's thread is joined and its connection closed.
    OSStatus Stop();

    OSStatus VideoSetup(AVCaptureFrameProc preFrame, AVCaptureFrameProc postFrame, float fps,
                        const Rect& bounds);
    // Moves the captured area (its size stays).
    OSStatus UpdateBounds(const Rect& bounds);
    // Writes the store file's header after Stop, so the file stays and can be reopened.
    OSStatus Detach();
    // The last complete frame as a new 32-bit picture of the bounds, and optionally how long
    // ago it began (a capture from a file: when it ended). The caller disposes of it.
    OSStatus CopyCurrentFrame(GWorldPtr* picture, UInt64* microseconds);
    // Plays the stopped capture's store back record by record.
    OSStatus Playback(AudioCallbackProc audioCallback, void* audioRefcon,
                      VideoCallbackProc videoCallback, void* videoRefcon);
    // One frame (the timer's firing); the timer is re-armed for the next.
    void CaptureFrame(AVCaptureFrameTimer* timer);
    // Adds refreshed screen areas (x, y, width, height) to the refresh region.
    void AddRefreshRects(CGRectCount count, const CGRect* rects);
    // Draws the cursor into a 32-bit frame whose top-left pixel is frameBounds' corner.
    void DrawCursor(UInt8* pixels, UInt32 rowBytes, const Rect& frameBounds, Point location);
    // The running frame timer, or none while paused.
    AVCaptureFrameTimer* FrameTimer() { return mFrameTimer; }
    UInt32 VideoBufferSize() const { return mVideoBufferSize; }

    void GetInfo(AVCaptureInfo* info);
    // The user data retained once more for the caller, or none.
    CFDataRef CopyUserData();
    void SetUserData(CFDataRef data);

    // Who is told, on the tap's consumer thread with the refcon, when a tapped output goes away
    // (an audio capture only; set before Resume).
    void SetAudioGoneCallback(AudioGoneProc gone);

    // The audio tap while audio runs (for diagnostics), or none.
    const AVCaptureSonarel* AudioTap() const { return mTap; }
    // What the audio lost to skips so far; after Stop, in the whole capture.
    AVCaptureAudioSkips AudioSkips() const;

protected:
    AVCapture(void* refcon, UInt32 flags);

private:
    static OSStatus CreateWithStore(AVCapture** capture, const char* path,
                                    AVCaptureFrameProc preFrame, AVCaptureFrameProc postFrame,
                                    void* refcon, float fps, const Rect& bounds,
                                    const AVCaptureAudioFormat* format, CFArrayRef devices,
                                    UInt32 flags, bool audio);
    bool OneShot() const;
    OSStatus AllocateVideoBuffer();
    OSStatus MakeDisplays();
    OSStatus LayOutDisplays(bool reset);
    void FlipAndMarkBuffers();
    void WriteRecord(UInt16 type, UInt64 value);
    void WriteBoundsRecord();
    void WriteFrameDuration(double now);
    void CaptureCursor();
    OSStatus LoadCursor(const UInt8* record, UInt32 length);
    void ReArm(AVCaptureFrameTimer* timer, double now);
    OSStatus StartFrameTimer();
    void StopFrameTimer();
    OSStatus PlayRecord(UInt16 type, UInt16 index, AudioCallbackProc audioCallback,
                        void* audioRefcon, VideoCallbackProc videoCallback, void* videoRefcon,
                        GWorldPtr* pending, bool* done);

    AVCaptureStore* mStore = nullptr;
    UInt32 mFlags;
    bool mPaused = true;
    bool mLive = true;
    bool mDetached = false;
    AVCaptureInfo mInfo{};
    CFDataRef mUserData = nullptr;
    void* mRefcon;
    AVCaptureSonarel* mTap = nullptr;
    AVCaptureAudioSkips mAudioSkips; // of the taps already deleted
    double mLastFrameTime = 0;       // seconds, of the last frame or Resume
    double mNextFrameTime = 0;
    AVCaptureFrameTimer* mFrameTimer = nullptr;
    UInt32 mFrameIndex = 0;
    UInt32 mVideoBufferSize = 0;
    UInt8* mVideoBuffer = nullptr;
    UInt64 mVideoMapping = 0; // bytes mapped for the video buffer
    bool mCursorCaptured = false;
    SInt32 mCursorSeed = 0;
    UInt8* mCursorData = nullptr;
    UInt32 mCursorDataSize = 0;
    UInt32 mCursorRowBytes = 0;
    Rect mCursorRect{};
    Point mCursorHotSpot{};
    UInt32 mCursorWords[3] = {};
    RgnHandle mDirtyRegion = nullptr;
    RgnHandle mTempRegion = nullptr;
    UInt32 mDisplayCount = 0;
    AVCaptureDisplay** mDisplays = nullptr;
    AVCaptureFrameProc mPreFrame = nullptr;
    AVCaptureFrameProc mPostFrame = nullptr;
    UInt32 mLayoutOffset = 0; // playback: where the next display record lays out
};
