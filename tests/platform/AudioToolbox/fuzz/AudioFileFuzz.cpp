// Any bytes as an audio file: opening, the properties and reading every byte must not crash.
// The MPEG decoder under the file library writes a note to standard error for every damaged
// frame; that goes to /dev/null while an input is decoded, and sanitizer reports go to the
// real standard error.

#include "AudioToolbox/AudioFile.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" __attribute__((weak)) void __sanitizer_set_report_fd(void* fd);

namespace {

int gStandardError = -1;
int gDiscard = -1;

// Standard error goes nowhere for its lifetime.
struct QuietDecoder {
    QuietDecoder() {
        if (gDiscard >= 0)
            dup2(gDiscard, STDERR_FILENO);
    }
    ~QuietDecoder() {
        if (gStandardError >= 0)
            dup2(gStandardError, STDERR_FILENO);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gStandardError = dup(STDERR_FILENO);
    gDiscard = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (gStandardError >= 0 && __sanitizer_set_report_fd)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t(gStandardError)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/fuzz_audiofile_" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    QuietDecoder quiet;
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
