#pragma once
// The machinery every unit of this stand-in shares: elements with stream formats, render
// callbacks and connections, the property calls, and a render that applies configuration
// changes between renders. Units derive from AUBase and supply their render.
//
// Configuration lives under a short lock; the render works on its own copy, taken at the start
// of the first render after a change, so a unit may be reconfigured from any thread (also from
// inside its own render callback) while another thread renders it.

#include "AudioToolbox/AUComponent.h"
#include "AudioToolbox/StreamCodec.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct OpaqueAudioComponentInstance {
    virtual ~OpaqueAudioComponentInstance() = default;
};

namespace AudioToolboxDetail {

// How a unit's sample rate relates across its elements when a graph agrees formats.
enum class UnitRole {
    Converting, // input and output formats are independent (converters, output units)
    Following,  // every element runs at one rate (mixers, effects)
};

struct AUElement {
    AudioStreamBasicDescription format{};
    bool formatExplicit = false; // set by a caller, not by a graph agreeing formats
    AURenderCallbackStruct callback{};
    AudioUnit sourceUnit = nullptr;
    UInt32 sourceBus = 0;
};

struct AUConfig {
    std::vector<AUElement> inputs;
    std::vector<AUElement> outputs;
    UInt32 maxFrames = 4096;
    std::vector<SInt32> channelMap; // converting units; empty for the default routing
    UInt32 bypass = 0;
    UInt32 metering = 0;
    UInt32 enableInput = 0;
    UInt32 enableOutput = 1;
    UInt32 device = 0;
    AURenderCallbackStruct inputCallback{};
};

struct ParameterDef {
    AudioUnitParameterID id;
    const char* name;
    UInt32 unit;
    Float32 minValue;
    Float32 maxValue;
    Float32 defaultValue;
};

class AUBase : public OpaqueAudioComponentInstance {
public:
    AUBase(const AudioComponentDescription& description, UInt32 inputs, UInt32 outputs,
           UnitRole role);
    ~AUBase() override = default;

    static AUBase* From(AudioUnit unit) { return static_cast<AUBase*>(unit); }

    const AudioComponentDescription& description() const { return mDescription; }
    UnitRole role() const { return mRole; }
    bool isInitialized() const { return mInitialized.load(); }

    virtual OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, UInt32* size, Boolean* writable);
    virtual OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, void* data, UInt32* size);
    virtual OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, const void* data, UInt32 size);
    virtual OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                  AudioUnitElement element, Float32* value);
    virtual OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                  AudioUnitElement element, Float32 value);
    virtual OSStatus initialize();
    virtual OSStatus uninitialize();
    virtual OSStatus start();
    virtual OSStatus stop();
    virtual bool isOutputUnit() const { return false; }

    // Called on the rendering thread.
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                    UInt32 frames, AudioBufferList* data);

    // Format agreement of graphs: the element's format and whether a caller set it.
    bool elementFormat(AudioUnitScope scope, UInt32 element, AudioStreamBasicDescription& format,
                       bool& isExplicit);
    // Gives the element a format without marking it as the caller's; false when refused.
    bool adoptFormat(AudioUnitScope scope, UInt32 element,
                     const AudioStreamBasicDescription& format);
    UInt32 elementCount(AudioUnitScope scope);

protected:
    // The unit's own render of one output bus, with the configuration in force.
    virtual OSStatus renderBus(const AUConfig& config, AudioUnitRenderActionFlags* flags,
                               const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                               AudioBufferList& data) = 0;
    // Rebuilds render state after a configuration change; on the rendering thread. A failure
    // is returned by every render until the configuration changes again.
    virtual OSStatus prepare(const AUConfig&) { return noErr; }
    // Whether the element may carry the format (default: native float32).
    virtual bool acceptsFormat(AudioUnitScope scope, UInt32 element,
                               const AudioStreamBasicDescription& format) const;
    virtual bool canSetElementCount(AudioUnitScope) const { return false; }
    virtual std::vector<ParameterDef> parameterDefs(AudioUnitScope) const { return {}; }

    // Pulls `frames` frames of input element `element` (callback or connected unit).
    OSStatus pullInput(const AUConfig& config, UInt32 element, AudioUnitRenderActionFlags* flags,
                       const AudioTimeStamp* timeStamp, UInt32 frames,
                       const AudioBufferList*& data);
    // Pulls `frames` frames of input element `element` straight into the caller's list, which
    // is then the element's data: for a unit that passes its input on unchanged.
    OSStatus pullInputInto(const AUConfig& config, UInt32 element,
                           AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                           UInt32 frames, AudioBufferList& data);

    // Runs `change` on the configuration under the lock and marks it changed.
    template <typename F> OSStatus changeConfig(F&& change) {
        std::lock_guard<std::mutex> guard(mLock);
        const OSStatus status = change(mConfig);
        if (status == noErr)
            mGeneration.fetch_add(1);
        return status;
    }
    template <typename F> auto readConfig(F&& read) {
        std::lock_guard<std::mutex> guard(mLock);
        return read(static_cast<const AUConfig&>(mConfig));
    }

private:
    OSStatus setStreamFormat(AudioUnitScope scope, UInt32 element,
                             const AudioStreamBasicDescription& format, bool isExplicit);
    OSStatus refreshRenderConfig();

    const AudioComponentDescription mDescription;
    const UnitRole mRole;
    std::atomic<bool> mInitialized{false};
    std::mutex mLock;
    AUConfig mConfig;
    std::atomic<std::uint64_t> mGeneration{1};
    // Render thread only.
    AUConfig mRenderConfig;
    std::uint64_t mApplied = 0;
    OSStatus mPrepareStatus = noErr;
    std::vector<BufferListStorage> mInputStorage;
    BufferListStorage mOutputStorage;
};

// Writes a value property of type T after checking the caller's size.
template <typename T> OSStatus CopyOut(const T& value, void* data, UInt32* size) {
    if (!size)
        return paramErr;
    if (!data) {
        *size = sizeof(T);
        return noErr;
    }
    if (*size < sizeof(T))
        return kAudioUnitErr_InvalidPropertyValue;
    *static_cast<T*>(data) = value;
    *size = sizeof(T);
    return noErr;
}

template <typename T> OSStatus CopyIn(const void* data, UInt32 size, T& value) {
    if (!data || size < sizeof(T))
        return kAudioUnitErr_InvalidPropertyValue;
    value = *static_cast<const T*>(data);
    return noErr;
}

} // namespace AudioToolboxDetail
