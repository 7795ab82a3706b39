#pragma once
// Names of the notifications only the controller window, the menus and the toolbar post and
// follow. The names they share with the recording controller, the sessions window and the other
// windows are defined where those are, and included from there.
// Kept in a namespace of their own so that they sit beside the other parts' constants.

#include "Application/SRNotificationNames.h"
#include "Recording/SRRecControllerNotifications.h"
#include "Recording/SRRecState.h"
#include "Sessions/Window/SRSessionsNotifications.h"
#include "Application/Views/SRViewNotifications.h"

namespace SRNote {
inline constexpr const char* kShowHideController = "SRShowHideController";
inline constexpr const char* kShowHideControllerChanged = "SRShowHideControllerChanged";
inline constexpr const char* kShowHideControllerTitle = "SRShowHideControllerTitle";
} // namespace SRNote

// The option key among the event manager's modifier bits.
inline constexpr unsigned kSROptionKeyBit = 0x0800;
