#pragma once
// Names of the notifications the recording controller observes and posts, and the keys of the
// record parameters a script sends with SR_Record. Header-only, for the windows and menus too.

inline constexpr const char* kSR_Record = "SR_Record";
inline constexpr const char* kSR_Stop = "SR_Stop";
inline constexpr const char* kSR_Pause = "SR_Pause";
inline constexpr const char* kSR_State_Changed = "SR_State_Changed";
inline constexpr const char* kSR_Recording_Stopped = "SR_Recording_Stopped";
inline constexpr const char* kSRShowRecordingEQ = "SRShowRecordingEQ";
inline constexpr const char* kSRRecorderStartPlayThru = "SRRecorderStartPlayThru";
inline constexpr const char* kSRRecorderStopPlayThru = "SRRecorderStopPlayThru";
inline constexpr const char* kSRRecorderPlayThruStarted = "SRRecorderPlayThruStarted";
inline constexpr const char* kSRRecorderPlayThruStopped = "SRRecorderPlayThruStopped";
inline constexpr const char* kSRDefaultAudioSettingsChangedName = "SRDefaultAudioSettingsChanged";
// Posted (object none) by the recorder on the main thread whenever the saving progress changes.
inline constexpr const char* kSRUpdateStatus = "SR_Update_Status";

inline constexpr const char* kSRRecordingStartedBy = "SRRecordingStartedBy";
inline constexpr const char* kSRRecordFilePath = "SRRecordFilePath";
inline constexpr const char* kSRStartedByAppleScript = "AppleScript";

// The equalizer window's settings, as its delegate call passes them.
inline constexpr const char* kSREQEnabled = "SREQEnabled";
inline constexpr const char* kSR_EQ_Cur_Settings = "SR_EQ_Cur_Settings";
