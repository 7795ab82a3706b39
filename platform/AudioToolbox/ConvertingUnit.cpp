#include "AudioToolbox/ConvertingUnit.h"

#include "AudioToolbox/AudioOutputUnit.h"

#include <algorithm>
#include <cstring>

namespace AudioToolboxDetail {
namespace {

// Feeds a bus's converter from the unit's input, on the rendering thread.
class BusInput final : public ConverterInput {
public:
    using Pull = OSStatus (*)(void*, UInt32&, const AudioBufferList*&);
    BusInput(Pull pull, void* context) : mPull(pull), mContext(context) {}
    OSStatus pull(UInt32& frames, const AudioBufferList*& data) override {
        return mPull(mContext, frames, data);
    }

private:
    Pull mPull;
    void* mContext;
};

void Silence(AudioBufferList& data, const AudioStreamBasicDescription& format, UInt32 from,
             UInt32 frames) {
    const UInt32 stride = BytesPerBufferFrame(format);
    for (UInt32 i = 0; i < data.mNumberBuffers; ++i) {
        if (!data.mBuffers[i].mData)
            continue;
        std::memset(static_cast<std::uint8_t*>(data.mBuffers[i].mData) + from * stride, 0,
                    std::size_t(frames - from) * stride);
        data.mBuffers[i].mDataByteSize = frames * stride;
    }
}

} // namespace

ConvertingUnit::ConvertingUnit(const AudioComponentDescription& description, UInt32 elements)
    : AUBase(description, elements, elements, UnitRole::Converting) {}

bool ConvertingUnit::acceptsFormat(AudioUnitScope, UInt32,
                                   const AudioStreamBasicDescription& format) const {
    return IsSupportedPCM(format);
}

OSStatus ConvertingUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, void* data, UInt32* size) {
    if (id != kAudioOutputUnitProperty_ChannelMap)
        return AUBase::getProperty(id, scope, element, data, size);
    std::vector<SInt32> map = readConfig([&](const AUConfig& c) {
        if (!c.channelMap.empty())
            return c.channelMap;
        const UInt32 bus = channelMapBus();
        return DefaultChannelMap(converterInputFormat(c, bus).mChannelsPerFrame,
                                 c.outputs[bus].format.mChannelsPerFrame);
    });
    const UInt32 bytes = UInt32(map.size() * sizeof(SInt32));
    if (!size)
        return paramErr;
    if (data) {
        if (*size < bytes)
            return kAudioUnitErr_InvalidPropertyValue;
        std::memcpy(data, map.data(), bytes);
    }
    *size = bytes;
    return noErr;
}

OSStatus ConvertingUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, const void* data, UInt32 size) {
    if (id != kAudioOutputUnitProperty_ChannelMap)
        return AUBase::setProperty(id, scope, element, data, size);
    if (!data || size % sizeof(SInt32) != 0)
        return kAudioUnitErr_InvalidPropertyValue;
    std::vector<SInt32> map(size / sizeof(SInt32));
    std::memcpy(map.data(), data, size);
    for (SInt32 entry : map)
        if (entry < -1)
            return kAudioUnitErr_InvalidPropertyValue;
    return changeConfig([&](AUConfig& c) {
        c.channelMap = map;
        return noErr;
    });
}

AudioStreamBasicDescription ConvertingUnit::converterInputFormat(const AUConfig& config,
                                                                 UInt32 bus) const {
    return config.inputs[bus].format;
}

OSStatus ConvertingUnit::pullBusInput(const AUConfig& config, UInt32 bus,
                                      AudioUnitRenderActionFlags* flags,
                                      const AudioTimeStamp* timeStamp, UInt32& frames,
                                      const AudioBufferList*& data) {
    return pullInput(config, bus, flags, timeStamp, frames, data);
}

OSStatus ConvertingUnit::prepare(const AUConfig& config) {
    mConverters.resize(config.outputs.size());
    for (UInt32 bus = 0; bus < config.outputs.size(); ++bus) {
        auto& converter = mConverters[bus];
        if (!converter)
            converter = std::make_unique<StreamConverter>();
        const AudioStreamBasicDescription in = converterInputFormat(config, bus);
        const AudioStreamBasicDescription& out = config.outputs[bus].format;
        // Keep a running converter (and its resampler history) when nothing it uses changed.
        if (std::memcmp(&converter->inputFormat(), &in, sizeof in) != 0 ||
            std::memcmp(&converter->outputFormat(), &out, sizeof out) != 0 ||
            converter->maxPullFrames() != std::max<UInt32>(config.maxFrames, 16)) {
            if (!converter->configure(in, out, config.maxFrames))
                return kAudioUnitErr_FormatNotSupported;
        }
        // A map that no longer fits the formats falls back to the default routing.
        if (bus != channelMapBus() || !converter->setChannelMap(config.channelMap))
            converter->setChannelMap({});
    }
    return noErr;
}

OSStatus ConvertingUnit::renderBus(const AUConfig& config, AudioUnitRenderActionFlags* flags,
                                   const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                   AudioBufferList& data) {
    if (pullsBusInputInPlace(bus) && mConverters[bus]->passesThrough()) {
        // Same format in and out: the input renders straight into the output.
        if (const OSStatus status = pullInputInto(config, bus, flags, timeStamp, frames, data))
            return status;
        const AudioStreamBasicDescription& format = config.outputs[bus].format;
        const UInt32 stride = BytesPerBufferFrame(format);
        const UInt32 produced =
            data.mNumberBuffers > 0 && stride > 0 ? data.mBuffers[0].mDataByteSize / stride : 0;
        if (produced < frames)
            Silence(data, format, produced, frames);
        return noErr;
    }
    struct Context {
        ConvertingUnit* unit;
        const AUConfig* config;
        UInt32 bus;
        AudioUnitRenderActionFlags* flags;
        const AudioTimeStamp* timeStamp;
    } context{this, &config, bus, flags, timeStamp};
    BusInput input(
        [](void* raw, UInt32& count, const AudioBufferList*& list) {
            auto* c = static_cast<Context*>(raw);
            return c->unit->pullBusInput(*c->config, c->bus, c->flags, c->timeStamp, count, list);
        },
        &context);
    UInt32 produced = 0;
    const OSStatus status = mConverters[bus]->produce(input, frames, data, 0, produced);
    if (status != noErr)
        return status;
    if (produced < frames)
        Silence(data, config.outputs[bus].format, produced, frames);
    return noErr;
}

} // namespace AudioToolboxDetail
