#pragma once
// Status codes of the capture library: the common library's general codes with the meanings the
// capture library gives them, and its own codes for the system-audio service.

#include "core/Status.h"

// The file the capture object's Debug reports give, from whichever of its sources.
inline constexpr const char* kAVCaptureDebugFile = "libAVCapture/AVCapture";

constexpr OSStatus kAVCaptureErrStoreData = -7000;       // store data error during playback
constexpr OSStatus kAVCaptureErrBadParam = -7001;        // bad parameter
constexpr OSStatus kAVCaptureErrWrongState = -7002;      // wrong state
constexpr OSStatus kAVCaptureErrBadData = -7003;         // bad data
constexpr OSStatus kAVCaptureErrNoMemory = -7004;        // out of memory
constexpr OSStatus kAVCaptureErrBadFileHeader = -7005;   // bad file header
constexpr OSStatus kAVCaptureErrNoOutputDevices = -7401; // no audio output devices
constexpr OSStatus kAVCaptureErrNoAudioSupport = -7402;  // audio support not available
constexpr OSStatus kAVCaptureErrPastEndOfFile = -7210;   // a file shorter than asked for
