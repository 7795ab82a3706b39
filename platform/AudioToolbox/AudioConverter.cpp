#include "AudioToolbox/AudioConverter.h"

#include "AudioToolbox/StreamCodec.h"
#include "AudioToolbox/StreamConverter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace AudioToolboxDetail;

struct OpaqueAudioConverter {
    StreamConverter converter;
};

namespace {

constexpr UInt32 kPullFrames = 4096;

// Adapts the caller's complex input procedure to the converter's pull.
class ProcInput final : public ConverterInput {
public:
    ProcInput(AudioConverterRef owner, AudioConverterComplexInputDataProc proc, void* userData)
        : mOwner(owner), mProc(proc), mUserData(userData) {
        const AudioStreamBasicDescription& in = owner->converter.inputFormat();
        mList.resize(BufferListBytes(BufferCount(in)));
        mFormat = in;
    }
    OSStatus pull(UInt32& frames, const AudioBufferList*& data) override {
        auto* list = reinterpret_cast<AudioBufferList*>(mList.data());
        std::memset(mList.data(), 0, mList.size());
        list->mNumberBuffers = BufferCount(mFormat);
        AudioStreamPacketDescription* descriptions = nullptr;
        UInt32 packets = frames;
        const OSStatus status = mProc(mOwner, &packets, list, &descriptions, mUserData);
        if (status != noErr)
            return status;
        // Never read past what the procedure's buffers hold.
        const UInt32 stride = BytesPerBufferFrame(mFormat);
        for (UInt32 i = 0; i < list->mNumberBuffers; ++i) {
            const AudioBuffer& b = list->mBuffers[i];
            const UInt32 held = (b.mData && stride) ? b.mDataByteSize / stride : 0;
            packets = std::min(packets, held);
        }
        frames = std::min(packets, frames);
        data = list;
        return noErr;
    }

private:
    AudioConverterRef mOwner;
    AudioConverterComplexInputDataProc mProc;
    void* mUserData;
    AudioStreamBasicDescription mFormat{};
    std::vector<std::byte> mList;
};

} // namespace

OSStatus AudioConverterNew(const AudioStreamBasicDescription* in,
                           const AudioStreamBasicDescription* out,
                           AudioConverterRef* outConverter) {
    if (!in || !out || !outConverter)
        return paramErr;
    auto converter = std::make_unique<OpaqueAudioConverter>();
    if (!converter->converter.configure(*in, *out, kPullFrames))
        return kAudioConverterErr_FormatNotSupported;
    *outConverter = converter.release();
    return noErr;
}

OSStatus AudioConverterDispose(AudioConverterRef converter) {
    delete converter;
    return noErr;
}

OSStatus AudioConverterReset(AudioConverterRef converter) {
    if (!converter)
        return paramErr;
    converter->converter.reset();
    return noErr;
}

OSStatus AudioConverterGetPropertyInfo(AudioConverterRef converter, AudioConverterPropertyID id,
                                       UInt32* outSize, Boolean* outWritable) {
    if (!converter)
        return paramErr;
    if (id != kAudioConverterChannelMap)
        return kAudioConverterErr_PropertyNotSupported;
    if (outSize)
        *outSize = UInt32(converter->converter.channelMap().size() * sizeof(SInt32));
    if (outWritable)
        *outWritable = 1;
    return noErr;
}

OSStatus AudioConverterGetProperty(AudioConverterRef converter, AudioConverterPropertyID id,
                                   UInt32* ioSize, void* outData) {
    if (!converter || !ioSize || !outData)
        return paramErr;
    if (id != kAudioConverterChannelMap)
        return kAudioConverterErr_PropertyNotSupported;
    const auto& map = converter->converter.channelMap();
    const UInt32 bytes = UInt32(map.size() * sizeof(SInt32));
    if (*ioSize < bytes)
        return kAudioConverterErr_BadPropertySizeError;
    std::memcpy(outData, map.data(), bytes);
    *ioSize = bytes;
    return noErr;
}

OSStatus AudioConverterSetProperty(AudioConverterRef converter, AudioConverterPropertyID id,
                                   UInt32 size, const void* data) {
    if (!converter || !data)
        return paramErr;
    if (id != kAudioConverterChannelMap)
        return kAudioConverterErr_PropertyNotSupported;
    if (size % sizeof(SInt32) != 0)
        return kAudioConverterErr_BadPropertySizeError;
    std::vector<SInt32> map(size / sizeof(SInt32));
    std::memcpy(map.data(), data, size);
    return converter->converter.setChannelMap(map) ? noErr
                                                   : kAudioConverterErr_BadPropertySizeError;
}

OSStatus AudioConverterFillComplexBuffer(AudioConverterRef converter,
                                         AudioConverterComplexInputDataProc proc, void* userData,
                                         UInt32* ioPackets, AudioBufferList* out,
                                         AudioStreamPacketDescription*) {
    if (!converter || !proc || !ioPackets || !out)
        return paramErr;
    const AudioStreamBasicDescription& format = converter->converter.outputFormat();
    const UInt32 stride = BytesPerBufferFrame(format);
    if (out->mNumberBuffers < BufferCount(format))
        return kAudioConverterErr_InvalidOutputSize;
    UInt32 wanted = *ioPackets;
    for (UInt32 i = 0; i < BufferCount(format); ++i) {
        if (!out->mBuffers[i].mData)
            return kAudioConverterErr_InvalidOutputSize;
        wanted = std::min(wanted, out->mBuffers[i].mDataByteSize / stride);
    }
    ProcInput input(converter, proc, userData);
    UInt32 produced = 0;
    const OSStatus status = converter->converter.produce(input, wanted, *out, 0, produced);
    for (UInt32 i = 0; i < BufferCount(format); ++i)
        out->mBuffers[i].mDataByteSize = produced * stride;
    *ioPackets = produced;
    return status;
}
