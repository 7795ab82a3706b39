#pragma once
// The scripted hardware of tests: devices described by the test, plugged and unplugged and
// re-clocked on command, with I/O paced by a clock the test may replace, or run as fast as
// the I/O procedures return.

#include "CoreAudio/AudioHardware.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CoreAudio {

// What an input device captures. The ramp gives the n-th frame the device has captured since
// it was plugged the sample value n modulo 2^24 on every channel, so that a lost or repeated
// frame shows. A file is read whole when the device is plugged (channel c takes the file's
// channel c modulo its channel count) and played in a loop; one that cannot be read gives
// silence. A sine and a file sound at the channel's input volume (0 dB: as given), from the
// buffer after the volume changed; the ramp ignores the volume.
struct FakeSignal {
    enum class Kind { Silence, Sine, File, Ramp };
    Kind kind = Kind::Silence;
    double frequency = 1000.0; // Sine, in Hz
    double amplitude = 0.5;    // Sine, peak
    std::string path;          // File: any file libsndfile reads; played in a loop
};

struct FakeDataSource {
    UInt32 id = 0;
    std::string name;
};

struct FakeDevice {
    std::string uid;
    std::string name;
    UInt32 inputChannels = 0;
    UInt32 outputChannels = 0;
    std::vector<AudioValueRange> rates{{44100.0, 44100.0}, {48000.0, 48000.0}};
    Float64 nominalRate = 44100.0;
    bool hasVolume = true;                // per channel and master, both sides
    AudioValueRange decibels{-40.0, 0.0}; // range of every channel's volume
    Float32 volumeDecibels = 0.0f;
    std::vector<FakeDataSource> inputSources; // none: the side has no 'ssc#'
    std::vector<FakeDataSource> outputSources;
    UInt32 stereoPair[2] = {1, 2};
    UInt32 bufferFrames = 512;
    FakeSignal signal;
    // What an output device plays: interleaved float frames. Called on the device's I/O thread.
    std::function<void(const float* samples, UInt32 frames, UInt32 channels)> onOutput;
};

struct FakeHardware {
    enum class Pacing {
        Clock,          // one buffer per buffer duration of the clock
        AsFastAsPulled, // the next buffer as soon as the procedures return
    };
    std::vector<FakeDevice> devices;
    std::string defaultInputUID;  // empty: the first device with input channels
    std::string defaultOutputUID; // empty: the first device with output channels
    Pacing pacing = Pacing::Clock;
    // Seconds of a monotonic clock; empty for the system's steady clock. After a replaced clock
    // moves, call FakeHALClockAdvanced so the I/O threads look at it again.
    std::function<double()> clock;
};

// Makes the fake backend the one in use with exactly this hardware (see HALUseBackend).
// Main thread, with no I/O procedure running.
void FakeHALInstall(const FakeHardware& hardware);

// Hot-plug: adds the device (notifying 'dev#', and the defaults when it becomes one) and
// returns its new id, or kAudioDeviceUnknown when the UID is already present.
AudioDeviceID FakeHALPlug(const FakeDevice& device);
// Removes the device: its I/O stops, 'livn' becomes 0 and is notified, then 'dev#' and any
// default that moved. False when no device has the UID.
bool FakeHALUnplug(const std::string& uid);
// Changes the nominal rate as the device itself would (notifying 'nsrt'); false for an unknown
// UID or a rate outside the device's ranges.
bool FakeHALChangeRate(const std::string& uid, Float64 rate);
// How many frames the device had captured in its current run when its input volume last
// changed: 0 when the change came before the run started. None for an unknown UID.
std::optional<UInt64> FakeHALFramesBeforeVolumeChange(const std::string& uid);
// Makes the device the default input or output (notifying 'dIn ' or 'dOut').
bool FakeHALSetDefaultInput(const std::string& uid);
bool FakeHALSetDefaultOutput(const std::string& uid);

// Wakes the paced I/O threads after the replaced clock moved.
void FakeHALClockAdvanced();

} // namespace CoreAudio
