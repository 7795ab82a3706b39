#pragma once
// Names of the notifications among the application's windows.

inline constexpr const char* kSRShowErrorLog = "SR_Show_ErrorLog";
inline constexpr const char* kSRHistoryShow = "SR_History_Show";
inline constexpr const char* kSRShowPreferences = "SR_Show_Preferences";
