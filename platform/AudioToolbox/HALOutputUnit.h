#pragma once
// The device unit: moves audio between one hardware device and its client. Element 1 is the
// capture side (enabled through EnableIO; the input callback is told when frames are ready
// and fetches them with AudioUnitRender on element 1, converted to the client's format and
// channel map at the device's frame count). Element 0 is the playback side: each device cycle
// pulls the render callback of input element 0 and converts, rate included, to the device.
// I/O runs on the device's I/O thread from AudioOutputUnitStart to AudioOutputUnitStop.

#include "AudioToolbox/ConvertingUnit.h"
#include "AudioToolbox/DeviceIO.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace AudioToolboxDetail {

class HALOutputUnit : public ConvertingUnit, public DeviceIOClient {
public:
    // `captureAllowed` is false for the default output unit, which only plays.
    HALOutputUnit(const AudioComponentDescription& description, bool captureAllowed);
    ~HALOutputUnit() override;

    bool isOutputUnit() const override { return true; }
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* data, UInt32* size) override;
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* data, UInt32 size) override;
    OSStatus initialize() override;
    OSStatus uninitialize() override;
    OSStatus start() override;
    OSStatus stop() override;

    void deviceIO(const AudioBufferList* inInputData, const AudioTimeStamp* inInputTime,
                  AudioBufferList* outOutputData, const AudioTimeStamp* inOutputTime) override;

protected:
    AudioStreamBasicDescription converterInputFormat(const AUConfig& config,
                                                     UInt32 bus) const override;
    OSStatus pullBusInput(const AUConfig& config, UInt32 bus, AudioUnitRenderActionFlags* flags,
                          const AudioTimeStamp* timeStamp, UInt32& frames,
                          const AudioBufferList*& data) override;
    bool pullsBusInputInPlace(UInt32 bus) const override { return bus != 1; }
    UInt32 channelMapBus() const override { return 1; }

private:
    static bool IsDeviceSide(AudioUnitScope scope, UInt32 element);
    void refreshDeviceFormats();
    OSStatus setDevice(AudioDeviceID device);

    const bool mCaptureAllowed;
    std::atomic<bool> mRunning{false};
    AudioDeviceID mRunningDevice = 0;
    // I/O thread only: the captured cycle while the input callback runs.
    const AudioBufferList* mHeld = nullptr;
    UInt32 mHeldFrames = 0;           // frames not yet fetched
    UInt32 mHeldOffset = 0;           // frames already fetched
    std::vector<std::byte> mHeldView; // the held list from mHeldOffset on
};

} // namespace AudioToolboxDetail
