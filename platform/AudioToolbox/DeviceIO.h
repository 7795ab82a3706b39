#pragma once
// Shares one I/O procedure per hardware device among the device units that use it, so that
// several units (capture and playback, or two inputs) can run on one device. Attach and
// detach on the main thread; the clients are called on the device's I/O thread.

#include "CoreAudio/AudioHardware.h"

namespace AudioToolboxDetail {

class DeviceIOClient {
public:
    virtual ~DeviceIOClient() = default;
    // One I/O cycle; either list may be null or hold no buffers. Output clients add into
    // outOutputData (it arrives zeroed). Called on the device's I/O thread; must not block.
    virtual void deviceIO(const AudioBufferList* inInputData, const AudioTimeStamp* inInputTime,
                          AudioBufferList* outOutputData, const AudioTimeStamp* inOutputTime) = 0;
};

// Starts the device's I/O with the client in it; the device's status on failure.
OSStatus DeviceIOAttach(AudioDeviceID device, DeviceIOClient* client);
// Takes the client out; when this returns the client is not being called and never will be.
OSStatus DeviceIODetach(AudioDeviceID device, DeviceIOClient* client);

} // namespace AudioToolboxDetail
