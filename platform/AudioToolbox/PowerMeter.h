#pragma once
// The averaged power of the two channels of a stereo stream, in decibels, as the stereo
// mixer's metering reports it (an exponential average with a time constant of a tenth of a
// second, floored at -120 dB). One thread adds audio (the rendering thread); any thread reads.

#include "CoreAudio/CoreAudioTypes.h"

#include <array>
#include <atomic>

namespace AudioToolboxDetail {

class PowerMeter {
public:
    static constexpr Float32 kFloorDecibels = -120.0f;

    PowerMeter();
    // Adds frames of both channels: channel c's frames are channels[c][i * stride]. Rendering
    // thread; never waits, never allocates.
    void add(std::array<const float*, 2> channels, UInt32 stride, UInt32 frames, Float64 rate);
    // Forgets the average. Rendering thread, or before it runs.
    void reset();
    // Channel 0 or 1, in decibels. Any thread.
    Float32 decibels(UInt32 channel) const { return mPowerDecibels[channel & 1].load(); }

private:
    std::array<std::atomic<Float32>, 2> mPowerDecibels;
    // Rendering thread only.
    std::array<double, 2> mMeanSquare{0.0, 0.0};
    double mWeight = 0.0; // of one render of mWeightFrames frames at mWeightRate
    UInt32 mWeightFrames = 0;
    Float64 mWeightRate = 0.0;
};

} // namespace AudioToolboxDetail
