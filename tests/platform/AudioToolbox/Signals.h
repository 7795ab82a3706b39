#pragma once
// Test signals and measurements shared by the audio toolbox tests.

#include "AudioToolbox/AudioToolbox.h"

#include <vector>

namespace TestSignals {

// Native float, interleaved unless said.
AudioStreamBasicDescription Float(double rate, UInt32 channels, bool nonInterleaved = false);
AudioStreamBasicDescription Integer(double rate, UInt32 channels, UInt32 bits, bool bigEndian);

// A stereo sine generator that keeps its phase across calls.
struct Sine {
    double frequency;
    double amplitude;
    double rate;
    double phase = 0.0;
    void fill(float* interleaved, UInt32 frames, UInt32 channels);
};

// Root mean square of one channel of interleaved samples, skipping `skip` frames.
double Rms(const std::vector<float>& interleaved, UInt32 channels, UInt32 channel,
           std::size_t skip = 0);
double Decibels(double ratio);

} // namespace TestSignals
