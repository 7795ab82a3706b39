#pragma once
// Keys of the user defaults the recording controller reads (the preferences window writes them).

inline constexpr const char* kSRScratchPath = "SRScratchPath";
inline constexpr const char* kSRPlayThruDeviceUID = "PlayThruDeviceUID";
inline constexpr const char* kSRPlayThruDeviceSourceID = "PlayThruDeviceSourceID";
