#pragma once
// The audio device utilities: devices by UID, names, channels and stream directions, lists of
// input and output devices, default devices, sample rates, input gain, data sources, buffer
// lists, a few audio-unit operations, and de-interleaving and limiting of samples.
//
// Built twice: the application's build only returns statuses; the action's build
// (AUDIOINPUT_REPORTS_FAILURES) also reports every failing platform call through Debug with the
// file "AudioInputTool/AudioInputUtils". No locks and no shared state: any thread. The
// recording engine calls the sample functions on its encoder thread.

#include "AudioToolbox/AUComponent.h"
#include "CoreAudio/AudioHardware.h"

#include <cstddef>
#include <string>
#include <vector>

// The file the action's build reports its failing calls under (the buffer functions' too).
inline constexpr const char* kAudioInputUtilsFile = "AudioInputTool/AudioInputUtils";

// ---- devices ----

// The device whose UID this is ('duid'); on failure the device is 0.
OSStatus AI_GetDeviceWithUID(const std::string& uid, AudioDeviceID* device);
// The device's name ('lnam').
OSStatus AI_GetDeviceName(AudioDeviceID deviceID, std::string* deviceName);
// The device's UID ('uid '), which names it across runs; never reported, only returned.
OSStatus AI_GetDeviceUID(AudioDeviceID deviceID, std::string* uid);
// The default input ('dIn ') and output ('dOut') devices; never reported, only returned.
OSStatus AI_GetDefaultDevice(AudioDeviceID* device);
OSStatus AI_GetDefaultOutputDevice(AudioDeviceID* device);

// ---- channels and streams ----

// Channels per frame of the input side's nearest format ('sfmm').
OSStatus AI_GetNumChannels(AudioDeviceID device, UInt32* num);
// Whether any stream of the input (output) side is an input (output) stream; NO on failure.
bool AI_HasInputStream(AudioDeviceID audioDevice);
bool AI_HasOutputStream(AudioDeviceID audioDevice);
// Whether the input side's preferred stereo pair ('dch2') is settable.
bool AI_SupportsStereo(AudioDeviceID device);
// Turns on, for the I/O procedure, the input streams that carry the device's stereo pair.
OSStatus AI_StreamsEnable(AudioDeviceID device, AudioDeviceIOProc proc);

// ---- device lists ----

// Every device with an input (output) stream, in the system's order: names and UIDs at the
// same index. On failure the lists and the count are left as they were.
OSStatus AI_GetListOfInputDevices(std::vector<std::string>* deviceDescriptions,
                                  std::vector<std::string>* uids, UInt32* count);
OSStatus AI_GetListOfOutputDevices(std::vector<std::string>* deviceDescriptions,
                                   std::vector<std::string>* uids, UInt32* count);

#if !defined(AUDIOINPUT_REPORTS_FAILURES)
// The data sources of the device's side ('ssc#') with their names ('lscn'). Names, ids and the
// count of ids are always handed out (no ids when the device is not found); the status is the
// first failure. A device side without data sources fails.
OSStatus AI_GetListOfDataSources(const std::string& uid, bool isInput,
                                 std::vector<std::string>* names, std::vector<UInt32>* ids,
                                 UInt32* count);
#endif

// ---- sample rates ----

#if defined(AUDIOINPUT_REPORTS_FAILURES)
// The largest maximum of the input side's nominal rate ranges ('nsr#'), 0.0 when none.
OSStatus AI_GetBestSampleRate(AudioDeviceID device, Float64* rate);
#else
// Of the input side's nominal rate ranges, in order: the first range's maximum, replaced by a
// later maximum that is not below the requested rate and nearer to it. 0.0 when none.
OSStatus AI_GetClosestSampleRate(AudioDeviceID device, Float64* rate);
#endif

// ---- gain ----

// Whether some input channel's decibel volume ('vold') is settable.
bool AI_SupportsGain(AudioDeviceID device);
// The input volume as a fraction 0..1 of the first readable channel's decibel range; 1.0 for a
// channel whose range is empty. outGain is left alone when no channel has a readable range.
OSStatus AI_GetGain(AudioDeviceID device, Float32* outGain);
// Sets every input channel's decibel volume to minimum + scalar x (maximum - minimum).
OSStatus AI_SetGain(AudioDeviceID device, Float32 scalar);
// The scalar of AI_SetGain that puts a channel of that decibel range at a level of the sound
// server's own volume scale, as its mixer shows it: 0.5 is the normal volume (0 dB, or the top
// when the range ends below it), 1.0 the top and 0.0 the bottom. The mixer's scale runs in
// percent steps of the normal volume whose amplitude grows as the cube of the percent, so a level
// below 0.5 shows as twice its value in percent.
Float32 AI_GainOfLevel(const AudioValueRange& decibels, Float32 level);
// The same for the device's first input channel whose range can be read.
OSStatus AI_GetGainOfLevel(AudioDeviceID device, Float32 level, Float32* outGain);

// ---- buffer lists and audio units ----

// Bytes of a buffer list with that many buffers, computed from the real structures.
std::size_t AI_CalculateByteSize(UInt32 inNumberBuffers);
// A zeroed, page-aligned buffer list with its buffer count set (free it with free()), or null.
AudioBufferList* AI_CreateBufferList(UInt32 inNumberBuffers);

// Gives input bus theInputBus of the unit the unit's output format (output scope, element 0),
// which is also copied into theDesc.
OSStatus MatchAUFormats(AudioUnit* theUnit, AudioStreamBasicDescription* theDesc,
                        UInt32 theInputBus);
// Opens the default output unit ('auou'/'def '/'appl'); 1 when there is none.
OSStatus GetDefaultAU(AudioUnit* theOutputUnit);
// Sets the number of input elements of a mixer.
OSStatus SetMixerBusCount(AudioUnit unit, UInt32 inBusCount);
// Number of parameters of the scope, 0 on failure.
UInt32 AudioUnitGetNumParameters(AudioUnit inComponentInstance, AudioUnitScope inScope);
// The scope's parameter ids in a new array (free it with free()), or null when there are none
// or the query fails.
AudioUnitParameterID* AudioUnitCreateParameterList(AudioUnit inComponentInstance,
                                                   AudioUnitScope inScope,
                                                   UInt32* outNumParameters);

// ---- samples ----

// Splits stereo float frames (size in bytes) into two arrays; 1 and nothing written when the
// size is not a whole number of stereo frames. The second also scales by 32768.
OSStatus AI_DeinterleaveFloat(const float* interleaved, UInt32 size, float* left, float* right);
OSStatus AI_DeinterleaveFloatAndLamify(const float* interleaved, UInt32 size, float* left,
                                       float* right);
// Clamps every float (size in bytes) to [-maxIn, maxIn] in place; 1 for a size that is not a
// multiple of 4.
OSStatus AI_LimitFloat(float* bufferIn, UInt32 size, float maxIn);

// ---- diagnostics (standard output) ----

void AI_PrintStreamDesc(const AudioStreamBasicDescription* inDesc);
void DumpBufferFloat32(const float* buffer, UInt32 start, UInt32 size);
void DumpBufferInt16(const SInt16* buffer, UInt32 start, UInt32 size);
