#pragma once
// The error dictionary an action fills when its run fails, and its one-line text. The keys
// are those of a script error, so an action that runs scripts can hand a script's error
// dictionary on as it stands. Any thread.

#include "AppleScript/AppleEventDescriptor.h"
#include "Foundation/ValueFwd.h"

#include <string>
#include <string_view>

namespace Automator {

inline constexpr const char* kAMErrorMessageKey = NSAppleScriptErrorMessage; // string
inline constexpr const char* kAMErrorNumberKey = NSAppleScriptErrorNumber;   // integer

// {kAMErrorMessageKey: message, kAMErrorNumberKey: number}.
Foundation::Dictionary AMMakeError(std::string_view message, long number = -1);

// The text a host shows: "message (number)", the message alone without a number, or the
// dictionary's description when it holds no message.
std::string AMErrorText(const Foundation::Dictionary& error);

} // namespace Automator
