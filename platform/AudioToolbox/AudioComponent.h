#pragma once
// Finding and opening the audio units that this stand-in offers, by type, subtype and maker.

#include "CoreAudio/CoreAudioTypes.h"

struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

struct OpaqueAudioComponent;
using AudioComponent = OpaqueAudioComponent*;
struct OpaqueAudioComponentInstance;
using AudioComponentInstance = OpaqueAudioComponentInstance*;

constexpr OSType kAudioUnitManufacturer_Apple = FourCharCodeOf("appl");

constexpr OSType kAudioUnitType_Output = FourCharCodeOf("auou");
constexpr OSType kAudioUnitType_FormatConverter = FourCharCodeOf("aufc");
constexpr OSType kAudioUnitType_Mixer = FourCharCodeOf("aumx");
constexpr OSType kAudioUnitType_Effect = FourCharCodeOf("aufx");

constexpr OSType kAudioUnitSubType_HALOutput = FourCharCodeOf("ahal");
constexpr OSType kAudioUnitSubType_DefaultOutput = FourCharCodeOf("def ");
constexpr OSType kAudioUnitSubType_GenericOutput = FourCharCodeOf("genr");
constexpr OSType kAudioUnitSubType_AUConverter = FourCharCodeOf("conv");
constexpr OSType kAudioUnitSubType_StereoMixer = FourCharCodeOf("smxr");
constexpr OSType kAudioUnitSubType_GraphicEQ = FourCharCodeOf("greq");

// The next component after inComponent (null: from the first) whose type, subtype and maker
// match; a field of 0 in the description matches anything. Null when there is none.
AudioComponent AudioComponentFindNext(AudioComponent inComponent,
                                      const AudioComponentDescription* inDesc);
// Opens a new instance of the component; the caller disposes of it.
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);
OSStatus AudioComponentGetDescription(AudioComponent inComponent,
                                      AudioComponentDescription* outDesc);
