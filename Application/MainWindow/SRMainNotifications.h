#pragma once
// Names of the notifications the controller window, the menus and the toolbar post and follow.
// Kept in a namespace of their own so that they sit beside the other parts' constants.

#include <cstdint>

namespace SRNote {
inline constexpr const char* kRecord = "SR_Record";
inline constexpr const char* kStop = "SR_Stop";
inline constexpr const char* kPause = "SR_Pause";
inline constexpr const char* kStateChanged = "SR_State_Changed";
inline constexpr const char* kRecordingStopped = "SR_Recording_Stopped";
inline constexpr const char* kUpdateStatus = "SR_Update_Status";
inline constexpr const char* kShowRecordingEQ = "SRShowRecordingEQ";
inline constexpr const char* kStartPlayThru = "SRRecorderStartPlayThru";
inline constexpr const char* kStopPlayThru = "SRRecorderStopPlayThru";
inline constexpr const char* kPlayThruStarted = "SRRecorderPlayThruStarted";
inline constexpr const char* kPlayThruStopped = "SRRecorderPlayThruStopped";
inline constexpr const char* kDefaultAudioSettingsChanged = "SRDefaultAudioSettingsChanged";
inline constexpr const char* kAppBeginModal = "SRAppBeginModal";
inline constexpr const char* kAppEndModal = "SRAppEndModal";
inline constexpr const char* kShowPreferences = "SR_Show_Preferences";
inline constexpr const char* kShowSessions = "SR_Show_Sessions";
inline constexpr const char* kShowErrorLog = "SR_Show_ErrorLog";
inline constexpr const char* kHistoryShow = "SR_History_Show";
inline constexpr const char* kRequestTimedRecording = "SR_Request_Timed_Recording";
inline constexpr const char* kShowHideController = "SRShowHideController";
inline constexpr const char* kShowHideControllerChanged = "SRShowHideControllerChanged";
inline constexpr const char* kShowHideControllerTitle = "SRShowHideControllerTitle";
} // namespace SRNote

// The recording controller's state codes, as four-character codes.
namespace SRState {
inline constexpr std::uint32_t kIdle = 0x6B69646C;      // 'kidl'
inline constexpr std::uint32_t kPending = 0x6B70656E;   // 'kpen'
inline constexpr std::uint32_t kRecording = 0x6B726563; // 'krec'
inline constexpr std::uint32_t kPaused = 0x6B706173;    // 'kpas'
inline constexpr std::uint32_t kSaving = 0x6B636F6E;    // 'kcon'
} // namespace SRState

// The option key among the event manager's modifier bits.
inline constexpr unsigned kSROptionKeyBit = 0x0800;
