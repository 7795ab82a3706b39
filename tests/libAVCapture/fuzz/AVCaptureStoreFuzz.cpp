// A store file is outside data: whatever its trailer, records and coded frames hold, opening
// and playing it back must end with a status, never a crash or a hang.
#include "libAVCapture/AVCapture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string gPath;

OSStatus Audio(void*, const void*, UInt32, UInt32, UInt64, const AVCaptureAudioFormat*) {
    return 0;
}

OSStatus Video(void*, GWorldPtr, UInt64) {
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SONAREL_DISPLAY_BACKEND", "fake", 1);
    char tmpl[] = "/tmp/avstorefuzzXXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0)
        close(fd);
    gPath = tmpl;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(gPath.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    AVCapture* capture = nullptr;
    if (AVCapture::CreateFromFile(&capture, gPath.c_str()) == 0) {
        capture->Playback(Audio, nullptr, Video, nullptr);
        delete capture;
    }
    return 0;
}
