#pragma once
// The recorder's "itunesscripts" compiled script: each handler tells the music-library
// application (its own program, LibraryScriptTarget) over the script socket and answers its
// reply. When the application is not running, the script starts its program through Launch
// Services, as telling an application starts it, and tells it once it answers; while it may
// still come, "checkready" answers not ready; once it is known not to come (its launch failed,
// or its process ended before it answered) "checkready" fails with procNotFound and a message
// that says which, until a later launch succeeds. Every other handler fails with procNotFound
// while the application does not answer. The reply is waited for on a worker thread while the
// main run loop keeps serving its timers and handed-over work in the modal-panel mode, so a
// slow library (a copy onto a player) never stops the loop. Main thread.

namespace MediaLibrary {

// How long after starting the program the script leaves it time to come up before it starts
// it again.
inline constexpr double kLibraryRelaunchInterval = 10.0;
// How long a call waits for the program it started to answer (beyond it, the bridge shows its
// waiting panel).
inline constexpr double kLibraryStartWait = 1.0;

// Installs the script's handlers (again: replaces them).
void installLibraryScript();

} // namespace MediaLibrary
