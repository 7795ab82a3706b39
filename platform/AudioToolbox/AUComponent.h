#pragma once
// Audio units: opaque processing objects with properties per scope and element, parameters,
// and pull rendering. A unit renders on the thread that calls AudioUnitRender and pulls its
// inputs (render callbacks or connected units) from inside that call.
//
// Threads: properties and parameters may be set from any thread, also from inside a render
// callback; a property change takes effect at the start of the unit's next render. Parameters
// are read by the render on every call.

#include "AudioToolbox/AudioComponent.h"
#include "CoreAudio/CoreAudioTypes.h"

using AudioUnit = AudioComponentInstance;
using AudioUnitPropertyID = UInt32;
using AudioUnitScope = UInt32;
using AudioUnitElement = UInt32;
using AudioUnitParameterID = UInt32;
using AudioUnitParameterValue = Float32;
using AudioUnitRenderActionFlags = UInt32;

constexpr AudioUnitScope kAudioUnitScope_Global = 0;
constexpr AudioUnitScope kAudioUnitScope_Input = 1;
constexpr AudioUnitScope kAudioUnitScope_Output = 2;

// Statuses of the unit calls.
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;

// Properties. Scope and element are those of the call unless said.
// AudioUnitConnection: connects an output of another unit to this unit's input element.
constexpr AudioUnitPropertyID kAudioUnitProperty_MakeConnection = 1;
// AudioUnitParameterID[]: the parameters of the scope.
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterList = 3;
// AudioUnitParameterInfo of the parameter whose id is the element argument.
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterInfo = 4;
// AudioStreamBasicDescription of one input or output element.
constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
// UInt32: number of elements of the input or output scope.
constexpr AudioUnitPropertyID kAudioUnitProperty_ElementCount = 11;
// UInt32: the most frames one render may ask for (global scope; any scope is accepted).
constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;
// UInt32 0 or 1: the effect passes its input through unchanged (global scope).
constexpr AudioUnitPropertyID kAudioUnitProperty_BypassEffect = 21;
// AURenderCallbackStruct: where an input element gets its samples (input scope).
constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
// UInt32 0 or 1: the mixer measures its output levels (global scope).
constexpr AudioUnitPropertyID kAudioUnitProperty_MeteringMode = 3007;

// Render action flags.
constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_OutputIsSilence = 1u << 4;

// Supplies samples to a unit's input, or (as the input callback of an output unit) tells that
// captured samples are ready. Called on the rendering thread, inside AudioUnitRender.
using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                      UInt32 inNumberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

struct AudioUnitConnection {
    AudioUnit sourceAudioUnit; // null removes the connection
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
};

// Units of a parameter's value.
constexpr UInt32 kAudioUnitParameterUnit_Generic = 0;
constexpr UInt32 kAudioUnitParameterUnit_LinearGain = 14;
constexpr UInt32 kAudioUnitParameterUnit_Decibels = 13;
constexpr UInt32 kAudioUnitParameterFlag_IsReadable = 1u << 30;
constexpr UInt32 kAudioUnitParameterFlag_IsWritable = 1u << 31;

struct AudioUnitParameterInfo {
    char name[52];
    UInt32 unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    UInt32 flags;
};

OSStatus AudioUnitInitialize(AudioUnit inUnit);
OSStatus AudioUnitUninitialize(AudioUnit inUnit);

OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID,
                                  AudioUnitScope inScope, AudioUnitElement inElement,
                                  UInt32* outDataSize, Boolean* outWritable);
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize);

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue);
// inBufferOffsetInFrames is accepted and ignored: the value holds from the next render.
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames);

// Renders inNumberFrames frames of output element inOutputBusNumber into ioData, in the
// element's stream format. Buffers with null data are given the unit's own memory.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData);
