// The device API over the layer's state: every property is produced from one description of
// the device, so that the size, settability and value of a property always agree.

#include "CoreAudio/AudioHardware.h"
#include "CoreAudio/HALControl.h"
#include "CoreAudio/HALCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

using CoreAudio::HALCore;
using CoreAudio::HALDevice;
using CoreAudio::HALSide;

namespace {

HALCore& core() {
    auto& shared = HALCore::shared();
    shared.ensureBackend();
    return shared;
}

CFStringRef makeString(const std::string& text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

std::string textOf(CFStringRef string) {
    const char* text = CFStringGetCStringPtr(string, kCFStringEncodingUTF8);
    return text ? text : "";
}

// A property's value: plain bytes, or a text handed out as a new CFStringRef.
struct Value {
    std::vector<unsigned char> bytes;
    std::optional<std::string> text;
    bool writable = false;
    bool isArray = false; // a short buffer takes the first items instead of failing
    UInt32 size() const { return text ? UInt32(sizeof(CFStringRef)) : UInt32(bytes.size()); }
};

template <class T> Value valueOf(const T& v, bool writable = false) {
    Value value;
    value.bytes.resize(sizeof(T));
    std::memcpy(value.bytes.data(), &v, sizeof(T));
    value.writable = writable;
    return value;
}

template <class T> Value arrayOf(const std::vector<T>& items, bool writable = false) {
    Value value;
    value.bytes.resize(items.size() * sizeof(T));
    if (!items.empty())
        std::memcpy(value.bytes.data(), items.data(), value.bytes.size());
    value.writable = writable;
    value.isArray = true;
    return value;
}

Value textValue(const std::string& text) {
    Value value;
    value.text = text;
    return value;
}

// Copies the value into the caller's buffer; of an array, as much as the buffer holds.
OSStatus deliver(const Value& value, UInt32* ioSize, void* out) {
    if (!ioSize)
        return kAudioHardwareIllegalOperationError;
    if (!value.text && value.bytes.empty()) {
        *ioSize = 0;
        return noErr;
    }
    if (!out)
        return kAudioHardwareIllegalOperationError;
    if (value.text) {
        if (*ioSize < sizeof(CFStringRef))
            return kAudioHardwareBadPropertySizeError;
        CFStringRef string = makeString(*value.text);
        std::memcpy(out, &string, sizeof(string));
        *ioSize = sizeof(CFStringRef);
        return noErr;
    }
    const UInt32 size = std::min<UInt32>(*ioSize, UInt32(value.bytes.size()));
    if (size < value.bytes.size() && !value.isArray)
        return kAudioHardwareBadPropertySizeError;
    if (size > 0)
        std::memcpy(out, value.bytes.data(), size);
    *ioSize = size;
    return noErr;
}

template <class T> OSStatus readIn(UInt32 size, const void* data, T* v) {
    if (!data || size < sizeof(T))
        return kAudioHardwareBadPropertySizeError;
    std::memcpy(v, data, sizeof(T));
    return noErr;
}

AudioStreamBasicDescription formatOf(Float64 rate, UInt32 channels) {
    AudioStreamBasicDescription format{};
    format.mSampleRate = rate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    format.mBytesPerPacket = 4 * channels;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4 * channels;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}

bool rateSupported(const HALDevice& device, Float64 rate) {
    return std::any_of(
        device.info.rates.begin(), device.info.rates.end(),
        [&](const AudioValueRange& r) { return rate >= r.mMinimum && rate <= r.mMaximum; });
}

bool hasVolumeChannel(const HALSide& side, UInt32 channel) {
    return side.hasVolume && channel < side.volume.size();
}

// The value of every plain device property; translations and 'suse' are handled apart.
OSStatus deviceValue(const HALDevice& device, UInt32 channel, bool isInput,
                     AudioDevicePropertyID property, Value* value) {
    if (property == kAudioDevicePropertyDeviceIsAlive) {
        *value = valueOf(UInt32(device.alive ? 1 : 0));
        return noErr;
    }
    if (property == kAudioDevicePropertyDeviceUID) {
        *value = textValue(device.info.uid);
        return noErr;
    }
    if (property == kAudioDevicePropertyDeviceNameCFString) {
        *value = textValue(device.info.name);
        return noErr;
    }
    if (!device.alive)
        return kAudioHardwareBadDeviceError;
    const HALSide& side = device.side(isInput);
    const AudioStreamID stream = isInput ? device.inputStream : device.outputStream;
    switch (property) {
    case kAudioDevicePropertyDeviceIsRunning:
        *value = valueOf(UInt32(device.running ? 1 : 0));
        return noErr;
    case kAudioDevicePropertyStreams:
        *value = arrayOf(side.channels > 0 ? std::vector<AudioStreamID>{stream}
                                           : std::vector<AudioStreamID>{});
        return noErr;
    case kAudioDevicePropertyStreamFormat:
    case kAudioDevicePropertyStreamFormatMatch:
        if (side.channels == 0)
            return kAudioHardwareUnknownPropertyError;
        *value = valueOf(formatOf(device.info.nominalRate, side.channels),
                         property == kAudioDevicePropertyStreamFormat && device.info.rateSettable);
        return noErr;
    case kAudioDevicePropertyPreferredChannelsForStereo: {
        if (side.channels == 0)
            return kAudioHardwareUnknownPropertyError;
        const UInt32 pair[2] = {device.info.stereoPair[0], device.info.stereoPair[1]};
        *value = valueOf(pair, side.channels >= 2);
        return noErr;
    }
    case kAudioDevicePropertyAvailableNominalSampleRates:
        *value = arrayOf(device.info.rates);
        return noErr;
    case kAudioDevicePropertyNominalSampleRate:
        *value = valueOf(device.info.nominalRate, device.info.rateSettable);
        return noErr;
    case kAudioDevicePropertyVolumeRangeDecibels:
        if (!hasVolumeChannel(side, channel))
            return kAudioHardwareUnknownPropertyError;
        *value = valueOf(side.decibels);
        return noErr;
    case kAudioDevicePropertyVolumeDecibels:
        if (!hasVolumeChannel(side, channel))
            return kAudioHardwareUnknownPropertyError;
        *value = valueOf(side.volume[channel], true);
        return noErr;
    case kAudioDevicePropertyVolumeScalar: {
        if (!hasVolumeChannel(side, channel))
            return kAudioHardwareUnknownPropertyError;
        const double span = side.decibels.mMaximum - side.decibels.mMinimum;
        const Float32 scalar =
            span > 0.0 ? Float32((side.volume[channel] - side.decibels.mMinimum) / span) : 1.0f;
        *value = valueOf(scalar, true);
        return noErr;
    }
    case kAudioDevicePropertyDataSource:
        if (side.sources.empty())
            return kAudioHardwareUnknownPropertyError;
        *value = valueOf(side.source, side.sources.size() > 1);
        return noErr;
    case kAudioDevicePropertyDataSources: {
        if (side.sources.empty())
            return kAudioHardwareUnknownPropertyError;
        std::vector<UInt32> ids;
        for (const auto& source : side.sources)
            ids.push_back(source.id);
        *value = arrayOf(ids);
        return noErr;
    }
    case kAudioDevicePropertyBufferFrameSize:
        *value = valueOf(device.info.bufferFrames, true);
        return noErr;
    case kAudioDevicePropertyBufferFrameSizeRange:
        *value = valueOf(AudioValueRange{16.0, 8192.0});
        return noErr;
    case kAudioDevicePropertyLatency:
        *value = valueOf(side.latency);
        return noErr;
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus translateSourceName(const HALDevice& device, bool isInput, UInt32 size, void* data) {
    AudioValueTranslation translation{};
    if (auto status = readIn(size, data, &translation); status != noErr)
        return status;
    UInt32 id = 0;
    if (translation.mInputDataSize < sizeof(UInt32) || !translation.mInputData ||
        translation.mOutputDataSize < sizeof(CFStringRef) || !translation.mOutputData)
        return kAudioHardwareBadPropertySizeError;
    std::memcpy(&id, translation.mInputData, sizeof(id));
    const auto& sources = device.side(isInput).sources;
    auto found = std::find_if(sources.begin(), sources.end(),
                              [&](const CoreAudio::HALDataSource& s) { return s.id == id; });
    if (found == sources.end())
        return sources.empty() ? kAudioHardwareUnknownPropertyError
                               : kAudioHardwareIllegalOperationError;
    CFStringRef name = makeString(found->name);
    std::memcpy(translation.mOutputData, &name, sizeof(name));
    return noErr;
}

OSStatus streamUsageOf(AudioDeviceID id, bool isInput, UInt32* ioSize, void* out) {
    const auto header = offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn);
    if (!ioSize || !out || *ioSize < header)
        return kAudioHardwareBadPropertySizeError;
    auto* usage = static_cast<AudioHardwareIOProcStreamUsage*>(out);
    std::vector<UInt32> on;
    if (auto status = core().streamUsage(id, isInput,
                                         reinterpret_cast<AudioDeviceIOProc>(usage->mIOProc), &on);
        status != noErr)
        return status;
    const size_t needed = header + on.size() * sizeof(UInt32);
    if (*ioSize < needed)
        return kAudioHardwareBadPropertySizeError;
    usage->mNumberStreams = UInt32(on.size());
    if (!on.empty())
        std::memcpy(reinterpret_cast<unsigned char*>(out) + header, on.data(),
                    on.size() * sizeof(UInt32));
    *ioSize = UInt32(needed);
    return noErr;
}

OSStatus setStreamUsageOf(AudioDeviceID id, bool isInput, UInt32 size, const void* data) {
    const auto header = offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn);
    if (!data || size < header)
        return kAudioHardwareBadPropertySizeError;
    AudioHardwareIOProcStreamUsage head{};
    std::memcpy(&head, data, header);
    if (head.mNumberStreams > (size - header) / sizeof(UInt32))
        return kAudioHardwareBadPropertySizeError;
    std::vector<UInt32> on(head.mNumberStreams);
    if (!on.empty())
        std::memcpy(on.data(), static_cast<const unsigned char*>(data) + header,
                    on.size() * sizeof(UInt32));
    return core().setStreamUsage(id, isInput, reinterpret_cast<AudioDeviceIOProc>(head.mIOProc),
                                 on);
}

OSStatus matchFormat(const HALDevice& device, bool isInput, UInt32* ioSize, void* data) {
    AudioStreamBasicDescription wanted{};
    if (!ioSize)
        return kAudioHardwareIllegalOperationError;
    if (auto status = readIn(*ioSize, data, &wanted); status != noErr)
        return status;
    const UInt32 channels = device.side(isInput).channels;
    if (channels == 0)
        return kAudioHardwareUnknownPropertyError;
    const Float64 rate = (wanted.mSampleRate > 0.0 && rateSupported(device, wanted.mSampleRate))
                             ? wanted.mSampleRate
                             : device.info.nominalRate;
    auto match = formatOf(rate, channels);
    std::memcpy(data, &match, sizeof(match));
    *ioSize = sizeof(match);
    return noErr;
}

} // namespace

// ---- hardware ----

OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID property, UInt32* outSize,
                                      Boolean* outWritable) {
    UInt32 size = 0;
    bool writable = false;
    switch (property) {
    case kAudioHardwarePropertyDevices:
        size = UInt32(core().deviceList().size() * sizeof(AudioDeviceID));
        break;
    case kAudioHardwarePropertyDefaultInputDevice:
    case kAudioHardwarePropertyDefaultOutputDevice:
    case kAudioHardwarePropertyDefaultSystemOutputDevice:
        size = sizeof(AudioDeviceID);
        writable = true;
        break;
    case kAudioHardwarePropertyDeviceForUID:
        size = sizeof(AudioValueTranslation);
        break;
    default:
        return kAudioHardwareUnknownPropertyError;
    }
    if (outSize)
        *outSize = size;
    if (outWritable)
        *outWritable = writable;
    return noErr;
}

OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID property, UInt32* ioSize, void* out) {
    switch (property) {
    case kAudioHardwarePropertyDevices:
        return deliver(arrayOf(core().deviceList()), ioSize, out);
    case kAudioHardwarePropertyDefaultInputDevice:
        return deliver(valueOf(core().defaultDevice(true)), ioSize, out);
    case kAudioHardwarePropertyDefaultOutputDevice:
        return deliver(valueOf(core().defaultDevice(false)), ioSize, out);
    case kAudioHardwarePropertyDefaultSystemOutputDevice:
        return deliver(valueOf(core().defaultSystemOutput()), ioSize, out);
    case kAudioHardwarePropertyDeviceForUID: {
        AudioValueTranslation translation{};
        if (!ioSize)
            return kAudioHardwareIllegalOperationError;
        if (auto status = readIn(*ioSize, out, &translation); status != noErr)
            return status;
        if (translation.mInputDataSize < sizeof(CFStringRef) || !translation.mInputData ||
            translation.mOutputDataSize < sizeof(AudioDeviceID) || !translation.mOutputData)
            return kAudioHardwareBadPropertySizeError;
        CFStringRef uid = nullptr;
        std::memcpy(&uid, translation.mInputData, sizeof(uid));
        const auto device = core().deviceWithUID(textOf(uid));
        const AudioDeviceID id = device ? device->id : kAudioDeviceUnknown;
        std::memcpy(translation.mOutputData, &id, sizeof(id));
        return device ? noErr : kAudioHardwareBadDeviceError;
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus AudioHardwareSetProperty(AudioHardwarePropertyID property, UInt32 size, const void* data) {
    AudioDeviceID device = kAudioDeviceUnknown;
    switch (property) {
    case kAudioHardwarePropertyDefaultInputDevice:
    case kAudioHardwarePropertyDefaultOutputDevice:
    case kAudioHardwarePropertyDefaultSystemOutputDevice:
        if (auto status = readIn(size, data, &device); status != noErr)
            return status;
        return core().changeDefault(property == kAudioHardwarePropertyDefaultInputDevice, device);
    case kAudioHardwarePropertyDevices:
    case kAudioHardwarePropertyDeviceForUID:
        return kAudioHardwareIllegalOperationError;
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus AudioHardwareAddPropertyListener(AudioHardwarePropertyID property,
                                          AudioHardwarePropertyListenerProc proc, void* client) {
    return core().addHardwareListener(property, proc, client);
}

OSStatus AudioHardwareRemovePropertyListener(AudioHardwarePropertyID property,
                                             AudioHardwarePropertyListenerProc proc) {
    return core().removeHardwareListener(property, proc);
}

// ---- devices ----

OSStatus AudioDeviceGetPropertyInfo(AudioDeviceID id, UInt32 channel, Boolean isInput,
                                    AudioDevicePropertyID property, UInt32* outSize,
                                    Boolean* outWritable) {
    const auto device = core().device(id);
    if (!device)
        return kAudioHardwareBadDeviceError;
    UInt32 size = 0;
    bool writable = false;
    if (property == kAudioDevicePropertyDataSourceNameForIDCFString) {
        if (!device->alive)
            return kAudioHardwareBadDeviceError;
        if (device->side(isInput).sources.empty())
            return kAudioHardwareUnknownPropertyError;
        size = sizeof(AudioValueTranslation);
    } else if (property == kAudioDevicePropertyIOProcStreamUsage) {
        if (!device->alive)
            return kAudioHardwareBadDeviceError;
        const UInt32 streams = device->side(isInput).channels > 0 ? 1 : 0;
        size = UInt32(offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn) +
                      streams * sizeof(UInt32));
        writable = true;
    } else {
        Value value;
        if (auto status = deviceValue(*device, channel, isInput != 0, property, &value);
            status != noErr)
            return status;
        size = value.size();
        writable = value.writable;
    }
    if (outSize)
        *outSize = size;
    if (outWritable)
        *outWritable = writable;
    return noErr;
}

OSStatus AudioDeviceGetProperty(AudioDeviceID id, UInt32 channel, Boolean isInput,
                                AudioDevicePropertyID property, UInt32* ioSize, void* out) {
    const auto device = core().device(id);
    if (!device)
        return kAudioHardwareBadDeviceError;
    const bool input = isInput != 0;
    switch (property) {
    case kAudioDevicePropertyDataSourceNameForIDCFString:
        if (!device->alive)
            return kAudioHardwareBadDeviceError;
        return ioSize ? translateSourceName(*device, input, *ioSize, out)
                      : kAudioHardwareIllegalOperationError;
    case kAudioDevicePropertyIOProcStreamUsage:
        return streamUsageOf(id, input, ioSize, out);
    case kAudioDevicePropertyStreamFormatMatch:
        if (!device->alive)
            return kAudioHardwareBadDeviceError;
        return matchFormat(*device, input, ioSize, out);
    default: {
        Value value;
        if (auto status = deviceValue(*device, channel, input, property, &value); status != noErr)
            return status;
        return deliver(value, ioSize, out);
    }
    }
}

OSStatus AudioDeviceSetProperty(AudioDeviceID id, const AudioTimeStamp*, UInt32 channel,
                                Boolean isInput, AudioDevicePropertyID property, UInt32 size,
                                const void* data) {
    const auto device = core().device(id);
    if (!device || !device->alive)
        return kAudioHardwareBadDeviceError;
    const bool input = isInput != 0;
    if (property == kAudioDevicePropertyIOProcStreamUsage)
        return setStreamUsageOf(id, input, size, data);
    Value current;
    if (auto status = deviceValue(*device, channel, input, property, &current); status != noErr)
        return status;
    if (!current.writable)
        return kAudioHardwareIllegalOperationError;
    switch (property) {
    case kAudioDevicePropertyNominalSampleRate: {
        Float64 rate = 0;
        if (auto status = readIn(size, data, &rate); status != noErr)
            return status;
        return core().changeRate(id, rate);
    }
    case kAudioDevicePropertyStreamFormat: {
        AudioStreamBasicDescription format{};
        if (auto status = readIn(size, data, &format); status != noErr)
            return status;
        const UInt32 channels = device->side(input).channels;
        if (format.mFormatID != kAudioFormatLinearPCM ||
            (format.mChannelsPerFrame != 0 && format.mChannelsPerFrame != channels))
            return kAudioDeviceUnsupportedFormatError;
        return core().changeRate(id, format.mSampleRate);
    }
    case kAudioDevicePropertyVolumeDecibels: {
        Float32 decibels = 0;
        if (auto status = readIn(size, data, &decibels); status != noErr)
            return status;
        return core().changeVolume(id, input, channel, decibels);
    }
    case kAudioDevicePropertyVolumeScalar: {
        Float32 scalar = 0;
        if (auto status = readIn(size, data, &scalar); status != noErr)
            return status;
        const auto& range = device->side(input).decibels;
        if (!std::isfinite(scalar))
            return kAudioHardwareIllegalOperationError;
        scalar = std::clamp(scalar, 0.0f, 1.0f);
        return core().changeVolume(
            id, input, channel,
            Float32(range.mMinimum + scalar * (range.mMaximum - range.mMinimum)));
    }
    case kAudioDevicePropertyDataSource: {
        UInt32 source = 0;
        if (auto status = readIn(size, data, &source); status != noErr)
            return status;
        return core().changeDataSource(id, input, source);
    }
    case kAudioDevicePropertyBufferFrameSize: {
        UInt32 frames = 0;
        if (auto status = readIn(size, data, &frames); status != noErr)
            return status;
        return core().changeBufferFrames(id, frames);
    }
    case kAudioDevicePropertyPreferredChannelsForStereo: {
        UInt32 pair[2] = {0, 0};
        if (auto status = readIn(size, data, &pair); status != noErr)
            return status;
        const UInt32 channels = device->side(input).channels;
        if (pair[0] < 1 || pair[1] < 1 || pair[0] > channels || pair[1] > channels)
            return kAudioHardwareIllegalOperationError;
        auto info = device->info;
        info.stereoPair[0] = pair[0];
        info.stereoPair[1] = pair[1];
        core().updateDevice(id, info);
        return noErr;
    }
    default:
        return kAudioHardwareIllegalOperationError;
    }
}

OSStatus AudioDeviceAddPropertyListener(AudioDeviceID id, UInt32 channel, Boolean isInput,
                                        AudioDevicePropertyID property,
                                        AudioDevicePropertyListenerProc proc, void* client) {
    return core().addDeviceListener(id, channel, isInput != 0, property, proc, client);
}

OSStatus AudioDeviceRemovePropertyListener(AudioDeviceID id, UInt32 channel, Boolean isInput,
                                           AudioDevicePropertyID property,
                                           AudioDevicePropertyListenerProc proc) {
    return core().removeDeviceListener(id, channel, isInput != 0, property, proc);
}

OSStatus AudioDeviceRemovePropertyListener(AudioDeviceID id, UInt32 channel, Boolean isInput,
                                           AudioDevicePropertyID property,
                                           AudioDevicePropertyListenerProc proc, void* client) {
    return core().removeDeviceListener(id, channel, isInput != 0, property, proc, client);
}

// ---- streams ----

namespace {

OSStatus streamValue(AudioStreamID stream, AudioDevicePropertyID property, Value* value) {
    bool isInput = false;
    const auto device = core().deviceOfStream(stream, &isInput);
    if (!device)
        return kAudioHardwareBadStreamError;
    switch (property) {
    case kAudioStreamPropertyDirection:
        *value = valueOf(UInt32(isInput ? 1 : 0));
        return noErr;
    case kAudioStreamPropertyStartingChannel:
        *value = valueOf(UInt32(1));
        return noErr;
    case kAudioDevicePropertyStreamFormat:
        *value = valueOf(formatOf(device->info.nominalRate, device->side(isInput).channels));
        return noErr;
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

} // namespace

OSStatus AudioStreamGetPropertyInfo(AudioStreamID stream, UInt32, AudioDevicePropertyID property,
                                    UInt32* outSize, Boolean* outWritable) {
    Value value;
    if (auto status = streamValue(stream, property, &value); status != noErr)
        return status;
    if (outSize)
        *outSize = value.size();
    if (outWritable)
        *outWritable = false;
    return noErr;
}

OSStatus AudioStreamGetProperty(AudioStreamID stream, UInt32, AudioDevicePropertyID property,
                                UInt32* ioSize, void* out) {
    Value value;
    if (auto status = streamValue(stream, property, &value); status != noErr)
        return status;
    return deliver(value, ioSize, out);
}

// ---- I/O ----

OSStatus AudioDeviceAddIOProc(AudioDeviceID id, AudioDeviceIOProc proc, void* client) {
    return core().addIOProc(id, proc, client);
}

OSStatus AudioDeviceRemoveIOProc(AudioDeviceID id, AudioDeviceIOProc proc) {
    return core().removeIOProc(id, proc);
}

OSStatus AudioDeviceStart(AudioDeviceID id, AudioDeviceIOProc proc) {
    return core().startIOProc(id, proc);
}

OSStatus AudioDeviceStop(AudioDeviceID id, AudioDeviceIOProc proc) {
    return core().stopIOProc(id, proc);
}

// ---- control ----

namespace CoreAudio {

std::string HALBackendName() {
    return core().backendName();
}

void HALFlushNotifications() {
    core().notifications().flush();
}

bool HALIsNotificationThread() {
    return core().notifications().isCurrent();
}

} // namespace CoreAudio
