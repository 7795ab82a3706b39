#pragma once
// What the display calls share: the lock that each of them holds while it talks to the backend,
// and the state that belongs to one backend (refresh callbacks, cursor hiding).

#include "Display/DisplayBackend.h"

#include <mutex>

namespace ScreenServer {

std::mutex& DisplayLock();
// Forgets the refresh callbacks and the cursor state of the backend being dropped. Called with
// the display lock held.
void ResetDisplayRegistrations();
// The active display of that identifier. Called with the display lock held.
bool FindMonitor(DisplayID id, Monitor* out);
// Forgets the cursor's hiding and cached image. Called with the display lock held.
void ResetCursorState();

} // namespace ScreenServer
