// The processing graph of the audio input engine, its levels, equalizer and gain.

#include "SRAudioInput.h"

#include "SRInputVolumes.h"
#include "AudioInputTool/AudioInputUtils.h"

namespace {

constexpr UInt32 kMaxFramesPerSlice = 2048;
constexpr AudioUnitParameterID kLeftPowerParameter = 3000;
constexpr AudioUnitParameterID kRightPowerParameter = 3001;

// The graph pulls a slot's converter through this: frames x the slot's bytes per frame from the
// slot's ring. Feeder thread.
OSStatus AudioInput_ConverterInputProc(void* refcon, AudioUnitRenderActionFlags*,
                                       const AudioTimeStamp*, UInt32, UInt32 frames,
                                       AudioBufferList* data) {
    auto* map = static_cast<SRCallbackMap*>(refcon);
    if (!map || !map->mAudioInput)
        return 1;
    if (!data || data->mNumberBuffers == 0 || !data->mBuffers[0].mData)
        return paramErr;
    const UInt32 slot = UInt32(map->mSlot);
    UInt32 amount = frames * map->mAudioInput->getAudioDescription(slot).mBytesPerFrame;
    // Never more than the converter's buffer holds.
    if (amount > data->mBuffers[0].mDataByteSize)
        amount = data->mBuffers[0].mDataByteSize;
    const OSStatus status =
        map->mAudioInput->readRingBuffer(slot, data->mBuffers[0].mData, &amount);
    data->mBuffers[0].mDataByteSize = status == noErr ? data->mBuffers[0].mDataByteSize : 0;
    return status;
}

AudioComponentDescription Describe(OSType type, OSType subtype) {
    return {type, subtype, kAudioUnitManufacturer_Apple, 0, 0};
}

OSStatus SetMaxFrames(AudioUnit unit) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                kAudioUnitScope_Output, 0, &kMaxFramesPerSlice,
                                sizeof kMaxFramesPerSlice);
}

OSStatus SetStreamFormat(AudioUnit unit, AudioUnitScope scope,
                         const AudioStreamBasicDescription& format) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format,
                                sizeof format);
}

} // namespace

OSStatus SRAudioInput::createGraph(AudioStreamBasicDescription format, bool eqEnabled) {
    if (const OSStatus status = NewAUGraph(&mGraph))
        return status;
    if (const OSStatus status = AUGraphOpen(mGraph))
        return status;
    if (const OSStatus status = AUGraphInitialize(mGraph))
        return status;
    for (OSStatus (SRAudioInput::*step)() :
         {&SRAudioInput::createConverterNodes, &SRAudioInput::createMixerNode,
          &SRAudioInput::createEQNode, &SRAudioInput::createOutputNode})
        if (const OSStatus status = (this->*step)())
            return status;
    for (auto [node, unit] :
         {std::pair{mEqualizerNode, &mEqualizerUnit}, std::pair{mMixerNode, &mMixerUnit},
          std::pair{mOutputMixerNode, &mOutputMixerUnit}})
        if (const OSStatus status = AUGraphNodeInfo(mGraph, node, nullptr, unit))
            return status;
    const UInt32 on = 1;
    if (const OSStatus status =
            AudioUnitSetProperty(mOutputMixerUnit, kAudioUnitProperty_MeteringMode,
                                 kAudioUnitScope_Global, 0, &on, sizeof on))
        return status;
    for (AudioUnit unit : {mEqualizerUnit, mMixerUnit, mOutputMixerUnit})
        if (const OSStatus status = SetMaxFrames(unit))
            return status;
    if (const OSStatus status = setInputDescriptions())
        return status;
    if (const OSStatus status = setOutputDescription(format))
        return status;
    if (const OSStatus status = setRenderCallbacks())
        return status;
    if (const OSStatus status = connectNodes())
        return status;
    mEQEnabled = true;
    if (const OSStatus status = setEQEnabled(eqEnabled))
        return status;
    if (const OSStatus status =
            AUGraphNodeInfo(mGraph, mOutputConverterNode, nullptr, &mOutputUnit))
        return status;
    const OSStatus started = AUGraphStart(mGraph);
    mGraphStarted = started == noErr;
    return started;
}

OSStatus SRAudioInput::createConverterNodes() {
    const AudioComponentDescription converter =
        Describe(kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter);
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot) {
        if (!inputExists(slot))
            continue;
        if (const OSStatus status = AUGraphAddNode(mGraph, &converter, &mConverterNodes[slot]))
            return status;
        if (const OSStatus status =
                AUGraphNodeInfo(mGraph, mConverterNodes[slot], nullptr, &mConverterUnits[slot]))
            return status;
    }
    return noErr;
}

OSStatus SRAudioInput::createMixerNode() {
    const AudioComponentDescription mixer =
        Describe(kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer);
    if (const OSStatus status = AUGraphAddNode(mGraph, &mixer, &mMixerNode))
        return status;
    return AUGraphAddNode(mGraph, &mixer, &mOutputMixerNode);
}

OSStatus SRAudioInput::createEQNode() {
    const AudioComponentDescription equalizer =
        Describe(kAudioUnitType_Effect, kAudioUnitSubType_GraphicEQ);
    return AUGraphAddNode(mGraph, &equalizer, &mEqualizerNode);
}

OSStatus SRAudioInput::createOutputNode() {
    const AudioComponentDescription output =
        Describe(kAudioUnitType_Output, kAudioUnitSubType_GenericOutput);
    return AUGraphAddNode(mGraph, &output, &mOutputConverterNode);
}

OSStatus SRAudioInput::setInputDescriptions() {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        if (inputExists(slot))
            if (const OSStatus status = SetStreamFormat(
                    mConverterUnits[slot], kAudioUnitScope_Input, getAudioDescription(slot)))
                return status;
    return noErr;
}

OSStatus SRAudioInput::setOutputDescription(const AudioStreamBasicDescription& format) {
    AudioUnit output = nullptr;
    if (const OSStatus status = AUGraphNodeInfo(mGraph, mOutputConverterNode, nullptr, &output))
        return status;
    for (AudioUnitScope scope : {kAudioUnitScope_Output, kAudioUnitScope_Input})
        if (const OSStatus status = SetStreamFormat(output, scope, format))
            return status;
    if (const OSStatus status = SetMaxFrames(output))
        return status;
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot) {
        if (!inputExists(slot))
            continue;
        AudioStreamBasicDescription converted{};
        UInt32 size = sizeof converted;
        if (const OSStatus status =
                AudioUnitGetProperty(mConverterUnits[slot], kAudioUnitProperty_StreamFormat,
                                     kAudioUnitScope_Output, 0, &converted, &size))
            return status;
        if (const OSStatus status = SetMaxFrames(mConverterUnits[slot]))
            return status;
    }
    if (const OSStatus status = AUGraphUpdate(mGraph, nullptr))
        return status;
    mOutputDesc = format;
    return noErr;
}

OSStatus SRAudioInput::setRenderCallbacks() {
    bool any = false;
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot) {
        if (!inputExists(slot))
            continue;
        any = true;
        mCallbacks[slot] = {AudioInput_ConverterInputProc, &mCallbackMaps[slot]};
        if (const OSStatus status = AudioUnitSetProperty(
                mConverterUnits[slot], kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                0, &mCallbacks[slot], sizeof mCallbacks[slot]))
            return status;
    }
    return any ? noErr : 1;
}

OSStatus SRAudioInput::connectNodes() {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        if (inputExists(slot))
            if (const OSStatus status =
                    AUGraphConnectNodeInput(mGraph, mConverterNodes[slot], 0, mMixerNode, slot))
                return status;
    for (auto [from, to] :
         {std::pair{mMixerNode, mEqualizerNode}, std::pair{mEqualizerNode, mOutputMixerNode},
          std::pair{mOutputMixerNode, mOutputConverterNode}})
        if (const OSStatus status = AUGraphConnectNodeInput(mGraph, from, 0, to, 0))
            return status;
    if (const OSStatus status = AUGraphUpdate(mGraph, nullptr))
        return status;
    mEQEnabled = true;
    return noErr;
}

OSStatus SRAudioInput::setConverter(UInt32 slot, AudioStreamBasicDescription format) {
    if (slot >= kSRAudioInputSlots)
        return 1;
    if (const OSStatus status =
            SetStreamFormat(mConverterUnits[slot], kAudioUnitScope_Input, format))
        return status;
    return AUGraphUpdate(mGraph, nullptr);
}

OSStatus SRAudioInput::destroyGraph() {
    if (!mGraph)
        return noErr;
    AUGraphStop(mGraph);
    const OSStatus uninitialized = AUGraphUninitialize(mGraph);
    const OSStatus closed = AUGraphClose(mGraph);
    const OSStatus disposed = DisposeAUGraph(mGraph);
    mGraph = nullptr;
    mGraphStarted = false;
    mOutputUnit = mMixerUnit = mEqualizerUnit = mOutputMixerUnit = nullptr;
    mConverterUnits.fill(nullptr);
    return uninitialized ? uninitialized : closed ? closed : disposed;
}

// ---- levels ----

Float32 SRAudioInput::level(AudioUnitParameterID parameter) const {
    if (mRenderedDirectly.load())
        return AudioInput_DBToAmplitude(mDirectMeter.decibels(parameter - kLeftPowerParameter));
    Float32 decibels = 0;
    if (!mOutputMixerUnit || AudioUnitGetParameter(mOutputMixerUnit, parameter,
                                                   kAudioUnitScope_Output, 0, &decibels) != noErr)
        return 0.0f;
    return AudioInput_DBToAmplitude(decibels);
}

Float32 SRAudioInput::leftLevel() const {
    return level(kLeftPowerParameter);
}

Float32 SRAudioInput::rightLevel() const {
    return level(kRightPowerParameter);
}

// ---- equalizer ----

OSStatus SRAudioInput::setEQEnabled(bool enabled) {
    const UInt32 bypass = enabled ? 0 : 1;
    const OSStatus status = AudioUnitSetProperty(mEqualizerUnit, kAudioUnitProperty_BypassEffect,
                                                 kAudioUnitScope_Global, 0, &bypass, sizeof bypass);
    if (status == noErr)
        mEQEnabled = enabled;
    return status;
}

OSStatus SRAudioInput::setEQ(UInt32 band, Float32 value) {
    return AudioUnitSetParameter(mEqualizerUnit, band, kAudioUnitScope_Global, 0, value, 0);
}

OSStatus SRAudioInput::setEQRange(SRBandRange bands, Float32 value) {
    for (UInt32 band = bands.location; band < bands.location + bands.length; ++band)
        if (const OSStatus status = setEQ(band, value))
            return status;
    return noErr;
}

void SRAudioInput::adjustEQ(const std::vector<Float32>& values) {
    if (values.empty())
        return;
    const UInt32 count = UInt32(values.size());
    const UInt32 step = kSREqualizerBands / count;
    for (UInt32 i = 0; i < count; ++i) {
        const UInt32 first = i * step;
        const UInt32 end = i + 1 == count ? kSREqualizerBands : (i + 1) * step;
        if (end > first)
            setEQRange({first, end - first}, values[i]);
    }
}

// ---- gain ----

OSStatus SRAudioInput::setGain(Float32 gain, UInt32 slot) {
    if (!isDeviceSlot(slot))
        return noErr;
    return SRInputVolumes::shared().setGain(AudioRecord_GetDevice(mRecorders[slot]), gain, this);
}

OSStatus SRAudioInput::setGain(Float32 gain) {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        if (const OSStatus status = setGain(gain, slot))
            return status;
    return noErr;
}

OSStatus SRAudioInput::setLevel(Float32 level) {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot) {
        if (!isDeviceSlot(slot))
            continue;
        Float32 gain = 0.0f;
        OSStatus status = AI_GetGainOfLevel(AudioRecord_GetDevice(mRecorders[slot]), level, &gain);
        if (status == noErr)
            status = setGain(gain, slot);
        if (status != noErr)
            return status;
    }
    return noErr;
}

bool SRAudioInput::isDeviceSlot(UInt32 slot) const {
    return slot < kSRAudioInputSlots && !isMacAudioSlot(slot) && mRecorders[slot];
}

bool SRAudioInput::supportsGainInSlot(UInt32 slot) const {
    return slot < kSRAudioInputSlots && !isMacAudioSlot(slot) && mRecorders[slot] &&
           AI_SupportsGain(AudioRecord_GetDevice(mRecorders[slot]));
}

bool SRAudioInput::supportsGain() const {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        if (supportsGainInSlot(slot))
            return true;
    return false;
}
