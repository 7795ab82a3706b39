#pragma once
// What a backend of the hardware layer reports of its devices and what the layer asks of it.
// Backends report into HALCore from any thread; HALCore calls a backend without holding any
// lock of its own.

#include "CoreAudio/AudioHardware.h"

#include <memory>
#include <string>
#include <vector>

namespace CoreAudio {

class HALCore;
struct FakeHardware;

struct HALDataSource {
    UInt32 id = 0;
    std::string name;
    bool operator==(const HALDataSource&) const = default;
};

// One side (input or output) of a device.
struct HALSide {
    UInt32 channels = 0;
    std::vector<HALDataSource> sources; // empty: the side has no data-source property
    UInt32 source = 0;
    bool hasVolume = false;
    AudioValueRange decibels{0.0, 0.0};
    std::vector<Float32> volume; // decibels; [0] master, [1..channels] per channel
    UInt32 latency = 0;
};

struct HALDeviceInfo {
    std::string uid;
    std::string name;
    HALSide input;
    HALSide output;
    std::vector<AudioValueRange> rates;
    Float64 nominalRate = 44100.0;
    bool rateSettable = false;
    UInt32 stereoPair[2] = {1, 2};
    UInt32 bufferFrames = 512;
};

class HALBackend {
public:
    virtual ~HALBackend() = default;
    virtual std::string name() const = 0;
    // Requests of the layer, on the caller's thread. noErr means the change is made: the layer
    // records it and notifies.
    virtual OSStatus setNominalRate(AudioDeviceID device, Float64 rate) = 0;
    // channel 0 sets every channel of the side.
    virtual OSStatus setVolume(AudioDeviceID device, bool isInput, UInt32 channel,
                               Float32 decibels) = 0;
    virtual OSStatus setDataSource(AudioDeviceID device, bool isInput, UInt32 source) = 0;
    virtual OSStatus setDefaultDevice(bool isInput, AudioDeviceID device) = 0;
    // I/O runs from the first started procedure of a device to the last stopped one. stopIO may
    // be called on the device's own I/O thread (from inside a procedure).
    virtual OSStatus startIO(AudioDeviceID device, UInt32 bufferFrames) = 0;
    virtual void stopIO(AudioDeviceID device) = 0;
    // Called just before the last procedure of a device stops: hands it what was captured up
    // to now and not yet handed on. Also called on the device's I/O thread when a procedure
    // stops itself from inside a cycle; a backend then hands on nothing more.
    virtual void flushIO(AudioDeviceID) {}
};

// Starts the backend on the sound server; null when no server answers.
std::unique_ptr<HALBackend> MakePulseHAL(HALCore& core);
// The fake backend with the given hardware.
std::unique_ptr<HALBackend> MakeFakeHAL(HALCore& core, const FakeHardware& hardware);
// The hardware of the fallback: one silent input and one null output.
FakeHardware FallbackFakeHardware();

} // namespace CoreAudio
