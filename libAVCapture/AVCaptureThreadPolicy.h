#pragma once
// Scheduling policies of the capture library's threads, each applied to the calling thread.
// Where the system refuses a real-time policy (no privilege) the thread stays under the normal
// policy without a message; other failures are reported through Debug.

#include "Carbon/MacTypes.h"

// Round-robin real-time policy at priority 63 (the audio consumer).
OSStatus SetRoundRobinThreadPolicy();
// Back to the normal policy.
OSStatus SetStandardThreadPolicy();
// The policy for periodic work with a deadline (the video frames): the deadline policy with a
// period of 50 ms of which 25 ms of computation; where the system refuses it (no privilege, no
// bandwidth left) the normal policy.
OSStatus SetTimeConstraintThreadPolicy();
