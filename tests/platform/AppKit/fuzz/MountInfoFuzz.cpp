// Feeds arbitrary text to the reader of the kernel's mount table.
#include "AppKit/MountTable.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto points =
        AppKit::parseMountInfo(std::string_view(reinterpret_cast<const char*>(data), size));
    if (points.size() > AppKit::kMaxMountPoints)
        __builtin_trap();
    for (const auto& point : points)
        if (point.empty() || point.front() != '/' || point.size() > AppKit::kMaxMountInfoLine ||
            point.find('\0') != std::string::npos)
            __builtin_trap();
    return 0;
}
