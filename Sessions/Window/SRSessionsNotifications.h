#pragma once
// The notifications the sessions controller observes that no lower library names: the
// platform's application notifications and the requests of the menus and the controller
// window.

inline constexpr const char* kSRSessionsDidBecomeActive =
    "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* kSRSessionsDidResignActive =
    "NSApplicationDidResignActiveNotification";
inline constexpr const char* kSRSessionsWillTerminate = "NSApplicationWillTerminateNotification";
inline constexpr const char* kSR_Recording_Started = "SR_Recording_Started";
inline constexpr const char* kSR_Show_Sessions = "SR_Show_Sessions";
inline constexpr const char* kSR_Request_Timed_Recording = "SR_Request_Timed_Recording";
