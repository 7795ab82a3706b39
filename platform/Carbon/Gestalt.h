#pragma once
// System attribute queries by four-character selector. Any thread.

#include "Carbon/MacTypes.h"

constexpr OSType gestaltSystemVersion = FourCharCodeOf("sysv");
constexpr OSType gestaltThreadMgrAttr = FourCharCodeOf("thds");
constexpr SInt32 gestaltThreadMgrPresent = 0; // bit number

// Stores the answer for selector in *response: 0, or gestaltUndefSelectorErr (response 0).
OSErr Gestalt(OSType selector, SInt32* response);

namespace Carbon::GestaltTesting {
// Makes Gestalt answer selector with response, or fail with error when error is non-zero, until
// ResetAnswers. Lets tests reach the branches for older systems.
void SetAnswer(OSType selector, SInt32 response, OSErr error = 0);
void ResetAnswers();
} // namespace Carbon::GestaltTesting
