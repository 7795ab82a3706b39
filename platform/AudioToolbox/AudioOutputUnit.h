#pragma once
// Output units: the device input/output unit, the default output unit and the generic output
// unit. The device units move audio between a hardware device and their clients on the
// device's I/O thread; the generic output only renders when its caller pulls it.
//
// Elements of the device unit: element 0 is the device's output side, element 1 its input
// side. On element 1 the input scope is the device's format and the output scope the client's;
// on element 0 the input scope is the client's format and the output scope the device's.

#include "AudioToolbox/AUComponent.h"
#include "CoreAudio/AudioHardware.h"

// AudioDeviceID: the device the unit talks to (global scope).
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_CurrentDevice = 2000;
// SInt32[]: for each client channel, the device channel it carries (-1: silence).
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_ChannelMap = 2002;
// UInt32 0 or 1: whether the side of the element runs (input scope element 1: capture,
// output scope element 0: playback). Playback is on and capture off until changed.
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_EnableIO = 2003;
// AURenderCallbackStruct: called on the device's I/O thread when captured frames are ready;
// the callback fetches them with AudioUnitRender on element 1 (global scope).
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_SetInputCallback = 2005;

// Starts or stops the unit's device I/O (nothing to start for the generic output). Main thread.
OSStatus AudioOutputUnitStart(AudioUnit ci);
OSStatus AudioOutputUnitStop(AudioUnit ci);
