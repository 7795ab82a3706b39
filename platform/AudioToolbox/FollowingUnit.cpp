#include "AudioToolbox/FollowingUnit.h"

namespace AudioToolboxDetail {

OSStatus FollowingUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, void* data, UInt32* size) {
    if (id != mSwitchProperty)
        return AUBase::getProperty(id, scope, element, data, size);
    return CopyOut(readConfig([&](const AUConfig& c) { return c.*mSwitchField; }), data, size);
}

OSStatus FollowingUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element, const void* data, UInt32 size) {
    if (id != mSwitchProperty)
        return AUBase::setProperty(id, scope, element, data, size);
    UInt32 on = 0;
    if (const OSStatus s = CopyIn(data, size, on))
        return s;
    return changeConfig([&](AUConfig& c) {
        c.*mSwitchField = on ? 1 : 0;
        return noErr;
    });
}

bool FollowingUnit::OneRate(const AUConfig& config) {
    const Float64 rate = config.outputs.empty() ? 0.0 : config.outputs[0].format.mSampleRate;
    for (const auto& e : config.inputs)
        if (e.format.mSampleRate != rate)
            return false;
    for (const auto& e : config.outputs)
        if (e.format.mSampleRate != rate)
            return false;
    return true;
}

bool FollowingUnit::PassesThrough(const AUConfig& config, UInt32 element) {
    if (element >= config.inputs.size() || config.outputs.empty())
        return false;
    const AudioStreamBasicDescription& in = config.inputs[element].format;
    const AudioStreamBasicDescription& out = config.outputs[0].format;
    return in.mFormatID == out.mFormatID && in.mFormatFlags == out.mFormatFlags &&
           in.mBytesPerFrame == out.mBytesPerFrame && in.mBytesPerPacket == out.mBytesPerPacket &&
           in.mChannelsPerFrame == out.mChannelsPerFrame &&
           in.mBitsPerChannel == out.mBitsPerChannel && in.mSampleRate == out.mSampleRate;
}

OSStatus FollowingUnit::pullFloat(const AUConfig& config, UInt32 element,
                                  AudioUnitRenderActionFlags* flags,
                                  const AudioTimeStamp* timeStamp, UInt32 frames,
                                  std::vector<float>& out, bool& connected) {
    const AUElement& e = config.inputs[element];
    connected = e.callback.inputProc != nullptr || e.sourceUnit != nullptr;
    if (!connected)
        return noErr;
    const AudioBufferList* data = nullptr;
    if (const OSStatus status = pullInput(config, element, flags, timeStamp, frames, data))
        return status;
    out.resize(std::size_t(frames) * e.format.mChannelsPerFrame);
    DecodeToFloat(e.format, *data, 0, frames, out.data());
    return noErr;
}

} // namespace AudioToolboxDetail
