#include "AudioRecord.h"

#include "AudioInputTool/AudioInputUtils.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr UInt32 kCaptureElement = 1;

template <typename T>
OSStatus SetUnit(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, const T& value) {
    return AudioUnitSetProperty(unit, id, scope, kCaptureElement, &value, sizeof value);
}

OSStatus GetStreamFormat(AudioUnit unit, AudioUnitScope scope,
                         AudioStreamBasicDescription* format) {
    UInt32 size = sizeof *format;
    return AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, scope, kCaptureElement,
                                format, &size);
}

bool DeviceSettable(AudioDeviceID device, AudioDevicePropertyID property, OSStatus* status) {
    UInt32 size = 0;
    Boolean writable = false;
    *status = AudioDeviceGetPropertyInfo(device, 0, true, property, &size, &writable);
    return *status == noErr && writable;
}

OSStatus AllocateBuffer(AudioRecord* record) {
    record->bufferList = AI_CreateBufferList(1);
    if (!record->bufferList)
        return 1;
    const long page = sysconf(_SC_PAGESIZE);
    void* data = std::aligned_alloc(page > 0 ? std::size_t(page) : 4096, kAudioRecordBufferBytes);
    if (!data)
        return 1;
    record->bufferList->mBuffers[0] = {2, kAudioRecordBufferBytes, data};
    return noErr;
}

OSStatus OpenUnit(AudioRecord* record) {
    const AudioComponentDescription description{kAudioUnitType_Output, kAudioUnitSubType_HALOutput,
                                                kAudioUnitManufacturer_Apple, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &description);
    if (!component)
        return 1;
    return AudioComponentInstanceNew(component, &record->unit);
}

OSStatus ChooseDevice(AudioRecord* record, AudioDeviceID device) {
    if (device == 0) {
        UInt32 size = sizeof device;
        if (const OSStatus status =
                AudioHardwareGetProperty(kAudioHardwarePropertyDefaultInputDevice, &size, &device))
            return status;
    }
    record->device = device;
    return AudioUnitSetProperty(record->unit, kAudioOutputUnitProperty_CurrentDevice,
                                kAudioUnitScope_Global, 0, &device, sizeof device);
}

// Sets the data source when the device lets it be set; the status of a failure to find out or
// to set.
OSStatus ChooseDataSource(AudioDeviceID device, UInt32 source) {
    OSStatus status = noErr;
    if (!DeviceSettable(device, kAudioDevicePropertyDataSource, &status))
        return status;
    return AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyDataSource,
                                  sizeof source, &source);
}

// The device format: the nearest the device's input side carries to the wanted format, at the
// device's rate closest to the wanted one. Set on the device where its format is settable.
OSStatus MatchDevice(AudioDeviceID device, const AudioStreamBasicDescription& wanted,
                     bool sourceFailed) {
    Float64 rate = wanted.mSampleRate;
    if (const OSStatus status = AI_GetClosestSampleRate(device, &rate))
        return status;
    AudioStreamBasicDescription deviceFormat = wanted;
    UInt32 size = sizeof deviceFormat;
    if (const OSStatus status = AudioDeviceGetProperty(
            device, 0, true, kAudioDevicePropertyStreamFormatMatch, &size, &deviceFormat))
        return status;
    deviceFormat.mSampleRate = rate;
    OSStatus status = noErr;
    if (!DeviceSettable(device, kAudioDevicePropertyStreamFormat, &status))
        return noErr;
    status = AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyStreamFormat,
                                    sizeof deviceFormat, &deviceFormat);
    if (status != noErr || sourceFailed)
        status = AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyStreamFormat,
                                        sizeof deviceFormat, &deviceFormat);
    return status;
}

// The client format is the wanted one at the device side's rate.
OSStatus SetClientFormat(AudioRecord* record, const AudioStreamBasicDescription& wanted,
                         AudioStreamBasicDescription* deviceSide) {
    if (const OSStatus status = GetStreamFormat(record->unit, kAudioUnitScope_Input, deviceSide))
        return status;
    AudioStreamBasicDescription client = wanted;
    client.mSampleRate = deviceSide->mSampleRate;
    if (const OSStatus status =
            SetUnit(record->unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, client))
        return status;
    return GetStreamFormat(record->unit, kAudioUnitScope_Output, &record->clientFormat);
}

// A mono device feeds every client channel; of a device with more than two channels its
// preferred stereo pair is taken.
OSStatus MapChannels(AudioRecord* record, UInt32 deviceChannels) {
    if (deviceChannels == 1) {
        const std::vector<SInt32> map(record->clientFormat.mChannelsPerFrame, 0);
        return AudioUnitSetProperty(record->unit, kAudioOutputUnitProperty_ChannelMap,
                                    kAudioUnitScope_Input, kCaptureElement, map.data(),
                                    UInt32(map.size() * sizeof(SInt32)));
    }
    if (deviceChannels <= 2)
        return noErr;
    UInt32 pair[2] = {1, 2};
    UInt32 size = sizeof pair;
    if (const OSStatus status = AudioDeviceGetProperty(
            record->device, 0, true, kAudioDevicePropertyPreferredChannelsForStereo, &size, pair))
        return status;
    const SInt32 map[2] = {SInt32(pair[0]) - 1, SInt32(pair[1]) - 1};
    return AudioUnitSetProperty(record->unit, kAudioOutputUnitProperty_ChannelMap,
                                kAudioUnitScope_Output, kCaptureElement, map, sizeof map);
}

OSStatus Configure(AudioRecord* record, AudioDeviceID device, UInt32 dataSource,
                   AudioStreamBasicDescription* format) {
    if (AllocateBuffer(record) != noErr)
        return 1;
    if (const OSStatus status = OpenUnit(record))
        return status;
    const UInt32 on = 1;
    if (const OSStatus status =
            SetUnit(record->unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, on))
        return status;
    if (const OSStatus status = ChooseDevice(record, device))
        return status;
    const bool sourceFailed =
        dataSource != 0 && ChooseDataSource(record->device, dataSource) != noErr;
    if (const OSStatus status = MatchDevice(record->device, *format, sourceFailed))
        return status;
    AudioStreamBasicDescription deviceSide{};
    if (const OSStatus status = SetClientFormat(record, *format, &deviceSide))
        return status;
    if (const OSStatus status = MapChannels(record, deviceSide.mChannelsPerFrame))
        return status;
    const AURenderCallbackStruct callback{AudioRecord_InputProc, record};
    if (const OSStatus status = SetUnit(record->unit, kAudioOutputUnitProperty_SetInputCallback,
                                        kAudioUnitScope_Input, callback))
        return status;
    *format = record->clientFormat;
    UInt32 maxFrames = 0;
    UInt32 size = sizeof maxFrames;
    if (AudioUnitGetProperty(record->unit, kAudioUnitProperty_MaximumFramesPerSlice,
                             kAudioUnitScope_Global, 0, &maxFrames, &size) == noErr)
        record->maxFramesPerRender = maxFrames;
    if (const OSStatus status = AudioUnitInitialize(record->unit))
        return status;
    record->listening =
        AudioDeviceAddPropertyListener(record->device, kAudioPropertyWildcardChannel, true,
                                       kAudioDevicePropertyNominalSampleRate,
                                       AudioRecord_RateListener, record) == noErr;
    return noErr;
}

} // namespace

OSStatus AudioRecord_Create(AudioRecord** record, AudioDeviceID device, UInt32 dataSource,
                            AudioStreamBasicDescription* format, AURenderCallback dataCallback,
                            void* dataRefcon) {
    if (!record || !format)
        return 1;
    *record = new (std::nothrow) AudioRecord;
    if (!*record)
        return 1;
    (*record)->dataCallback = dataCallback;
    (*record)->dataRefcon = dataRefcon;
    return Configure(*record, device, dataSource, format);
}

OSStatus AudioRecord_SetFormatCallback(AudioRecord* record, AudioRecordFormatProc callback,
                                       void* refcon) {
    if (!record)
        return 1;
    record->formatCallback = callback;
    record->formatRefcon = refcon;
    return noErr;
}

AudioDeviceID AudioRecord_GetDevice(const AudioRecord* record) {
    return record ? record->device : 0;
}

bool AudioRecord_IsRunning(const AudioRecord* record) {
    return record && record->running.load();
}

OSStatus AudioRecord_Start(AudioRecord* record) {
    if (!record)
        return 1;
    if (record->running)
        return noErr;
    // Running is set first so that the first captured buffer is not dropped by the callback.
    record->running = true;
    const OSStatus status = AudioOutputUnitStart(record->unit);
    if (status != noErr)
        record->running = false;
    return status;
}

OSStatus AudioRecord_Stop(AudioRecord* record) {
    if (!record)
        return 1;
    if (!record->running)
        return noErr;
    const OSStatus status = AudioOutputUnitStop(record->unit);
    if (status == noErr)
        record->running = false;
    return status;
}

OSStatus AudioRecord_Dispose(AudioRecord** pointer) {
    if (!pointer || !*pointer)
        return noErr;
    AudioRecord* record = *pointer;
    OSStatus first = noErr;
    const auto keep = [&first](OSStatus status) {
        if (first == noErr)
            first = status;
    };
    keep(AudioRecord_Stop(record));
    // Other units may capture the same device with the same listener: only this record's own
    // registration goes, or a freed record would stay registered in place of a living one.
    if (record->listening)
        keep(AudioDeviceRemovePropertyListener(record->device, kAudioPropertyWildcardChannel, true,
                                               kAudioDevicePropertyNominalSampleRate,
                                               AudioRecord_RateListener, record));
    if (record->unit) {
        keep(AudioUnitUninitialize(record->unit));
        keep(AudioComponentInstanceDispose(record->unit));
    }
    if (record->bufferList) {
        std::free(record->bufferList->mBuffers[0].mData);
        std::free(record->bufferList);
    }
    delete record;
    *pointer = nullptr;
    return first;
}

OSStatus AudioRecord_InputProc(void* refcon, AudioUnitRenderActionFlags* flags,
                               const AudioTimeStamp* timeStamp, UInt32, UInt32 frames,
                               AudioBufferList*) {
    auto* record = static_cast<AudioRecord*>(refcon);
    if (!record)
        return 1;
    const UInt32 bytesPerFrame = std::max<UInt32>(record->clientFormat.mBytesPerFrame, 1);
    UInt32 slice = kAudioRecordBufferBytes / bytesPerFrame;
    if (record->maxFramesPerRender > 0)
        slice = std::min(slice, record->maxFramesPerRender);
    // A cycle larger than the buffer is fetched a slice at a time, so that no captured frame is
    // lost.
    for (UInt32 done = 0; done < frames;) {
        const UInt32 count = std::min(slice, frames - done);
        AudioBuffer& buffer = record->bufferList->mBuffers[0];
        buffer.mDataByteSize = kAudioRecordBufferBytes;
        if (const OSStatus status = AudioUnitRender(record->unit, flags, timeStamp, kCaptureElement,
                                                    count, record->bufferList))
            return status;
        done += count;
        if (record->running && record->dataCallback) {
            AudioUnitRenderActionFlags none = 0;
            record->dataCallback(record->dataRefcon, &none, timeStamp, kCaptureElement,
                                 buffer.mDataByteSize / bytesPerFrame, record->bufferList);
        }
    }
    return noErr;
}

OSStatus AudioRecord_RateListener(AudioDeviceID device, UInt32, Boolean isInput,
                                  AudioDevicePropertyID, void* client) {
    auto* record = static_cast<AudioRecord*>(client);
    if (!record)
        return 1;
    AudioStreamBasicDescription oldFormat{};
    if (const OSStatus status = GetStreamFormat(record->unit, kAudioUnitScope_Output, &oldFormat))
        return status;
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    if (const OSStatus status = AudioDeviceGetProperty(
            device, 0, isInput, kAudioDevicePropertyNominalSampleRate, &size, &rate))
        return status;
    AudioStreamBasicDescription newFormat = oldFormat;
    newFormat.mSampleRate = rate;
    if (const OSStatus status = SetUnit(record->unit, kAudioUnitProperty_StreamFormat,
                                        kAudioUnitScope_Output, newFormat))
        return status;
    if (record->formatCallback)
        record->formatCallback(record, record->formatRefcon, oldFormat, newFormat);
    return noErr;
}
