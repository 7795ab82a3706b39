#pragma once
// SRUtils: questions about the machine and the user's settings: the USB radio, its tuning
// numbers, the system-audio capture service, the first run and the control tint. Main thread.

#include <cstdint>
#include <string>

// The user default that is false once the application has run.
inline constexpr const char* kSRSonarelFirstRun = "SonarelFirstRun";

namespace SRUtils {

inline constexpr const char* kRadioSharkUID =
    "AppleUSBAudioEngine:Griffin Technology, Inc.:RadioSHARK:19100000:1";
inline constexpr const char* kRadioSharkName = "RadioSHARK";

// True when the device (by UID, or the default input when no device has it) is the radio.
// Any failed device query answers false.
bool isRadioShark(const std::string* uid);
// The radio's tuning number: tenths of MHz for FM (band 1), kHz for medium wave (band 2).
std::int32_t sharkFrequency(float station, std::uint32_t band);

// Whether the system-audio capture service is there, as the capture library's probe says.
// Until the application installs the probe, there is no service.
using KextProbe = bool (*)();
void setKextProbe(KextProbe probe);
bool isKextAvailable();

// True when "SonarelFirstRun" is absent, else its value.
bool isFirstRun();
// 1 (blue) or 6 (graphite), from "AppleAquaColorVariant".
std::uint32_t getThemeTint();

} // namespace SRUtils
