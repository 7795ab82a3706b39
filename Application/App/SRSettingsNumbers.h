#pragma once
// The numbers of the settings, read through the same checked conversion as a session file's:
// at launch every stored number that its kind cannot hold (NaN, an infinity, 1e308) or that
// lies outside its range is replaced by its default, the default session's included, and each
// such key is told once; a default session that cannot be read at all is rebuilt from a new
// session and told once. The rest of what the user chose stays. Main thread.

#include "Foundation/NumberConversion.h"
#include "Foundation/UserDefaults.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace SRSettingsNumbers {

// The settings' own numbers (the default session's are SRSession::numberRules()).
std::span<const Foundation::NumberRule> rules();

// One replaced number: its key as the user would find it in the settings, and its default; or
// the default session rebuilt whole, and why.
struct Replaced {
    std::string key; // "PlayThruDeviceSourceID", "DefaultSession.Gain" or "DefaultSession"
    double fallback;
    std::optional<std::string> rebuiltBecause;
};

// Replaces the unfit numbers and writes the settings when any was replaced.
std::vector<Replaced> repair(Foundation::UserDefaults& defaults);

// The error log's text for one replaced number.
std::string describe(const Replaced& replaced);

} // namespace SRSettingsNumbers
