#pragma once
// Control of the hardware layer itself: which backend serves it, and a way to wait for the
// notification thread. Not part of the device API.
//
// The backend is chosen on first use by the environment variable SONAREL_AUDIO_BACKEND
// ("pulse" or "fake"). Without it the sound server is used when one answers, else the fake
// backend with one silent input ("Silent Input", UID "sonarel.fake.input") and one null
// output ("Null Output", UID "sonarel.fake.output"), so that the application always starts.

#include <string>

namespace CoreAudio {

// The name of the backend in use ("pulse" or "fake"); chooses one when none is yet.
std::string HALBackendName();

// Replaces the backend by the one named ("pulse", "fake"; "fake" gives the fallback hardware).
// Devices, listeners and I/O procedures of the old backend are dropped without notifications.
// False when the new one cannot start; the next call of the layer then chooses again.
// Main thread, with no I/O procedure running.
bool HALUseBackend(const std::string& name);

// Blocks until every notification queued before the call has been delivered. Must not be
// called on the notification thread.
void HALFlushNotifications();

// Whether the calling thread is the notification thread.
bool HALIsNotificationThread();

} // namespace CoreAudio
