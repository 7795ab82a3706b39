#include "AudioToolbox/HALOutputUnit.h"

#include "AudioToolbox/AudioOutputUnit.h"
#include "AudioToolbox/Units.h"

#include <algorithm>
#include <cstring>

namespace AudioToolboxDetail {
namespace {

constexpr UInt32 kPlayElement = 0;
constexpr UInt32 kCaptureElement = 1;
// Room for the largest I/O cycle a device is likely to run.
constexpr UInt32 kDeviceMaxFrames = 8192;
constexpr UInt32 kMaxHeldBuffers = 64;

AudioDeviceID DefaultOutputDevice() {
    AudioDeviceID device = 0;
    UInt32 size = sizeof device;
    if (AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &device) !=
        noErr)
        return 0;
    return device;
}

bool HasBuffers(const AudioBufferList* list) {
    return list && list->mNumberBuffers > 0 && list->mBuffers[0].mData;
}

} // namespace

HALOutputUnit::HALOutputUnit(const AudioComponentDescription& description, bool captureAllowed)
    : ConvertingUnit(description, 2), mCaptureAllowed(captureAllowed),
      mHeldView(BufferListBytes(kMaxHeldBuffers)) {
    const AudioDeviceID device = DefaultOutputDevice();
    changeConfig([&](AUConfig& c) {
        c.device = device;
        c.maxFrames = kDeviceMaxFrames;
        return noErr;
    });
    refreshDeviceFormats();
}

HALOutputUnit::~HALOutputUnit() {
    stop();
}

bool HALOutputUnit::IsDeviceSide(AudioUnitScope scope, UInt32 element) {
    return (scope == kAudioUnitScope_Input && element == kCaptureElement) ||
           (scope == kAudioUnitScope_Output && element == kPlayElement);
}

void HALOutputUnit::refreshDeviceFormats() {
    const AudioDeviceID device = readConfig([](const AUConfig& c) { return c.device; });
    if (device == 0)
        return;
    for (const Boolean isInput : {Boolean(1), Boolean(0)}) {
        AudioStreamBasicDescription format{};
        UInt32 size = sizeof format;
        if (AudioDeviceGetProperty(device, 0, isInput, kAudioDevicePropertyStreamFormat, &size,
                                   &format) == noErr &&
            format.mChannelsPerFrame > 0)
            adoptFormat(isInput ? kAudioUnitScope_Input : kAudioUnitScope_Output,
                        isInput ? kCaptureElement : kPlayElement, format);
    }
}

OSStatus HALOutputUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, void* data, UInt32* size) {
    switch (id) {
    case kAudioOutputUnitProperty_CurrentDevice:
        return CopyOut(readConfig([](const AUConfig& c) { return c.device; }), data, size);
    case kAudioOutputUnitProperty_EnableIO:
        if (!IsDeviceSide(scope, element))
            return kAudioUnitErr_InvalidElement;
        return CopyOut(readConfig([&](const AUConfig& c) {
                           return element == kCaptureElement ? c.enableInput : c.enableOutput;
                       }),
                       data, size);
    case kAudioOutputUnitProperty_SetInputCallback:
        return CopyOut(readConfig([](const AUConfig& c) { return c.inputCallback; }), data, size);
    case kAudioUnitProperty_StreamFormat:
        if (data && IsDeviceSide(scope, element))
            refreshDeviceFormats();
        return ConvertingUnit::getProperty(id, scope, element, data, size);
    default:
        return ConvertingUnit::getProperty(id, scope, element, data, size);
    }
}

OSStatus HALOutputUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, const void* data, UInt32 size) {
    switch (id) {
    case kAudioOutputUnitProperty_CurrentDevice: {
        AudioDeviceID device = 0;
        if (const OSStatus s = CopyIn(data, size, device))
            return s;
        return setDevice(device);
    }
    case kAudioOutputUnitProperty_EnableIO: {
        UInt32 on = 0;
        if (const OSStatus s = CopyIn(data, size, on))
            return s;
        if (!IsDeviceSide(scope, element))
            return kAudioUnitErr_InvalidElement;
        if (element == kCaptureElement && on && !mCaptureAllowed)
            return kAudioUnitErr_InvalidPropertyValue;
        if (isInitialized())
            return kAudioUnitErr_PropertyNotWritable; // I/O sides are chosen before initializing
        return changeConfig([&](AUConfig& c) {
            (element == kCaptureElement ? c.enableInput : c.enableOutput) = on ? 1 : 0;
            return noErr;
        });
    }
    case kAudioOutputUnitProperty_SetInputCallback: {
        AURenderCallbackStruct callback{};
        if (const OSStatus s = CopyIn(data, size, callback))
            return s;
        return changeConfig([&](AUConfig& c) {
            c.inputCallback = callback;
            return noErr;
        });
    }
    case kAudioUnitProperty_StreamFormat:
        if (IsDeviceSide(scope, element))
            return kAudioUnitErr_PropertyNotWritable; // the device's own format
        refreshDeviceFormats();
        return ConvertingUnit::setProperty(id, scope, element, data, size);
    default:
        return ConvertingUnit::setProperty(id, scope, element, data, size);
    }
}

OSStatus HALOutputUnit::setDevice(AudioDeviceID device) {
    UInt32 alive = 0;
    UInt32 size = sizeof alive;
    if (AudioDeviceGetProperty(device, 0, 0, kAudioDevicePropertyDeviceIsAlive, &size, &alive) !=
            noErr ||
        !alive)
        return kAudioUnitErr_InvalidPropertyValue;
    const bool wasRunning = mRunning.load();
    if (wasRunning)
        stop();
    changeConfig([&](AUConfig& c) {
        c.device = device;
        return noErr;
    });
    refreshDeviceFormats();
    return wasRunning ? start() : noErr;
}

OSStatus HALOutputUnit::initialize() {
    refreshDeviceFormats();
    return ConvertingUnit::initialize();
}

OSStatus HALOutputUnit::uninitialize() {
    stop();
    return ConvertingUnit::uninitialize();
}

OSStatus HALOutputUnit::start() {
    if (!isInitialized())
        return kAudioUnitErr_Uninitialized;
    if (mRunning)
        return noErr;
    refreshDeviceFormats();
    const AudioDeviceID device = readConfig([](const AUConfig& c) { return c.device; });
    if (device == 0)
        return kAudioUnitErr_NoConnection;
    if (const OSStatus status = DeviceIOAttach(device, this))
        return status;
    mRunningDevice = device;
    mRunning = true;
    return noErr;
}

OSStatus HALOutputUnit::stop() {
    if (!mRunning)
        return noErr;
    mRunning = false;
    return DeviceIODetach(mRunningDevice, this);
}

AudioStreamBasicDescription HALOutputUnit::converterInputFormat(const AUConfig& config,
                                                                UInt32 bus) const {
    AudioStreamBasicDescription format = config.inputs[bus].format;
    // Captured frames reach the client at the device's frame count: no rate conversion.
    if (bus == kCaptureElement)
        format.mSampleRate = config.outputs[kCaptureElement].format.mSampleRate;
    return format;
}

OSStatus HALOutputUnit::pullBusInput(const AUConfig& config, UInt32 bus,
                                     AudioUnitRenderActionFlags* flags,
                                     const AudioTimeStamp* timeStamp, UInt32& frames,
                                     const AudioBufferList*& data) {
    if (bus != kCaptureElement)
        return ConvertingUnit::pullBusInput(config, bus, flags, timeStamp, frames, data);
    if (!mHeld)
        return kAudioUnitErr_CannotDoInCurrentContext;
    // Hands out the captured frames from where the last fetch of this cycle ended.
    frames = std::min(frames, mHeldFrames);
    const UInt32 stride = BytesPerBufferFrame(config.inputs[kCaptureElement].format);
    auto* view = reinterpret_cast<AudioBufferList*>(mHeldView.data());
    view->mNumberBuffers = std::min<UInt32>(mHeld->mNumberBuffers, kMaxHeldBuffers);
    for (UInt32 i = 0; i < view->mNumberBuffers; ++i) {
        const AudioBuffer& held = mHeld->mBuffers[i];
        const UInt32 skip = std::min(mHeldOffset * stride, held.mDataByteSize);
        view->mBuffers[i] = {held.mNumberChannels, held.mDataByteSize - skip,
                             held.mData ? static_cast<std::byte*>(held.mData) + skip : nullptr};
    }
    mHeldOffset += frames;
    mHeldFrames -= frames;
    data = view;
    return noErr;
}

void HALOutputUnit::deviceIO(const AudioBufferList* input, const AudioTimeStamp* inputTime,
                             AudioBufferList* output, const AudioTimeStamp* outputTime) {
    struct Sides {
        UInt32 capture, play, bytesPerFrame;
        AURenderCallbackStruct callback;
        bool playSource;
    };
    const Sides sides = readConfig([](const AUConfig& c) {
        const AUElement& client = c.inputs[kPlayElement];
        return Sides{c.enableInput, c.enableOutput, c.inputs[kCaptureElement].format.mBytesPerFrame,
                     c.inputCallback, client.callback.inputProc != nullptr || client.sourceUnit};
    });
    if (sides.capture && HasBuffers(input) && sides.callback.inputProc && sides.bytesPerFrame) {
        mHeld = input;
        mHeldFrames = input->mBuffers[0].mDataByteSize / sides.bytesPerFrame;
        mHeldOffset = 0;
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp stamp = inputTime ? *inputTime : AudioTimeStamp{};
        sides.callback.inputProc(sides.callback.inputProcRefCon, &flags, &stamp, kCaptureElement,
                                 mHeldFrames, nullptr);
        mHeld = nullptr;
    }
    if (sides.play && sides.playSource && HasBuffers(output)) {
        AudioStreamBasicDescription device{};
        bool isExplicit = false;
        elementFormat(kAudioUnitScope_Output, kPlayElement, device, isExplicit);
        if (device.mBytesPerFrame == 0)
            return;
        const UInt32 frames = output->mBuffers[0].mDataByteSize / device.mBytesPerFrame;
        const AudioTimeStamp stamp = outputTime ? *outputTime : AudioTimeStamp{};
        AudioUnitRenderActionFlags flags = 0;
        if (render(&flags, &stamp, kPlayElement, frames, output) != noErr)
            for (UInt32 i = 0; i < output->mNumberBuffers; ++i)
                if (output->mBuffers[i].mData)
                    std::memset(output->mBuffers[i].mData, 0, output->mBuffers[i].mDataByteSize);
    }
}

AUBase* NewHALOutputUnit(const AudioComponentDescription& description) {
    return new HALOutputUnit(description, true);
}

} // namespace AudioToolboxDetail
