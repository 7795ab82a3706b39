#include "Signals.h"

#include "AudioToolbox/StreamCodec.h"

#include <cmath>
#include <numbers>

namespace TestSignals {

AudioStreamBasicDescription Float(double rate, UInt32 channels, bool nonInterleaved) {
    return AudioToolboxDetail::MakeFloatFormat(rate, channels, nonInterleaved);
}

AudioStreamBasicDescription Integer(double rate, UInt32 channels, UInt32 bits, bool bigEndian) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                     (bigEndian ? kAudioFormatFlagIsBigEndian : 0);
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = bits;
    f.mBytesPerFrame = bits / 8 * channels;
    f.mBytesPerPacket = f.mBytesPerFrame;
    return f;
}

void Sine::fill(float* out, UInt32 frames, UInt32 channels) {
    const double step = 2.0 * std::numbers::pi * frequency / rate;
    for (UInt32 i = 0; i < frames; ++i) {
        const float v = float(amplitude * std::sin(phase));
        for (UInt32 c = 0; c < channels; ++c)
            out[i * channels + c] = v;
        phase = std::fmod(phase + step, 2.0 * std::numbers::pi);
    }
}

double Rms(const std::vector<float>& samples, UInt32 channels, UInt32 channel, std::size_t skip) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = skip; i < samples.size() / channels; ++i, ++n)
        sum += double(samples[i * channels + channel]) * samples[i * channels + channel];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

double Decibels(double ratio) {
    return 20.0 * std::log10(ratio);
}

} // namespace TestSignals
