// The graphic equalizer: 31 third-octave bands at the standard centre frequencies, each a
// peaking biquad whose gain in decibels is parameter 0-30 (global scope). Bands at or above
// half the sample rate are left out; a band at 0 dB costs nothing. Bypass passes the input
// through unchanged.

#include "AudioToolbox/FollowingUnit.h"
#include "AudioToolbox/Units.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>

namespace AudioToolboxDetail {
namespace {

constexpr UInt32 kBands = 31;
constexpr std::array<double, kBands> kCentres = {
    20,  25,   31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr Float32 kMinGain = -20.0f;
constexpr Float32 kMaxGain = 20.0f;
const char* const kBandNames[kBands] = {
    "20Hz",  "25Hz",   "31.5Hz",  "40Hz",   "50Hz",    "63Hz",   "80Hz",    "100Hz",
    "125Hz", "160Hz",  "200Hz",   "250Hz",  "315Hz",   "400Hz",  "500Hz",   "630Hz",
    "800Hz", "1kHz",   "1.25kHz", "1.6kHz", "2kHz",    "2.5kHz", "3.15kHz", "4kHz",
    "5kHz",  "6.3kHz", "8kHz",    "10kHz",  "12.5kHz", "16kHz",  "20kHz"};

// Bandwidth of one third of an octave expressed as the filter's quality factor.
const double kThirdOctaveQ = std::sqrt(std::cbrt(2.0)) / (std::cbrt(2.0) - 1.0);

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

Biquad Peaking(double centre, double gainDb, double rate) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * centre / rate;
    const double alpha = std::sin(w0) / (2.0 * kThirdOctaveQ);
    const double cosw = std::cos(w0);
    const double a0 = 1.0 + alpha / a;
    return {(1.0 + alpha * a) / a0, -2.0 * cosw / a0, (1.0 - alpha * a) / a0, -2.0 * cosw / a0,
            (1.0 - alpha / a) / a0};
}

class GraphicEQUnit final : public FollowingUnit {
public:
    explicit GraphicEQUnit(const AudioComponentDescription& d)
        : FollowingUnit(d, 1, 1, kAudioUnitProperty_BypassEffect, &AUConfig::bypass) {
        for (auto& g : mGains)
            g = 0.0f;
    }

    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                          Float32* value) override {
        if (scope != kAudioUnitScope_Global || id >= kBands)
            return kAudioUnitErr_InvalidParameter;
        *value = mGains[id].load();
        return noErr;
    }

    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                          Float32 value) override {
        if (scope != kAudioUnitScope_Global || id >= kBands)
            return kAudioUnitErr_InvalidParameter;
        if (!std::isfinite(value))
            return kAudioUnitErr_InvalidParameter;
        mGains[id].store(std::clamp(value, kMinGain, kMaxGain));
        mGainsChanged.fetch_add(1);
        return noErr;
    }

protected:
    std::vector<ParameterDef> parameterDefs(AudioUnitScope scope) const override {
        std::vector<ParameterDef> defs;
        if (scope != kAudioUnitScope_Global)
            return defs;
        for (UInt32 band = 0; band < kBands; ++band)
            defs.push_back({band, kBandNames[band], kAudioUnitParameterUnit_Decibels, kMinGain,
                            kMaxGain, 0.0f});
        return defs;
    }

    OSStatus prepare(const AUConfig& config) override {
        const auto& in = config.inputs[0].format;
        const auto& out = config.outputs[0].format;
        if (!OneRate(config) || in.mChannelsPerFrame != out.mChannelsPerFrame)
            return kAudioUnitErr_FormatNotSupported;
        mChannels = out.mChannelsPerFrame;
        mRate = out.mSampleRate;
        mState.assign(std::size_t(kBands) * mChannels * 2, 0.0);
        mAppliedGains = ~0ull; // recompute the coefficients
        return noErr;
    }

    OSStatus renderBus(const AUConfig& config, AudioUnitRenderActionFlags* flags,
                       const AudioTimeStamp* timeStamp, UInt32, UInt32 frames,
                       AudioBufferList& data) override {
        // Bypassed, the input is rendered straight into the output: the samples are not touched.
        if (config.bypass && PassesThrough(config, 0))
            return passInput(config, 0, flags, timeStamp, frames, data);
        bool connected = false;
        if (const OSStatus s = pullFloat(config, 0, flags, timeStamp, frames, mSamples, connected))
            return s;
        if (!connected)
            return kAudioUnitErr_NoConnection;
        if (!config.bypass) {
            updateCoefficients();
            for (UInt32 band = 0; band < kBands; ++band)
                if (mActive[band])
                    filterBand(band, frames);
        }
        EncodeFromFloat(config.outputs[0].format, mSamples.data(), frames, data, 0);
        return noErr;
    }

private:
    void updateCoefficients() {
        const std::uint64_t changes = mGainsChanged.load();
        if (changes == mAppliedGains)
            return;
        mAppliedGains = changes;
        for (UInt32 band = 0; band < kBands; ++band) {
            const double gain = mGains[band].load();
            mActive[band] = gain != 0.0 && kCentres[band] < mRate / 2.0;
            if (mActive[band])
                mFilters[band] = Peaking(kCentres[band], gain, mRate);
        }
    }

    // Transposed direct form II with the state in double. The channels of a frame are filtered
    // side by side, so their independent recursions overlap in the processor.
    void filterBand(UInt32 band, UInt32 frames) {
        const Biquad& f = mFilters[band];
        double* z = &mState[std::size_t(band) * mChannels * 2];
        float* samples = mSamples.data();
        if (mChannels == 2) {
            double l1 = z[0], l2 = z[1], r1 = z[2], r2 = z[3];
            for (UInt32 i = 0; i < frames; ++i, samples += 2) {
                const double xl = samples[0], xr = samples[1];
                const double yl = f.b0 * xl + l1, yr = f.b0 * xr + r1;
                l1 = f.b1 * xl - f.a1 * yl + l2;
                r1 = f.b1 * xr - f.a1 * yr + r2;
                l2 = f.b2 * xl - f.a2 * yl;
                r2 = f.b2 * xr - f.a2 * yr;
                samples[0] = float(yl);
                samples[1] = float(yr);
            }
            z[0] = l1, z[1] = l2, z[2] = r1, z[3] = r2;
            return;
        }
        for (UInt32 i = 0; i < frames; ++i, samples += mChannels) {
            for (UInt32 c = 0; c < mChannels; ++c) {
                const double x = samples[c];
                const double y = f.b0 * x + z[2 * c];
                z[2 * c] = f.b1 * x - f.a1 * y + z[2 * c + 1];
                z[2 * c + 1] = f.b2 * x - f.a2 * y;
                samples[c] = float(y);
            }
        }
    }

    std::array<std::atomic<Float32>, kBands> mGains;
    std::atomic<std::uint64_t> mGainsChanged{0};
    // Render thread only.
    std::uint64_t mAppliedGains = ~0ull;
    UInt32 mChannels = 2;
    double mRate = 44100.0;
    std::array<Biquad, kBands> mFilters{};
    std::array<bool, kBands> mActive{};
    std::vector<double> mState;
    std::vector<float> mSamples;
};

} // namespace

AUBase* NewGraphicEQUnit(const AudioComponentDescription& description) {
    return new GraphicEQUnit(description);
}

} // namespace AudioToolboxDetail
