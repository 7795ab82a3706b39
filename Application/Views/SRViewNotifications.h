#pragma once
// Names of the notifications the controller window's views follow, and the defaults key of
// its floating. The views also follow the recording controller's SRDefaultAudioSettingsChanged
// (kSRDefaultAudioSettingsChangedName), defined with the controller's names.

#include "Recording/SRRecControllerNotifications.h"

inline constexpr const char* kSRAppBeginModal = "SRAppBeginModal";
inline constexpr const char* kSRAppEndModal = "SRAppEndModal";
inline constexpr const char* kSRControllerFloatSuspend = "SR_Controller_Float_Suspend";

// Whether the controller window floats above the others (the preferences window sets it).
inline constexpr const char* kSRFloatWindow = "FloatWindow";
// Whether the status display animates its texts (the preferences window sets it).
inline constexpr const char* kSRAnimateStatus = "AnimateStatus";
