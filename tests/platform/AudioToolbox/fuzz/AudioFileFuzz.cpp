// Any bytes as an audio file: opening, the properties and reading every byte must not crash.

#include "AudioToolbox/AudioFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/fuzz_audiofile_" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    AudioFileID file = nullptr;
    if (AudioFileOpen(path.c_str(), kAudioFileReadPermission, 0, &file) != noErr)
        return 0;
    AudioStreamBasicDescription format{};
    UInt32 propertySize = sizeof format;
    AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &propertySize, &format);
    UInt64 bytes = 0;
    propertySize = sizeof bytes;
    AudioFileGetProperty(file, kAudioFilePropertyAudioDataByteCount, &propertySize, &bytes);
    std::vector<std::uint8_t> buffer(4096);
    SInt64 offset = 0;
    // Bounded: a header may claim far more data than the input holds.
    for (int reads = 0; reads < 256 && UInt64(offset) < bytes; ++reads) {
        UInt32 count = UInt32(buffer.size());
        const OSStatus status = AudioFileReadBytes(file, 0, offset, &count, buffer.data());
        if (count == 0 || (status != noErr && status != kAudioFileEndOfFileError))
            break;
        offset += count;
    }
    AudioFileClose(file);
    return 0;
}
