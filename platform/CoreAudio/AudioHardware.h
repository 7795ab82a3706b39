#pragma once
// The audio hardware layer: the list of devices, default devices, device and stream
// properties, property listeners and I/O procedures.
//
// Threads: every call may be made from any thread. Property listeners run on the one
// notification thread of the layer, never on the caller's thread; a listener may remove
// itself (or any other) while it runs, and once a removal made on another thread returns the
// listener is not running and will not run again. I/O procedures run on the device's I/O thread.
// AudioDeviceStop and AudioDeviceRemoveIOProc return only when the procedure is no longer
// running (they may be called from inside the procedure itself).

#include "Carbon/CFString.h"
#include "CoreAudio/CoreAudioTypes.h"

using AudioObjectID = UInt32;
using AudioDeviceID = AudioObjectID;
using AudioStreamID = AudioObjectID;
using AudioHardwarePropertyID = UInt32;
using AudioDevicePropertyID = UInt32;

constexpr AudioObjectID kAudioObjectUnknown = 0;
constexpr AudioDeviceID kAudioDeviceUnknown = 0;
constexpr AudioStreamID kAudioStreamUnknown = 0;

// Channel 0 of a device property is the master channel; the wildcard matches every channel
// when a listener is registered.
constexpr UInt32 kAudioPropertyWildcardChannel = 0xFFFFFFFFu;
constexpr UInt32 kAudioPropertyWildcardPropertyID = 0x2A2A2A2Au; // '****'

// Statuses.
constexpr OSStatus kAudioHardwareNoError = 0;
constexpr OSStatus kAudioHardwareNotRunningError = OSStatus(FourCharCodeOf("stop"));
constexpr OSStatus kAudioHardwareUnspecifiedError = OSStatus(FourCharCodeOf("what"));
constexpr OSStatus kAudioHardwareUnknownPropertyError = OSStatus(FourCharCodeOf("who?"));
constexpr OSStatus kAudioHardwareBadPropertySizeError = OSStatus(FourCharCodeOf("!siz"));
constexpr OSStatus kAudioHardwareIllegalOperationError = OSStatus(FourCharCodeOf("nope"));
constexpr OSStatus kAudioHardwareBadObjectError = OSStatus(FourCharCodeOf("!obj"));
constexpr OSStatus kAudioHardwareBadDeviceError = OSStatus(FourCharCodeOf("!dev"));
constexpr OSStatus kAudioHardwareBadStreamError = OSStatus(FourCharCodeOf("!str"));
constexpr OSStatus kAudioHardwareUnsupportedOperationError = OSStatus(FourCharCodeOf("unop"));
constexpr OSStatus kAudioDeviceUnsupportedFormatError = OSStatus(FourCharCodeOf("!dat"));
constexpr OSStatus kAudioDevicePermissionsError = OSStatus(FourCharCodeOf("!hog"));

// Hardware properties.
// 'dev#': AudioDeviceID[], every device in the system's order.
constexpr AudioHardwarePropertyID kAudioHardwarePropertyDevices = FourCharCodeOf("dev#");
// 'dIn ', 'dOut', 'sOut': AudioDeviceID, the default input, output and system-output device.
constexpr AudioHardwarePropertyID kAudioHardwarePropertyDefaultInputDevice = FourCharCodeOf("dIn ");
constexpr AudioHardwarePropertyID kAudioHardwarePropertyDefaultOutputDevice =
    FourCharCodeOf("dOut");
constexpr AudioHardwarePropertyID kAudioHardwarePropertyDefaultSystemOutputDevice =
    FourCharCodeOf("sOut");
// 'duid': AudioValueTranslation from a CFStringRef UID to an AudioDeviceID; an unknown UID
// gives kAudioHardwareBadDeviceError and kAudioDeviceUnknown.
constexpr AudioHardwarePropertyID kAudioHardwarePropertyDeviceForUID = FourCharCodeOf("duid");

// Device properties (channel 0 unless said; "side" is the isInput argument).
// 'uid ', 'lnam': CFStringRef (the caller releases it), the UID and the name.
constexpr AudioDevicePropertyID kAudioDevicePropertyDeviceUID = FourCharCodeOf("uid ");
constexpr AudioDevicePropertyID kAudioDevicePropertyDeviceNameCFString = FourCharCodeOf("lnam");
// 'livn': UInt32, 1 while the device is present; 0 once it went away.
constexpr AudioDevicePropertyID kAudioDevicePropertyDeviceIsAlive = FourCharCodeOf("livn");
// 'goin': UInt32, 1 while any I/O procedure of the device runs.
constexpr AudioDevicePropertyID kAudioDevicePropertyDeviceIsRunning = FourCharCodeOf("goin");
// 'stm#': AudioStreamID[] of the side (empty when the side has no channels).
constexpr AudioDevicePropertyID kAudioDevicePropertyStreams = FourCharCodeOf("stm#");
// 'sfmt': AudioStreamBasicDescription of the side; settable where the device can change rate.
constexpr AudioDevicePropertyID kAudioDevicePropertyStreamFormat = FourCharCodeOf("sfmt");
// 'sfmm': AudioStreamBasicDescription in and out: the nearest format the side can carry.
constexpr AudioDevicePropertyID kAudioDevicePropertyStreamFormatMatch = FourCharCodeOf("sfmm");
// 'dch2': UInt32[2], the 1-based channels of the preferred stereo pair.
constexpr AudioDevicePropertyID kAudioDevicePropertyPreferredChannelsForStereo =
    FourCharCodeOf("dch2");
// 'nsr#': AudioValueRange[], the nominal sample rates. 'nsrt': Float64, the nominal rate.
constexpr AudioDevicePropertyID kAudioDevicePropertyAvailableNominalSampleRates =
    FourCharCodeOf("nsr#");
constexpr AudioDevicePropertyID kAudioDevicePropertyNominalSampleRate = FourCharCodeOf("nsrt");
// 'vdb#': AudioValueRange, the decibel range of the channel. 'vold': Float32 decibels.
// 'volm': Float32 0..1, the same volume as a scalar (linear in decibels).
constexpr AudioDevicePropertyID kAudioDevicePropertyVolumeRangeDecibels = FourCharCodeOf("vdb#");
constexpr AudioDevicePropertyID kAudioDevicePropertyVolumeDecibels = FourCharCodeOf("vold");
constexpr AudioDevicePropertyID kAudioDevicePropertyVolumeScalar = FourCharCodeOf("volm");
// 'ssrc': UInt32, the side's current data source. 'ssc#': UInt32[] of the side's data sources
// (kAudioHardwareUnknownPropertyError for a side without data sources).
constexpr AudioDevicePropertyID kAudioDevicePropertyDataSource = FourCharCodeOf("ssrc");
constexpr AudioDevicePropertyID kAudioDevicePropertyDataSources = FourCharCodeOf("ssc#");
// 'lscn': AudioValueTranslation from a UInt32 data-source id to a CFStringRef name.
constexpr AudioDevicePropertyID kAudioDevicePropertyDataSourceNameForIDCFString =
    FourCharCodeOf("lscn");
// 'fsiz': UInt32 frames per I/O cycle. 'fsz#': AudioValueRange of the allowed sizes.
constexpr AudioDevicePropertyID kAudioDevicePropertyBufferFrameSize = FourCharCodeOf("fsiz");
constexpr AudioDevicePropertyID kAudioDevicePropertyBufferFrameSizeRange = FourCharCodeOf("fsz#");
// 'lat ': UInt32 frames of latency of the side.
constexpr AudioDevicePropertyID kAudioDevicePropertyLatency = FourCharCodeOf("lat ");
// 'suse': AudioHardwareIOProcStreamUsage of the side for one I/O procedure.
constexpr AudioDevicePropertyID kAudioDevicePropertyIOProcStreamUsage = FourCharCodeOf("suse");

// Stream properties.
// 'sdir': UInt32, 1 for an input stream, 0 for an output stream.
constexpr AudioDevicePropertyID kAudioStreamPropertyDirection = FourCharCodeOf("sdir");
// 'schn': UInt32, the device channel number of the stream's first channel (1-based).
constexpr AudioDevicePropertyID kAudioStreamPropertyStartingChannel = FourCharCodeOf("schn");
// The stream's format is asked with kAudioDevicePropertyStreamFormat ('sfmt').

// The device's I/O procedure. An input device passes one interleaved buffer of
// 'fsiz' frames in inInputData and an empty outOutputData; an output device passes an empty
// inInputData and one zeroed interleaved buffer in outOutputData for the procedure to fill.
// Called on the device's I/O thread; it must not block.
using AudioDeviceIOProc = OSStatus (*)(AudioDeviceID inDevice, const AudioTimeStamp* inNow,
                                       const AudioBufferList* inInputData,
                                       const AudioTimeStamp* inInputTime,
                                       AudioBufferList* outOutputData,
                                       const AudioTimeStamp* inOutputTime, void* inClientData);

// Called on the notification thread after a hardware property changed.
using AudioHardwarePropertyListenerProc = OSStatus (*)(AudioHardwarePropertyID inPropertyID,
                                                       void* inClientData);

// Called on the notification thread after a device property changed; inChannel and isInput
// tell which channel and side changed.
using AudioDevicePropertyListenerProc = OSStatus (*)(AudioDeviceID inDevice, UInt32 inChannel,
                                                     Boolean isInput,
                                                     AudioDevicePropertyID inPropertyID,
                                                     void* inClientData);

// Which of a side's streams one I/O procedure uses ('suse'). Allocate
// offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn) + n * sizeof(UInt32) bytes for n
// streams. A stream that is off gets a buffer with null data in the procedure's list.
struct AudioHardwareIOProcStreamUsage {
    void* mIOProc;
    UInt32 mNumberStreams;
    UInt32 mStreamIsOn[1];
};

OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID inPropertyID, UInt32* outSize,
                                      Boolean* outWritable);
OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                  void* outPropertyData);
OSStatus AudioHardwareSetProperty(AudioHardwarePropertyID inPropertyID, UInt32 inPropertyDataSize,
                                  const void* inPropertyData);
OSStatus AudioHardwareAddPropertyListener(AudioHardwarePropertyID inPropertyID,
                                          AudioHardwarePropertyListenerProc inProc,
                                          void* inClientData);
// Removes the registration of inProc for the property (any client data).
OSStatus AudioHardwareRemovePropertyListener(AudioHardwarePropertyID inPropertyID,
                                             AudioHardwarePropertyListenerProc inProc);

OSStatus AudioDeviceGetPropertyInfo(AudioDeviceID inDevice, UInt32 inChannel, Boolean isInput,
                                    AudioDevicePropertyID inPropertyID, UInt32* outSize,
                                    Boolean* outWritable);
OSStatus AudioDeviceGetProperty(AudioDeviceID inDevice, UInt32 inChannel, Boolean isInput,
                                AudioDevicePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                void* outPropertyData);
// inWhen is accepted and ignored: changes take effect at once.
OSStatus AudioDeviceSetProperty(AudioDeviceID inDevice, const AudioTimeStamp* inWhen,
                                UInt32 inChannel, Boolean isInput,
                                AudioDevicePropertyID inPropertyID, UInt32 inPropertyDataSize,
                                const void* inPropertyData);
OSStatus AudioDeviceAddPropertyListener(AudioDeviceID inDevice, UInt32 inChannel, Boolean isInput,
                                        AudioDevicePropertyID inPropertyID,
                                        AudioDevicePropertyListenerProc inProc, void* inClientData);
// Removes the first registration with the same device, channel, side, property and procedure,
// whatever its client data; kAudioHardwareIllegalOperationError when there is none.
OSStatus AudioDeviceRemovePropertyListener(AudioDeviceID inDevice, UInt32 inChannel,
                                           Boolean isInput, AudioDevicePropertyID inPropertyID,
                                           AudioDevicePropertyListenerProc inProc);
// Removes the registration made with this very client data as well: where one procedure is
// registered by several owners, each removes its own and never another's.
OSStatus AudioDeviceRemovePropertyListener(AudioDeviceID inDevice, UInt32 inChannel,
                                           Boolean isInput, AudioDevicePropertyID inPropertyID,
                                           AudioDevicePropertyListenerProc inProc,
                                           void* inClientData);

OSStatus AudioStreamGetPropertyInfo(AudioStreamID inStream, UInt32 inChannel,
                                    AudioDevicePropertyID inPropertyID, UInt32* outSize,
                                    Boolean* outWritable);
OSStatus AudioStreamGetProperty(AudioStreamID inStream, UInt32 inChannel,
                                AudioDevicePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                void* outPropertyData);

// I/O procedures are identified by their function pointer; one registration per procedure
// and device.
OSStatus AudioDeviceAddIOProc(AudioDeviceID inDevice, AudioDeviceIOProc inProc, void* inClientData);
OSStatus AudioDeviceRemoveIOProc(AudioDeviceID inDevice, AudioDeviceIOProc inProc);
// Starts or stops one procedure; the device's I/O runs while any procedure is started.
OSStatus AudioDeviceStart(AudioDeviceID inDevice, AudioDeviceIOProc inProc);
OSStatus AudioDeviceStop(AudioDeviceID inDevice, AudioDeviceIOProc inProc);
