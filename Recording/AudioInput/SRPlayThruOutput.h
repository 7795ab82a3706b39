#pragma once
// Finding the output device that play-through plays to from a stored device UID, the same way for
// the recording controller and the session editor. Main thread.

#include "CoreAudio/AudioHardware.h"

#include <optional>
#include <string>

// What the user is told when the stored output is gone and the default output stands in.
inline constexpr const char* kSRPlayThruOutputUnavailableTitle = "Selected Output Unavailable";
inline constexpr const char* kSRPlayThruOutputUnavailableMessage =
    "The default output device will be used instead.";

struct SRPlayThruOutput {
    AudioDeviceID device = 0;
    // The status of looking up a UID that names no device any more (noErr when it was found, or
    // when the default output was asked for); the default output then stands in.
    OSStatus missing = noErr;
};

// No UID and "Default Device" name the system's default output. The result is noErr, or the
// status of finding the default output when that is needed and fails (out->device is then 0).
OSStatus SRFindPlayThruOutput(const std::optional<std::string>& uid, SRPlayThruOutput* out);
