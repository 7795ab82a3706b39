#pragma once
// The states of the controller window's audio-source toggle: the drawer shows each as an image,
// the window's logic maps each to the sources recorded.

inline constexpr const char* kSRMacAudioState = "MAC_AUDIO";
inline constexpr const char* kSRMicAudioState = "MIC_AUDIO";
inline constexpr const char* kSRMacAndMicAudioState = "MAC_AND_MIC_AUDIO";
