// The stereo mixer: up to 64 mono or stereo input buses summed into one stereo output, each
// bus with its volume and the output with a master volume; with metering on, the averaged
// power of each output channel in decibels (parameters 3000 and 3001 of the output scope).
// A single stereo source at unity gain is passed on as it is: in the output's layout it is
// rendered straight into the output.

#include "AudioToolbox/FollowingUnit.h"
#include "AudioToolbox/PowerMeter.h"
#include "AudioToolbox/Units.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

namespace AudioToolboxDetail {
namespace {

constexpr UInt32 kDefaultBuses = 16;
constexpr UInt32 kMaxBuses = 64;
constexpr AudioUnitParameterID kVolumeParam = 0;
constexpr AudioUnitParameterID kPostAveragePowerParam = 3000;

class StereoMixerUnit final : public FollowingUnit {
public:
    explicit StereoMixerUnit(const AudioComponentDescription& d)
        : FollowingUnit(d, kDefaultBuses, 1, kAudioUnitProperty_MeteringMode, &AUConfig::metering) {
        for (auto& v : mBusVolumes)
            v = 1.0f;
    }

    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          Float32* value) override {
        if (scope == kAudioUnitScope_Output && element == 0 && id >= kPostAveragePowerParam &&
            id < kPostAveragePowerParam + 2) {
            *value = mMeter.decibels(id - kPostAveragePowerParam);
            return noErr;
        }
        std::atomic<Float32>* slot = volumeSlot(id, scope, element);
        if (!slot)
            return kAudioUnitErr_InvalidParameter;
        *value = slot->load();
        return noErr;
    }

    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          Float32 value) override {
        std::atomic<Float32>* slot = volumeSlot(id, scope, element);
        if (!slot)
            return kAudioUnitErr_InvalidParameter;
        if (!std::isfinite(value) || value < 0.0f || value > 2.0f)
            return kAudioUnitErr_InvalidParameter;
        slot->store(value);
        return noErr;
    }

protected:
    bool acceptsFormat(AudioUnitScope scope, UInt32,
                       const AudioStreamBasicDescription& f) const override {
        return IsNativeFloat32(f) && f.mChannelsPerFrame <= 2 &&
               (scope == kAudioUnitScope_Input || f.mChannelsPerFrame == 2);
    }
    bool canSetElementCount(AudioUnitScope scope) const override {
        return scope == kAudioUnitScope_Input;
    }
    std::vector<ParameterDef> parameterDefs(AudioUnitScope scope) const override {
        if (scope == kAudioUnitScope_Global)
            return {};
        return {{kVolumeParam, "Volume", kAudioUnitParameterUnit_LinearGain, 0.0f, 2.0f, 1.0f}};
    }

    OSStatus prepare(const AUConfig& config) override {
        if (config.inputs.size() > kMaxBuses || !OneRate(config))
            return kAudioUnitErr_FormatNotSupported;
        mMix.assign(std::size_t(config.maxFrames) * 2, 0.0f);
        mBus.reserve(std::size_t(config.maxFrames) * 2);
        mMeter.reset();
        return noErr;
    }

    OSStatus renderBus(const AUConfig& config, AudioUnitRenderActionFlags* flags,
                       const AudioTimeStamp* timeStamp, UInt32, UInt32 frames,
                       AudioBufferList& data) override {
        const Float64 rate = config.outputs[0].format.mSampleRate;
        const SInt32 only = onlyUnityStereoBus(config);
        if (only >= 0 && PassesThrough(config, UInt32(only))) {
            // One stereo source at unity gain in the output's layout: rendered straight into
            // the output, and metered there.
            if (const OSStatus s = passInput(config, UInt32(only), flags, timeStamp, frames, data))
                return s;
            if (config.metering)
                meterList(config.outputs[0].format, data, frames, rate);
            return noErr;
        }
        if (only >= 0) {
            // In another layout: read once, metered as read, written once.
            bool connected = false;
            if (const OSStatus s =
                    pullFloat(config, UInt32(only), flags, timeStamp, frames, mBus, connected))
                return s;
            if (config.metering)
                meter({mBus.data(), mBus.data() + 1}, 2, frames, rate);
            EncodeFromFloat(config.outputs[0].format, mBus.data(), frames, data, 0);
            return noErr;
        }
        std::fill(mMix.begin(), mMix.begin() + std::ptrdiff_t(frames) * 2, 0.0f);
        for (UInt32 bus = 0; bus < config.inputs.size(); ++bus) {
            bool connected = false;
            if (const OSStatus s =
                    pullFloat(config, bus, flags, timeStamp, frames, mBus, connected))
                return s;
            if (connected)
                addBus(config.inputs[bus].format.mChannelsPerFrame, mBusVolumes[bus].load(),
                       frames);
        }
        const float master = mOutputVolume.load();
        if (master != 1.0f)
            for (UInt32 i = 0; i < frames * 2; ++i)
                mMix[i] *= master;
        if (config.metering)
            meter({mMix.data(), mMix.data() + 1}, 2, frames, rate);
        EncodeFromFloat(config.outputs[0].format, mMix.data(), frames, data, 0);
        return noErr;
    }

private:
    std::atomic<Float32>* volumeSlot(AudioUnitParameterID id, AudioUnitScope scope,
                                     AudioUnitElement element) {
        if (id != kVolumeParam)
            return nullptr;
        if (scope == kAudioUnitScope_Input && element < kMaxBuses)
            return &mBusVolumes[element];
        if (scope == kAudioUnitScope_Output && element == 0)
            return &mOutputVolume;
        return nullptr;
    }

    void addBus(UInt32 channels, float volume, UInt32 frames) {
        if (channels == 2)
            return addStereoBus(volume, frames);
        // Any other layout: its first channel goes to both sides.
        for (UInt32 i = 0; i < frames; ++i) {
            const float sample = mBus[std::size_t(i) * channels] * volume;
            mMix[2 * i] += sample;
            mMix[2 * i + 1] += sample;
        }
    }

    // The same sums in runs of a fixed length through small arrays, which the compiler turns
    // into vector code.
    void addStereoBus(float volume, UInt32 frames) {
        constexpr std::size_t kRun = 16;
        const std::size_t samples = std::size_t(frames) * 2;
        std::size_t i = 0;
        for (; i + kRun <= samples; i += kRun) {
            float mix[kRun], bus[kRun];
            std::memcpy(mix, mMix.data() + i, sizeof mix);
            std::memcpy(bus, mBus.data() + i, sizeof bus);
            for (std::size_t j = 0; j < kRun; ++j)
                mix[j] += bus[j] * volume;
            std::memcpy(mMix.data() + i, mix, sizeof mix);
        }
        for (; i < samples; ++i)
            mMix[i] += mBus[i] * volume;
    }

    // The one connected bus when it is the only one, stereo and at unity gain; else -1.
    SInt32 onlyUnityStereoBus(const AUConfig& config) const {
        SInt32 only = -1;
        for (UInt32 bus = 0; bus < config.inputs.size(); ++bus) {
            const AUElement& e = config.inputs[bus];
            if (!e.callback.inputProc && !e.sourceUnit)
                continue;
            if (only >= 0)
                return -1;
            only = SInt32(bus);
        }
        if (only < 0 || config.inputs[UInt32(only)].format.mChannelsPerFrame != 2 ||
            mBusVolumes[UInt32(only)].load() != 1.0f || mOutputVolume.load() != 1.0f)
            return -1;
        return only;
    }

    // Meters the output as rendered into the list (native float32 stereo, either layout).
    void meterList(const AudioStreamBasicDescription& format, const AudioBufferList& list,
                   UInt32 frames, Float64 rate) {
        if (IsNonInterleaved(format)) {
            if (list.mNumberBuffers < 2)
                return;
            meter({static_cast<const float*>(list.mBuffers[0].mData),
                   static_cast<const float*>(list.mBuffers[1].mData)},
                  1, frames, rate);
            return;
        }
        if (list.mNumberBuffers < 1)
            return;
        const auto* samples = static_cast<const float*>(list.mBuffers[0].mData);
        meter({samples, samples + 1}, 2, frames, rate);
    }

    void meter(std::array<const float*, 2> channels, UInt32 stride, UInt32 frames, Float64 rate) {
        mMeter.add(channels, stride, frames, rate);
    }

    std::array<std::atomic<Float32>, kMaxBuses> mBusVolumes;
    std::atomic<Float32> mOutputVolume{1.0f};
    // Render thread only.
    std::vector<float> mMix;
    std::vector<float> mBus;
    PowerMeter mMeter;
};

} // namespace

AUBase* NewStereoMixerUnit(const AudioComponentDescription& description) {
    return new StereoMixerUnit(description);
}

} // namespace AudioToolboxDetail
