#pragma once
// The library runtime: one-time start-up, idle procedures run on the main thread by a 0.1 s
// event-loop timer, exit procedures run once at process exit (newest first), a delay that keeps
// idling, the signal handlers, the per-thread interrupt-level marker and the library's
// pseudo-random numbers. Start-up, the registries, idling and delays belong to the main thread.
// The queries the rest of the library makes while it runs are in RuntimeState.h.

#include "Carbon/MacTypes.h"
#include "core/RuntimeState.h"
#include "core/Status.h"

#include <cstdint>

// 0 once started (later calls return 0 at once); -7000 without a system version, -7003 for a
// system older than 7.0, -7004 without the lock or per-task storage, or the status of the
// text-encoding start-up (the library is then stopped again).
OSStatus Library_Startup();
// Runs the exit procedures and marks the library as not started.
void Library_Stop();

// One idle pass: every registered idle procedure that is not already running, in order.
void Library_Idle();
// Sleeps 1 ms, then idles.
void Library_IdleBrief();
// Waits, idling at least every 50 ms; 0 returns at once. Returns 0.
OSStatus Library_Delay(std::uint32_t milliseconds);

// At most 50; a procedure already registered or a full table is ignored.
void Library_AddIdleProc(LibraryProc proc);
// Whether an idle procedure has nothing to do until new work is opened. Main thread.
using LibraryQuietProc = bool (*)();
// Gives a registered idle procedure its test of having nothing to do (nullptr: none, as at
// registration). When a pass of the idle timer finds every registered procedure quiet, the timer
// is held, so that a program at rest is not woken every 0.1 s; Library_WakeIdle lets it go on.
void Library_SetIdleQuietTest(LibraryProc proc, LibraryQuietProc quiet);
// Idle work may have come (an endpoint was made): a held idle timer fires again from 0.1 s on.
// Main thread, or any thread while no idle work exists.
void Library_WakeIdle();
// Runs the exit procedures, newest first, once; registered with atexit.
void Library_RunExitProcs();
// Registers the exit handler, the signal handlers and the idle timer: 0, -7004 when atexit
// fails, the errno of a failed signal installation, -7000 when the timer cannot be installed.
OSStatus Library_InstallExitHandling();
void Library_RemoveIdleTimer();

// The program's own way out for the interrupt and terminate signals. With a handler set, these
// signals no longer end the process from the library: the signal watcher calls the handler with
// the signal's number, and the handler hands the work to the program's main thread and returns
// (called on the signal watcher thread; it must not wait for the main thread). nullptr gives the
// ending back to the library. Hang-up and quit are ignored either way, so a program started from
// a terminal goes on when the terminal closes.
using LibrarySignalProc = void (*)(int signal);
void Library_SetQuitHandler(LibrarySignalProc handler);

// Hook points around access to timer lists and resources; they do nothing.
void Library_HoldHook();
void Library_ReleaseHook();

// Stores a new seed word and returns the previous one.
std::uint32_t Library_SetSeed(std::uint32_t seed);
// A pseudo-random value from low to high - 1 (low when high equals low).
std::int32_t Library_Random(std::int32_t low, std::int32_t high);
