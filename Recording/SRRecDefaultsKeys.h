#pragma once
// Keys of the user defaults the recording controller reads (the preferences window writes them).

inline constexpr const char* kSRScratchPath = "SRScratchPath";
inline constexpr const char* kSRPlayThruDeviceUID = "PlayThruDeviceUID";
inline constexpr const char* kSRPlayThruDeviceSourceID = "PlayThruDeviceSourceID";
// The play-through output chosen in the preferences window, which the session editor's meters
// also play to.
inline constexpr const char* kSRSelectedPlayThruDeviceUID = "SelectedPlayThruDeviceUID";
inline constexpr const char* kSRSelectedPlayThruDeviceSourceID = "SelectedPlayThruDeviceSourceID";
