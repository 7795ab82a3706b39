// Feeds arbitrary bytes to the decoder of what a second start sends the running instance.
#include "AppKit/InstanceMessage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto paths = AppKit::InstanceMessage::decode(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (paths) {
        auto again = AppKit::InstanceMessage::encode(*paths);
        if (!again || AppKit::InstanceMessage::decode(*again) != paths) {
            __builtin_trap();
        }
    }
    return 0;
}
