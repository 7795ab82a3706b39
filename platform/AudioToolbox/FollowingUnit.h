#pragma once
// Units that run at one sample rate on all their elements and take native float32 in any
// layout (the mixer and the equalizer). They read their inputs as interleaved float, work on
// that, and write their output in its own layout.

#include "AudioToolbox/AUBase.h"

#include <vector>

namespace AudioToolboxDetail {

class FollowingUnit : public AUBase {
public:
    // `switchProperty` is the unit's one on/off property (global scope), kept in `switchField`.
    FollowingUnit(const AudioComponentDescription& description, UInt32 inputs, UInt32 outputs,
                  AudioUnitPropertyID switchProperty, UInt32 AUConfig::*switchField)
        : AUBase(description, inputs, outputs, UnitRole::Following),
          mSwitchProperty(switchProperty), mSwitchField(switchField) {}

    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* data, UInt32* size) override;
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* data, UInt32 size) override;

protected:
    // Whether every element of the configuration shares the output's sample rate.
    static bool OneRate(const AUConfig& config);
    // Pulls an input element and reads it into `out` as interleaved float; false when the
    // element has no source (nothing is written then).
    OSStatus pullFloat(const AUConfig& config, UInt32 element, AudioUnitRenderActionFlags* flags,
                       const AudioTimeStamp* timeStamp, UInt32 frames, std::vector<float>& out,
                       bool& connected);
    // Whether input element `element` carries the output's layout, so that it can be passed
    // on unchanged (passInput).
    static bool PassesThrough(const AUConfig& config, UInt32 element);
    // Renders input element `element` straight into the output list: no copy, no conversion.
    // Only where PassesThrough holds.
    OSStatus passInput(const AUConfig& config, UInt32 element, AudioUnitRenderActionFlags* flags,
                       const AudioTimeStamp* timeStamp, UInt32 frames, AudioBufferList& data) {
        return pullInputInto(config, element, flags, timeStamp, frames, data);
    }

private:
    const AudioUnitPropertyID mSwitchProperty;
    UInt32 AUConfig::*const mSwitchField;
};

} // namespace AudioToolboxDetail
