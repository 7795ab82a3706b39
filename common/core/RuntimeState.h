#pragma once
// What the rest of the portable library asks of the runtime while it runs: whether it has
// started and on which system, the interrupt-level marker, and registering an exit procedure.
// A leaf: it includes nothing of the project, so the locks, the clocks and the text encodings
// can ask without depending on the runtime that starts them. The runtime itself is Runtime.h.

#include <cstdint>

using LibraryProc = void (*)();

bool Library_IsStarted();
// True on 10.0 or later; cached once started.
bool Library_IsMacOSX();
// Milliseconds clock at start-up minus 1000.
std::uint64_t Library_StartMilliseconds();

// Installs exit handling first; when that fails the procedure is not registered. At most 50; a
// procedure already registered or a full table is ignored.
void Library_AddExitProc(LibraryProc proc);

// Interrupt level: code running in a notifier, timer or signal context marks itself (nesting
// counted per thread) and, with takeLock, holds the process-wide lock meanwhile. Any thread.
void Interrupt_Enter(bool takeLock);
void Interrupt_Leave(bool releaseLock);
bool Interrupt_IsActive();
bool Library_IsAtInterrupt();
