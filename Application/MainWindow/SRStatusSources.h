#pragma once
// What the status display reads of the default session and the machine, filled from the user
// defaults, the session archive, the device tests and the music-library bridge. Main thread.

#include "Foundation/UserDefaults.h"
#include "Application/Views/SRStatusController.h"

#include <optional>

class SRSession;

// The status display's summary of a session.
SRStatusSessionInfo statusInfoForSession(const SRSession& session);
// The environment of the status display over these defaults (which outlive it).
SRStatusEnvironment makeStatusEnvironment(Foundation::UserDefaults& defaults);
