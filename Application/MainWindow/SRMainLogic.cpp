#include "SRMainLogic.h"

#include "SRMainNotifications.h"

#include <cstdio>

std::optional<SRStateLook> lookForState(std::uint32_t state) {
    using S = SRStateLook::Status;
    switch (state) {
    case kidl:
        return SRStateLook{S::Idle, true, false, false, true, false, -1.0, -1.0, false, true, true};
    case kpen:
        return SRStateLook{S::Pending, false, true,  false, true, false,
                           -1.0,       -1.0,  false, false, false};
    case krec:
        return SRStateLook{S::Recording, false, true, true,  true, true,
                           1.0,          0.1,   true, false, false};
    case kpas:
        return SRStateLook{S::Paused, false, true,  true,  false, true,
                           -1.0,      0.1,   false, false, false};
    case kcon:
        return SRStateLook{S::Saving, false, false, false, true, false,
                           0.2,       -1.0,  false, false, false};
    default:
        return std::nullopt;
    }
}

std::string amountText(std::uint32_t bytes) {
    float k = float(bytes / 1024);
    std::string text;
    if (k <= 1024.0f) {
        text = std::to_string(bytes / 1024) + "k";
    } else {
        float m = k / 1024.0f;
        const char* suffix = "M";
        if (m > 99.9f) {
            m /= 1024.0f;
            suffix = "G";
        }
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", double(m));
        text = std::string(buffer) + suffix;
    }
    if (text.size() < 6) {
        text.insert(0, 6 - text.size(), ' ');
    }
    return text;
}

std::string timeText(std::uint32_t seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60,
                  seconds % 60);
    return buffer;
}

SRSources sourcesForToggle(const std::string& state, bool kextAvailable) {
    if (!kextAvailable) {
        return {false, true};
    }
    if (state == kSRMacAudioState) {
        return {true, false};
    }
    if (state == kSRMicAudioState) {
        return {false, true};
    }
    return {true, true};
}

std::optional<std::string> toggleStateFor(SRSources sources) {
    if (sources.macAudio && sources.micAudio) {
        return std::string(kSRMacAndMicAudioState);
    }
    if (sources.macAudio) {
        return std::string(kSRMacAudioState);
    }
    if (sources.micAudio) {
        return std::string(kSRMicAudioState);
    }
    return std::nullopt;
}
