#pragma once
// How the capture library learns the system's default output devices when a caller names none.
// The built-in answer asks the audio hardware layer for its default output and default
// system-output devices; a test may install its own lookup. Main thread.

#include "Carbon/CFString.h"

enum class AVCaptureOutputKind { DefaultOutput, DefaultSystemOutput };

// Answers the UID of the device of this kind, retained for the caller, or none when the lookup
// fails.
using AVCaptureOutputDeviceQuery = CFStringRef (*)(AVCaptureOutputKind kind);

// Installs a lookup; none restores the built-in one.
void AVCapture_SetOutputDeviceQuery(AVCaptureOutputDeviceQuery query);
CFStringRef AVCapture_CopyOutputDeviceUID(AVCaptureOutputKind kind);
