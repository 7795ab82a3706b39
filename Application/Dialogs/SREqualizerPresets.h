#pragma once
// The equalizer's built-in presets, read from the resource file equalizer/presets.txt (its
// form is described at the top of that file), and the band layout they share. The table always
// holds "Flat", the preset every fallback loads, even when the file is missing or damaged.
// No user interface; any thread once loaded.

#include "SessionModel/SRSession.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using SREQBands = std::vector<float>;

namespace SREqualizerPresets {

inline constexpr std::size_t kBandCount = 10;
inline constexpr float kMinValue = -5.0f;
inline constexpr float kMaxValue = 5.0f;
// The English name of the flat preset, before localization.
inline constexpr const char* kFlat = kSRFlatPreset;
// The longest line and the most presets a file may hold; the rest is ignored.
inline constexpr std::size_t kMaxLineLength = 512;
inline constexpr std::size_t kMaxPresets = 64;

// The bands' labels, band 0 first: "32" ... "16K".
const std::vector<std::string>& bandLabels();

// Presets under their English names, parsed from the file's text.
std::map<std::string, SREQBands> parse(std::string_view text);

// The built-in presets under their localized names, read once from the resources.
const std::map<std::string, SREQBands>& builtIn();

} // namespace SREqualizerPresets
