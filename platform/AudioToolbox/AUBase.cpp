#include "AudioToolbox/AUBase.h"

#include "AudioToolbox/AudioOutputUnit.h"

#include <algorithm>
#include <cstring>

namespace AudioToolboxDetail {
namespace {

bool SameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<AUElement> MakeElements(UInt32 count) {
    std::vector<AUElement> elements(count);
    for (auto& e : elements)
        e.format = MakeFloatFormat(44100.0, 2, true);
    return elements;
}

} // namespace

AUBase::AUBase(const AudioComponentDescription& description, UInt32 inputs, UInt32 outputs,
               UnitRole role)
    : mDescription(description), mRole(role) {
    mConfig.inputs = MakeElements(inputs);
    mConfig.outputs = MakeElements(outputs);
}

bool AUBase::acceptsFormat(AudioUnitScope, UInt32, const AudioStreamBasicDescription& f) const {
    return IsNativeFloat32(f);
}

UInt32 AUBase::elementCount(AudioUnitScope scope) {
    return readConfig([&](const AUConfig& c) {
        return UInt32(scope == kAudioUnitScope_Input    ? c.inputs.size()
                      : scope == kAudioUnitScope_Output ? c.outputs.size()
                                                        : 1);
    });
}

bool AUBase::elementFormat(AudioUnitScope scope, UInt32 element,
                           AudioStreamBasicDescription& format, bool& isExplicit) {
    return readConfig([&](const AUConfig& c) {
        const auto& list = scope == kAudioUnitScope_Input ? c.inputs : c.outputs;
        if (element >= list.size())
            return false;
        format = list[element].format;
        isExplicit = list[element].formatExplicit;
        return true;
    });
}

bool AUBase::adoptFormat(AudioUnitScope scope, UInt32 element,
                         const AudioStreamBasicDescription& format) {
    return setStreamFormat(scope, element, format, false) == noErr;
}

OSStatus AUBase::setStreamFormat(AudioUnitScope scope, UInt32 element,
                                 const AudioStreamBasicDescription& format, bool isExplicit) {
    if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
    if (!acceptsFormat(scope, element, format))
        return kAudioUnitErr_FormatNotSupported;
    std::lock_guard<std::mutex> guard(mLock);
    auto& list = scope == kAudioUnitScope_Input ? mConfig.inputs : mConfig.outputs;
    if (element >= list.size())
        return kAudioUnitErr_InvalidElement;
    AUElement& e = list[element];
    e.formatExplicit = e.formatExplicit || isExplicit;
    if (!SameFormat(e.format, format)) {
        e.format = format;
        mGeneration.fetch_add(1);
    }
    return noErr;
}

OSStatus AUBase::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, UInt32* size, Boolean* writable) {
    UInt32 bytes = 0;
    Boolean canWrite = 1;
    switch (id) {
    case kAudioUnitProperty_StreamFormat:
        bytes = sizeof(AudioStreamBasicDescription);
        break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
    case kAudioUnitProperty_ElementCount:
        bytes = sizeof(UInt32);
        canWrite = id == kAudioUnitProperty_MaximumFramesPerSlice || canSetElementCount(scope);
        break;
    case kAudioUnitProperty_SetRenderCallback:
        bytes = sizeof(AURenderCallbackStruct);
        break;
    case kAudioUnitProperty_MakeConnection:
        bytes = sizeof(AudioUnitConnection);
        break;
    case kAudioUnitProperty_ParameterList:
        bytes = UInt32(parameterDefs(scope).size() * sizeof(AudioUnitParameterID));
        canWrite = 0;
        break;
    case kAudioUnitProperty_ParameterInfo:
        bytes = sizeof(AudioUnitParameterInfo);
        canWrite = 0;
        break;
    default: {
        // Units answer their own properties through getProperty with a null buffer.
        const OSStatus status = getProperty(id, scope, element, nullptr, &bytes);
        if (status != noErr)
            return status;
    }
    }
    if (size)
        *size = bytes;
    if (writable)
        *writable = canWrite;
    return noErr;
}

OSStatus AUBase::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             void* data, UInt32* size) {
    switch (id) {
    case kAudioUnitProperty_StreamFormat: {
        AudioStreamBasicDescription format{};
        bool isExplicit = false;
        if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        if (!elementFormat(scope, element, format, isExplicit))
            return kAudioUnitErr_InvalidElement;
        return CopyOut(format, data, size);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        return CopyOut(readConfig([](const AUConfig& c) { return c.maxFrames; }), data, size);
    case kAudioUnitProperty_ElementCount:
        return CopyOut(elementCount(scope), data, size);
    case kAudioUnitProperty_SetRenderCallback: {
        AURenderCallbackStruct callback{};
        const bool found = readConfig([&](const AUConfig& c) {
            if (scope != kAudioUnitScope_Input || element >= c.inputs.size())
                return false;
            callback = c.inputs[element].callback;
            return true;
        });
        return found ? CopyOut(callback, data, size) : kAudioUnitErr_InvalidElement;
    }
    case kAudioUnitProperty_ParameterList: {
        const auto defs = parameterDefs(scope);
        const UInt32 bytes = UInt32(defs.size() * sizeof(AudioUnitParameterID));
        if (!size)
            return paramErr;
        if (data) {
            if (*size < bytes)
                return kAudioUnitErr_InvalidPropertyValue;
            auto* ids = static_cast<AudioUnitParameterID*>(data);
            for (std::size_t i = 0; i < defs.size(); ++i)
                ids[i] = defs[i].id;
        }
        *size = bytes;
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
        for (const ParameterDef& def : parameterDefs(scope)) {
            if (def.id != element)
                continue;
            AudioUnitParameterInfo info{};
            std::snprintf(info.name, sizeof info.name, "%s", def.name);
            info.unit = def.unit;
            info.minValue = def.minValue;
            info.maxValue = def.maxValue;
            info.defaultValue = def.defaultValue;
            info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
            return CopyOut(info, data, size);
        }
        return kAudioUnitErr_InvalidParameter;
    }
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* data, UInt32 size) {
    switch (id) {
    case kAudioUnitProperty_StreamFormat: {
        AudioStreamBasicDescription format{};
        if (const OSStatus s = CopyIn(data, size, format))
            return s;
        return setStreamFormat(scope, element, format, true);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        UInt32 frames = 0;
        if (const OSStatus s = CopyIn(data, size, frames))
            return s;
        if (frames == 0)
            return kAudioUnitErr_InvalidPropertyValue;
        return changeConfig([&](AUConfig& c) {
            c.maxFrames = frames;
            return noErr;
        });
    }
    case kAudioUnitProperty_ElementCount: {
        UInt32 count = 0;
        if (const OSStatus s = CopyIn(data, size, count))
            return s;
        if (!canSetElementCount(scope))
            return kAudioUnitErr_PropertyNotWritable;
        if (count == 0 || count > 64)
            return kAudioUnitErr_InvalidPropertyValue;
        return changeConfig([&](AUConfig& c) {
            const AUElement model = c.inputs.empty() ? MakeElements(1)[0] : c.inputs.back();
            AUElement fresh;
            fresh.format = model.format;
            c.inputs.resize(count, fresh);
            return noErr;
        });
    }
    case kAudioUnitProperty_SetRenderCallback: {
        AURenderCallbackStruct callback{};
        if (const OSStatus s = CopyIn(data, size, callback))
            return s;
        if (scope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        return changeConfig([&](AUConfig& c) {
            if (element >= c.inputs.size())
                return kAudioUnitErr_InvalidElement;
            c.inputs[element].callback = callback;
            c.inputs[element].sourceUnit = nullptr;
            return noErr;
        });
    }
    case kAudioUnitProperty_MakeConnection: {
        AudioUnitConnection connection{};
        if (const OSStatus s = CopyIn(data, size, connection))
            return s;
        if (scope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        if (connection.sourceAudioUnit == this)
            return kAudioUnitErr_InvalidPropertyValue;
        return changeConfig([&](AUConfig& c) {
            if (connection.destInputNumber >= c.inputs.size())
                return kAudioUnitErr_InvalidElement;
            AUElement& e = c.inputs[connection.destInputNumber];
            e.sourceUnit = connection.sourceAudioUnit;
            e.sourceBus = connection.sourceOutputNumber;
            if (connection.sourceAudioUnit)
                e.callback = {};
            return noErr;
        });
    }
    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
        return kAudioUnitErr_PropertyNotWritable;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::getParameter(AudioUnitParameterID, AudioUnitScope, AudioUnitElement, Float32*) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::setParameter(AudioUnitParameterID, AudioUnitScope, AudioUnitElement, Float32) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::initialize() {
    mInitialized = true;
    mGeneration.fetch_add(1); // the first render prepares afresh
    return noErr;
}

OSStatus AUBase::uninitialize() {
    mInitialized = false;
    return noErr;
}

OSStatus AUBase::start() {
    return kAudioUnitErr_InvalidProperty;
}
OSStatus AUBase::stop() {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::refreshRenderConfig() {
    const std::uint64_t generation = mGeneration.load();
    if (generation == mApplied)
        return mPrepareStatus;
    {
        std::lock_guard<std::mutex> guard(mLock);
        mRenderConfig = mConfig;
        mApplied = mGeneration.load();
    }
    mInputStorage.resize(mRenderConfig.inputs.size());
    for (std::size_t i = 0; i < mRenderConfig.inputs.size(); ++i)
        mInputStorage[i].prepare(mRenderConfig.inputs[i].format, mRenderConfig.maxFrames);
    mPrepareStatus = prepare(mRenderConfig);
    return mPrepareStatus;
}

OSStatus AUBase::render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                        UInt32 bus, UInt32 frames, AudioBufferList* data) {
    if (!data || !timeStamp)
        return paramErr;
    if (!mInitialized)
        return kAudioUnitErr_Uninitialized;
    if (const OSStatus status = refreshRenderConfig())
        return status;
    if (frames > mRenderConfig.maxFrames)
        return kAudioUnitErr_TooManyFramesToProcess;
    if (bus >= mRenderConfig.outputs.size())
        return kAudioUnitErr_InvalidElement;
    const AudioStreamBasicDescription& format = mRenderConfig.outputs[bus].format;
    if (data->mNumberBuffers < BufferCount(format))
        return paramErr;
    const UInt32 needed = frames * BytesPerBufferFrame(format);
    if (data->mBuffers[0].mData == nullptr) {
        // The caller asks for the unit's own memory.
        mOutputStorage.prepare(format, mRenderConfig.maxFrames);
        const AudioBufferList* own = mOutputStorage.reset(frames);
        for (UInt32 i = 0; i < BufferCount(format); ++i)
            data->mBuffers[i] = own->mBuffers[i];
    }
    for (UInt32 i = 0; i < BufferCount(format); ++i)
        if (data->mBuffers[i].mData == nullptr || data->mBuffers[i].mDataByteSize < needed)
            return paramErr;
    AudioUnitRenderActionFlags none = 0;
    return renderBus(mRenderConfig, flags ? flags : &none, timeStamp, bus, frames, *data);
}

OSStatus AUBase::pullInput(const AUConfig& config, UInt32 element,
                           AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                           UInt32 frames, const AudioBufferList*& data) {
    if (element >= config.inputs.size() || element >= mInputStorage.size())
        return kAudioUnitErr_InvalidElement;
    AudioBufferList* list = mInputStorage[element].reset(frames);
    data = list;
    return pullInputInto(config, element, flags, timeStamp, frames, *list);
}

OSStatus AUBase::pullInputInto(const AUConfig& config, UInt32 element,
                               AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                               UInt32 frames, AudioBufferList& data) {
    if (element >= config.inputs.size())
        return kAudioUnitErr_InvalidElement;
    const AUElement& e = config.inputs[element];
    // The list offers exactly the frames asked for, as the unit's own input memory does.
    const UInt32 bytes = frames * BytesPerBufferFrame(e.format);
    for (UInt32 i = 0; i < data.mNumberBuffers; ++i)
        data.mBuffers[i].mDataByteSize = bytes;
    AudioUnitRenderActionFlags inputFlags = flags ? *flags : 0;
    if (e.callback.inputProc)
        return e.callback.inputProc(e.callback.inputProcRefCon, &inputFlags, timeStamp, element,
                                    frames, &data);
    if (e.sourceUnit)
        return AudioUnitRender(e.sourceUnit, &inputFlags, timeStamp, e.sourceBus, frames, &data);
    return kAudioUnitErr_NoConnection;
}

} // namespace AudioToolboxDetail

using AudioToolboxDetail::AUBase;

OSStatus AudioUnitInitialize(AudioUnit unit) {
    return unit ? AUBase::From(unit)->initialize() : paramErr;
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
    return unit ? AUBase::From(unit)->uninitialize() : paramErr;
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* size, Boolean* writable) {
    return unit ? AUBase::From(unit)->getPropertyInfo(id, scope, element, size, writable)
                : paramErr;
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* data, UInt32* size) {
    if (!unit || !data || !size)
        return paramErr;
    return AUBase::From(unit)->getProperty(id, scope, element, data, size);
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, UInt32 size) {
    return unit ? AUBase::From(unit)->setProperty(id, scope, element, data, size) : paramErr;
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* value) {
    if (!unit || !value)
        return paramErr;
    return AUBase::From(unit)->getParameter(id, scope, element, value);
}

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32) {
    return unit ? AUBase::From(unit)->setParameter(id, scope, element, value) : paramErr;
}

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags,
                         const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                         AudioBufferList* data) {
    return unit ? AUBase::From(unit)->render(flags, timeStamp, bus, frames, data) : paramErr;
}

OSStatus AudioOutputUnitStart(AudioUnit unit) {
    return unit ? AUBase::From(unit)->start() : paramErr;
}

OSStatus AudioOutputUnitStop(AudioUnit unit) {
    return unit ? AUBase::From(unit)->stop() : paramErr;
}
