#pragma once
// The records and call-back types that the capture library shares with its callers.

#include "Carbon/MacTypes.h"

// Sample formats of captured audio.
constexpr UInt32 kAVCaptureFormatFloat32 = FourCharCodeOf("fl32");
constexpr UInt32 kAVCaptureFormatInt16 = FourCharCodeOf("twos");

struct AVCaptureAudioFormat {
    UInt32 format;   // 'fl32' or 'twos'
    UInt32 rate;     // 16.16 fixed point
    UInt32 channels; // 1 or 2
};

// A screen rectangle: top, left, bottom, right.
struct AVCaptureRect {
    SInt16 top, left, bottom, right;
};

#pragma pack(push, 4)
// What a capture records and its running totals; 84 bytes, copied as a whole.
struct AVCaptureInfo {
    UInt32 audioPresent;
    AVCaptureAudioFormat audioFormat;
    UInt64 audioSamples;
    UInt64 audioTotalBytes;
    UInt32 videoPresent;
    AVCaptureRect videoBounds;
    float videoTargetFPS;
    UInt64 videoTotalCompBytes;
    UInt64 videoTotalOrigBytes;
    UInt64 videoDuration; // microseconds
    UInt64 videoFrames;
    UInt32 videoDepth;
};
#pragma pack(pop)
static_assert(sizeof(AVCaptureInfo) == 84, "the capture info is 84 bytes");

// Receives captured audio: (refcon, data, byte count, frame count, time stamp in
// microseconds, format). A non-zero status ends delivery. Called on the audio consumer thread.
using AudioCallbackProc = OSStatus (*)(void* refcon, const void* data, UInt32 byteCount,
                                       UInt32 frameCount, UInt64 timeStamp,
                                       const AVCaptureAudioFormat* format);
// Told once, with the refcon, that a tapped output went away after everything it played had
// been delivered; nothing more comes. Called on the audio consumer thread.
using AudioGoneProc = void (*)(void* refcon);

// What a capture's audio lost because its consumer fell behind the writer: how many times it
// skipped ahead, and the writer's time it skipped over.
struct AVCaptureAudioSkips {
    UInt64 count = 0;
    UInt64 nanoseconds = 0;
};

// Creation flags.
constexpr UInt32 kAVCaptureFlagNoMemoryLock = 0x1;    // do not protect and lock the buffers
constexpr UInt32 kAVCaptureFlagWakeAtTwoBlocks = 0x2; // consumer wakes at two blocks
constexpr UInt32 kAVCaptureFlagDirtyRegion = 0x4;
constexpr UInt32 kAVCaptureFlagOverlayWindow = 0x8;
constexpr UInt32 kAVCaptureFlagNoReadBack = 0x10;
constexpr UInt32 kAVCaptureFlagNoCursor = 0x20;
constexpr UInt32 kAVCaptureFlagCursorVisible = 0x40;
constexpr UInt32 kAVCaptureFlagOneShot = 0x80000000;
