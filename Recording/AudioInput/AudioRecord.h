#pragma once
// The device capture unit: one input device captured through the HAL output unit used for
// input. It matches the device to the format the caller asks for, maps mono and multichannel
// devices onto the client's channels, hands each captured buffer to a data callback and follows
// changes of the device's nominal sample rate. Nothing here locks anything.
//
// Create, start, stop and dispose run on the main thread. The data callback runs on the
// device's I/O thread, the format callback on the hardware notification thread.

#include "AudioToolbox/AudioToolbox.h"

#include <atomic>

struct AudioRecord;

// Called after the device's nominal rate changed: (record, refcon, old client format, new client
// format); the two differ only in the sample rate. Hardware notification thread.
using AudioRecordFormatProc = OSStatus (*)(AudioRecord* record, void* refcon,
                                           AudioStreamBasicDescription oldFormat,
                                           AudioStreamBasicDescription newFormat);

struct AudioRecord {
    AudioDeviceID device = 0;              // the system default input when the caller gave 0
    std::atomic<bool> running{false};      // written by start and stop, read by the I/O thread
    AudioBufferList* bufferList = nullptr; // render target: 2 channels, 131,072 bytes
    AudioUnit unit = nullptr;
    AudioStreamBasicDescription clientFormat{}; // as the unit reported it at creation
    AudioRecordFormatProc formatCallback = nullptr;
    void* formatRefcon = nullptr;
    AURenderCallback dataCallback = nullptr; // per captured buffer; device I/O thread
    void* dataRefcon = nullptr;
    UInt32 maxFramesPerRender = 0; // the unit's slice limit, learned at creation
    bool listening = false;        // the rate listener is registered
};

constexpr UInt32 kAudioRecordBufferBytes = 131072;

// Makes the record in *record first, then configures it; on success *format holds the client
// format. On failure the partly made record stays in *record for AudioRecord_Dispose. 1 when
// memory or the HAL unit cannot be had, else the failing platform status.
OSStatus AudioRecord_Create(AudioRecord** record, AudioDeviceID device, UInt32 dataSource,
                            AudioStreamBasicDescription* format, AURenderCallback dataCallback,
                            void* dataRefcon);
// 1 for a null record, else 0 after storing both.
OSStatus AudioRecord_SetFormatCallback(AudioRecord* record, AudioRecordFormatProc callback,
                                       void* refcon);
AudioDeviceID AudioRecord_GetDevice(const AudioRecord* record);
bool AudioRecord_IsRunning(const AudioRecord* record);
// Starts the unit when it does not run; running once it runs.
OSStatus AudioRecord_Start(AudioRecord* record);
// Stops the unit when it runs; not running once it is stopped.
OSStatus AudioRecord_Stop(AudioRecord* record);
// Stops, removes the rate listener, uninitializes and closes the unit, frees the buffer and the
// record, and clears *record. Every step is taken even after one fails (a unit left open would
// call into its owner after the owner is gone); the first failing status is returned.
OSStatus AudioRecord_Dispose(AudioRecord** record);

// The unit's input callback; device I/O thread.
OSStatus AudioRecord_InputProc(void* refcon, AudioUnitRenderActionFlags* flags,
                               const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                               AudioBufferList* data);
// The device's nominal-rate listener; hardware notification thread.
OSStatus AudioRecord_RateListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                  AudioDevicePropertyID property, void* record);
