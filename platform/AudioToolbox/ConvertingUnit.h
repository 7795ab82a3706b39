#pragma once
// Units whose output format is independent of their input format: the format converter, the
// generic output and the device units. Each output bus is produced from the input element of
// the same number through a StreamConverter, with the unit's channel map.

#include "AudioToolbox/AUBase.h"
#include "AudioToolbox/StreamConverter.h"

#include <memory>

namespace AudioToolboxDetail {

class ConvertingUnit : public AUBase {
public:
    ConvertingUnit(const AudioComponentDescription& description, UInt32 elements);

    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* data, UInt32* size) override;
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* data, UInt32 size) override;

protected:
    bool acceptsFormat(AudioUnitScope scope, UInt32 element,
                       const AudioStreamBasicDescription& format) const override;
    OSStatus prepare(const AUConfig& config) override;
    OSStatus renderBus(const AUConfig& config, AudioUnitRenderActionFlags* flags,
                       const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                       AudioBufferList& data) override;
    // The input format a bus's converter reads: the element's own by default.
    virtual AudioStreamBasicDescription converterInputFormat(const AUConfig& config,
                                                             UInt32 bus) const;
    // Where a bus's converter reads: the input element of the same number by default.
    virtual OSStatus pullBusInput(const AUConfig& config, UInt32 bus,
                                  AudioUnitRenderActionFlags* flags,
                                  const AudioTimeStamp* timeStamp, UInt32& frames,
                                  const AudioBufferList*& data);
    // Whether a bus's input may be rendered straight into the unit's output when its converter
    // has nothing to change; not where pullBusInput hands out frames of its own.
    virtual bool pullsBusInputInPlace(UInt32) const { return true; }
    // Which bus the channel map applies to.
    virtual UInt32 channelMapBus() const { return 0; }

private:
    std::vector<std::unique_ptr<StreamConverter>> mConverters;
};

} // namespace AudioToolboxDetail
