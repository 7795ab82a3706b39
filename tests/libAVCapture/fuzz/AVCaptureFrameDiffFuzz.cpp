// Coded frames come from store files: decoding any bytes into a rectangle must stay inside
// the two images and end with a status.
#include "libAVCapture/AVCaptureFrameCoding.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    static const UInt32 kDepths[] = {8, 16, 32};
    const UInt32 depth = kDepths[data[0] % 3];
    const UInt32 width = 1 + data[1] % 200;
    const UInt32 height = 1 + data[2] % 50;
    const bool bottomUp = data[3] & 1;
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(width * (depth / 8) + (data[3] >> 1));
    std::vector<UInt8> current(std::size_t(rowBytes) * height), previous(current.size(), 7);
    const auto image = [&](std::vector<UInt8>& v) {
        return bottomUp ? AVCaptureImage{v.data() + (height - 1) * rowBytes, -rowBytes}
                        : AVCaptureImage{v.data(), rowBytes};
    };
    AVCaptureMemorySource source(data + 4, size - 4);
    DecodeRegion(source, depth, image(current), image(previous), width, height);
    return 0;
}
