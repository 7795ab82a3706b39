#include "AudioInputTool/AudioInputBuffers.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "core/stddebug.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Packets the converter is driven with, and the most one callback hands out.
constexpr UInt32 kPacketsPerFill = 512;

// The action's build reports every failure; the application's build is silent.
#if defined(AUDIOINPUT_REPORTS_FAILURES)
constexpr bool kReports = true;
#else
constexpr bool kReports = false;
#endif

// Reports a failed call and passes its status on.
OSStatus Failed(const char* call, OSStatus status) {
    if (kReports)
        DEBUG_THROW(kAudioInputUtilsFile, call, status);
    return status;
}

// Output frames for the input's length at the output's rate.
UInt64 OutputFrames(UInt64 inFrames, const AudioStreamBasicDescription& in,
                    const AudioStreamBasicDescription& out) {
    if (in.mSampleRate == out.mSampleRate)
        return inFrames;
    return UInt64(std::llround(double(inFrames) * out.mSampleRate / in.mSampleRate));
}

// Gives a mono output the input's first channel.
OSStatus TakeFirstChannel(AudioConverterRef converter) {
    UInt32 size = 0;
    Boolean writable = 0;
    OSStatus status =
        AudioConverterGetPropertyInfo(converter, kAudioConverterChannelMap, &size, &writable);
    if (status != noErr)
        return Failed("AudioConverterGetPropertyInfo", status);
    std::vector<SInt32> map(size / sizeof(SInt32));
    status = AudioConverterGetProperty(converter, kAudioConverterChannelMap, &size, map.data());
    if (status != noErr)
        return Failed("AudioConverterGetProperty", status);
    std::fill(map.begin(), map.end(), 0);
    status = AudioConverterSetProperty(converter, kAudioConverterChannelMap, size, map.data());
    if (status != noErr)
        return Failed("AudioConverterSetProperty", status);
    return noErr;
}

// Drives the converter until the input has ended and everything is out, appending to output.
OSStatus Drain(AudioConverterRef converter, AI_Buffer& input, AI_Buffer& output,
               AudioBufferList& work, UInt32 workBytes, UInt32 capacity) {
    const UInt32 bytesPerFrame = output.mStreamDesc.mBytesPerFrame;
    for (;;) {
        UInt32 packets = kPacketsPerFill;
        work.mBuffers[0].mDataByteSize = workBytes;
        const OSStatus status = AudioConverterFillComplexBuffer(
            converter, AI_FormatConverterCallback, &input, &packets, &work, nullptr);
        if (status != noErr)
            return Failed("AudioConverterFillComplexBuffer", status);
        if (packets == 0)
            return noErr;
        const UInt32 bytes = std::min(packets * bytesPerFrame, capacity - output.mSize);
        std::memcpy(static_cast<std::uint8_t*>(output.mData) + output.mPosition,
                    work.mBuffers[0].mData, bytes);
        output.mPosition += bytes;
        output.mSize += bytes;
        if (output.mSize == capacity)
            return noErr;
    }
}

} // namespace

OSStatus AI_ConvertBuffer(AI_Buffer* input, AI_Buffer* output) {
    if (!input || !output || !input->mData)
        return Failed("AI_ConvertBuffer", paramErr);
    const AudioStreamBasicDescription& inDesc = input->mStreamDesc;
    const AudioStreamBasicDescription& outDesc = output->mStreamDesc;
    if (inDesc.mBytesPerPacket == 0 || outDesc.mBytesPerFrame == 0)
        return Failed("AI_ConvertBuffer", paramErr);
    output->mPosition = 0;
    AudioConverterRef converter = nullptr;
    OSStatus status = AudioConverterNew(&inDesc, &outDesc, &converter);
    if (status != noErr)
        return Failed("AudioConverterNew", status);
    if (outDesc.mChannelsPerFrame == 1 && (status = TakeFirstChannel(converter)) != noErr) {
        AudioConverterDispose(converter);
        return status;
    }
    // Every whole input packet is converted; the output holds the same length at its rate.
    const UInt64 inFrames = UInt64(input->mSize / inDesc.mBytesPerPacket) * inDesc.mFramesPerPacket;
    const UInt64 capacity64 = OutputFrames(inFrames, inDesc, outDesc) * outDesc.mBytesPerFrame;
    const UInt32 workBytes =
        kPacketsPerFill * std::max(outDesc.mBytesPerFrame, inDesc.mBytesPerPacket);
    AudioBufferList* work = AI_CreateBufferList(1);
    void* data = capacity64 <= 0xFFFFFFFFu ? std::malloc(std::max<UInt64>(capacity64, 1)) : nullptr;
    input->mScratch = std::malloc(workBytes);
    void* workData = std::malloc(workBytes);
    if (!work || !data || !input->mScratch || !workData) {
        status = Failed("AI_ConvertBuffer", memFullErr);
    } else {
        const UInt32 capacity = UInt32(capacity64);
        work->mBuffers[0] = {outDesc.mChannelsPerFrame, workBytes, workData};
        output->mData = data;
        output->mSize = 0;
        input->mPosition = 0;
        status = Drain(converter, *input, *output, *work, workBytes, capacity);
        if (status == noErr && output->mSize < capacity) {
            // The resampler's last partial frame: the output keeps its full length.
            std::memset(static_cast<std::uint8_t*>(data) + output->mSize, 0,
                        capacity - output->mSize);
            output->mSize = output->mPosition = capacity;
        }
        output->mNumPackets = output->mSize / outDesc.mBytesPerFrame;
    }
    if (status != noErr) {
        std::free(data);
        output->mData = nullptr;
        output->mSize = output->mPosition = 0;
    }
    std::free(input->mScratch);
    input->mScratch = nullptr;
    std::free(workData);
    std::free(work);
    AudioConverterDispose(converter);
    return status;
}

OSStatus AI_FormatConverterCallback(AudioConverterRef, UInt32* ioNumberDataPackets,
                                    AudioBufferList* ioData,
                                    AudioStreamPacketDescription** outDataPacketDescription,
                                    void* inUserData) {
    auto* input = static_cast<AI_Buffer*>(inUserData);
    if (!input || !input->mScratch || !ioNumberDataPackets || !ioData) {
        Failed("NULL: ai", 1);
        return 1;
    }
    const UInt32 bytesPerPacket = input->mStreamDesc.mBytesPerPacket;
    const UInt32 unread = input->mSize > input->mPosition ? input->mSize - input->mPosition : 0;
    // Whole packets only, never more than the scratch area holds; none once all are read,
    // which tells the converter that the input has ended.
    const UInt32 packets =
        std::min({*ioNumberDataPackets, kPacketsPerFill, unread / bytesPerPacket});
    const UInt32 bytes = packets * bytesPerPacket;
    std::memcpy(input->mScratch, static_cast<const std::uint8_t*>(input->mData) + input->mPosition,
                bytes);
    input->mPosition += bytes;
    ioData->mNumberBuffers = 1;
    ioData->mBuffers[0].mNumberChannels = input->mStreamDesc.mChannelsPerFrame;
    ioData->mBuffers[0].mDataByteSize = bytes;
    ioData->mBuffers[0].mData = input->mScratch;
    *ioNumberDataPackets = packets;
    if (outDataPacketDescription)
        *outDataPacketDescription = nullptr;
    return noErr;
}

namespace {

// Reads the opened file's data; the caller closes the file.
OSStatus ReadOpenFile(AudioFileID file, void** outBuffer, UInt32* outSize,
                      AudioStreamBasicDescription* outDesc) {
    UInt32 size = sizeof(AudioStreamBasicDescription);
    OSStatus status = AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, outDesc);
    if (status != noErr)
        return Failed("AudioFileGetProperty", status);
    if (kReports)
        AI_PrintStreamDesc(outDesc);
    UInt64 byteCount = 0;
    size = sizeof byteCount;
    status = AudioFileGetProperty(file, kAudioFilePropertyAudioDataByteCount, &size, &byteCount);
    if (status != noErr)
        return Failed("AudioFileGetProperty", status);
    if (kReports) {
        // The cookie is not passed on, but a file whose cookie cannot be read is refused.
        UInt32 cookieSize = 0;
        status =
            AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &cookieSize, nullptr);
        if (status != noErr)
            return Failed("AudioFileGetPropertyInfo", status);
        if (cookieSize != 0) {
            std::vector<std::uint8_t> cookie(cookieSize);
            status = AudioFileGetProperty(file, kAudioFilePropertyMagicCookieData, &cookieSize,
                                          cookie.data());
            if (status != noErr)
                return Failed("AudioFileGetProperty", status);
        }
    }
    // The size is handed out in 32 bits: larger data is refused rather than cut short.
    if (byteCount > 0xFFFFFFFFu)
        return Failed("AI_ReadFile", memFullErr);
    UInt32 bytes = UInt32(byteCount);
    void* buffer = std::malloc(std::max<UInt32>(bytes, 1));
    if (!buffer)
        return Failed("AI_ReadFile", memFullErr);
    status = AudioFileReadBytes(file, false, 0, &bytes, buffer);
    if (status != noErr) {
        std::free(buffer);
        return Failed("AudioFileReadBytes", status);
    }
    *outBuffer = buffer;
    *outSize = bytes;
    return noErr;
}

} // namespace

OSStatus AI_ReadFile(const char* inFileRef, void** outBuffer, UInt32* outSize,
                     AudioStreamBasicDescription* outDesc) {
    if (!outBuffer || !outSize || !outDesc)
        return Failed("AI_ReadFile", paramErr);
    AudioFileID file = nullptr;
    OSStatus status = AudioFileOpen(inFileRef, kAudioFileReadPermission, 0, &file);
    if (status != noErr)
        return Failed("AudioFileOpen", status);
    void* buffer = nullptr;
    UInt32 size = 0;
    status = ReadOpenFile(file, &buffer, &size, outDesc);
    const OSStatus closed = AudioFileClose(file);
    if (status == noErr && closed != noErr)
        status = Failed("AudioFileClose", closed);
    if (status != noErr) {
        std::free(buffer);
        return status;
    }
    *outBuffer = buffer;
    *outSize = size;
    return noErr;
}

OSStatus AI_ReadFileToFormat(const char* inFileRef, AudioStreamBasicDescription destFormat,
                             void** outBuffer, UInt32* outSize) {
    if (!outBuffer || !outSize)
        return Failed("AI_ReadFileToFormat", paramErr);
    AI_Buffer input{};
    OSStatus status = AI_ReadFile(inFileRef, &input.mData, &input.mSize, &input.mStreamDesc);
    if (status != noErr)
        return Failed("AI_ReadFile", status);
    AI_Buffer output{};
    output.mStreamDesc = destFormat;
    status = AI_ConvertBuffer(&input, &output);
    std::free(input.mData);
    if (status != noErr)
        return Failed("AI_ConvertBuffer", status);
    *outBuffer = output.mData;
    *outSize = output.mSize;
    return noErr;
}
