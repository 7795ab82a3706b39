#pragma once
// The controller window's decisions as plain functions: what each recording state does to the
// window, how the recorded amount and time are written, and which sources the input toggle
// and the default session stand for. No window here. Main thread.

#include "Application/Views/SRAudioSourceStates.h"

#include <cstdint>
#include <optional>
#include <string>

// What a state change does to the controller window.
struct SRStateLook {
    enum class Status { Idle, Pending, Recording, Paused, Saving };
    Status status;
    bool record, stop, pause;
    bool unpressPause; // the Pause button's state is set to off
    bool meters;
    double statusInterval; // seconds; -1 stops the timer
    double levelsInterval;
    bool dot;
    bool prefs;
    bool toggle;
};

// The look of a state code; none for a code that changes nothing.
std::optional<SRStateLook> lookForState(std::uint32_t state);

// The recorded amount: whole KiB up to 1024 with "k", then MiB with "M" and, beyond 99.9 MiB,
// GiB with "G" (one decimal), right-aligned to 6 characters.
std::string amountText(std::uint32_t bytes);
// hh:mm:ss with two digits at least in each field.
std::string timeText(std::uint32_t seconds);

struct SRSources {
    bool macAudio = false;
    bool micAudio = false;
    bool operator==(const SRSources&) const = default;
};

// The sources a toggle state stands for; without the capture service only the input device.
SRSources sourcesForToggle(const std::string& state, bool kextAvailable);
// The toggle state that shows the sources; none when neither is recorded.
std::optional<std::string> toggleStateFor(SRSources sources);
