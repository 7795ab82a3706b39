#pragma once
// Signals by the desktop platform's names. Its numbers differ from this system's (its 10 is the
// bus error, its 17 the stop signal), so handlers are installed by name. Main thread.

namespace Carbon {

// The platform's signal names for its numbers 1 to 31: kPlatformSignalNames[n - 1] is signal n.
extern const char* const kPlatformSignalNames[31];

// This system's number for a signal name ("SEGV"), or 0 when it has no such signal.
int SignalNumberByName(const char* name);

// Installs handler for the named signal (restarting interrupted calls). Returns 0, or the errno
// of the failure. A signal that cannot be caught (KILL, STOP) or that this system lacks is
// skipped and returns 0.
int InstallSignalHandlerByName(const char* name, void (*handler)(int));

} // namespace Carbon
