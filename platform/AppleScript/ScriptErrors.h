#pragma once
// Error numbers of the script system beyond those of the descriptors, and the error a script
// run or a script call hands back: a number, a message and, for a syntax error, its line.

#include "AppleScript/AppleEventDescriptor.h"
#include "Foundation/ValueFwd.h"

#include <string>

constexpr OSStatus errAENoSuchObject = -1728;
constexpr OSStatus errOSASyntaxError = -2740;
constexpr OSStatus errOSASyntaxTypeError = -2741;
constexpr OSStatus errOSAUndefinedVariable = -2753;
constexpr OSStatus errAEWrongDataType = -1703;
// A command that cannot do what it says in the target's present state.
constexpr OSStatus errAEEventFailed = -10000;
// The application runs but turns the connection away: every place for a script is taken.
constexpr OSStatus errScriptServerBusy = -1741;

struct ScriptError {
    OSStatus number = 0;
    std::string message;
    int line = 0; // of a syntax error; 0 when not known

    bool isSyntaxError() const { return line > 0; }
    // The error dictionary a failing script object hands back.
    Foundation::Dictionary errorInfo() const;
};
