#pragma once
// Names of the notifications the controller window's views follow.

inline constexpr const char* kSRDefaultAudioSettingsChanged = "SRDefaultAudioSettingsChanged";
inline constexpr const char* kSRAppBeginModal = "SRAppBeginModal";
inline constexpr const char* kSRAppEndModal = "SRAppEndModal";
inline constexpr const char* kSRControllerFloatSuspend = "SR_Controller_Float_Suspend";
