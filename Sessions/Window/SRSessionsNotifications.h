#pragma once
// The notifications the sessions controller observes that no lower library names: the
// requests of the menus and the controller window (the application's own come from
// AppKit/ApplicationNotifications.h).

#include "AppKit/ApplicationNotifications.h"

inline constexpr const char* kSR_Recording_Started = "SR_Recording_Started";
inline constexpr const char* kSR_Show_Sessions = "SR_Show_Sessions";
inline constexpr const char* kSR_Request_Timed_Recording = "SR_Request_Timed_Recording";
