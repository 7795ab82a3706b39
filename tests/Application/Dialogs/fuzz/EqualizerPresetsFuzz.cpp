// Feeds arbitrary text to the equalizer presets' file reader.
#include "Application/Dialogs/SREqualizerPresets.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto presets =
        SREqualizerPresets::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (presets.size() > SREqualizerPresets::kMaxPresets) {
        __builtin_trap();
    }
    for (const auto& [name, values] : presets) {
        if (name.empty() || values.size() != SREqualizerPresets::kBandCount) {
            __builtin_trap();
        }
    }
    return 0;
}
