// Feeds arbitrary text to the reader of stored window frames.
#include "AppKit/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto rect = AppKit::rectFromString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (rect) {
        auto again = AppKit::rectFromString(AppKit::stringFromRect(*rect));
        if (!again || !(*again == *rect)) {
            __builtin_trap();
        }
    }
    return 0;
}
