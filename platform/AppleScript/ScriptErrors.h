#pragma once
// Error numbers of the script system beyond those of the descriptors, the error a script run
// or a script call hands back (a number, a message and, for a syntax error, its line), and the
// error dictionary a caller passes to a script call when it only reads the number or message.

#include "AppleScript/AppleEventDescriptor.h"
#include "Foundation/ValueFwd.h"

#include <cstdint>
#include <memory>
#include <optional>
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
};

// The number and the message of an error dictionary a script call filled, each only when it
// holds one of that type.
std::optional<std::int64_t> ScriptErrorNumber(const Foundation::Dictionary& errorInfo);
std::optional<std::string> ScriptErrorMessage(const Foundation::Dictionary& errorInfo);

// An error dictionary for a script call to fill through its errorInfo argument. It holds the
// dictionary out of line, so that a caller that only reads the number or the message needs only
// the names of the value types.
class ScriptErrorInfo {
public:
    ScriptErrorInfo();
    ~ScriptErrorInfo();
    ScriptErrorInfo(const ScriptErrorInfo&) = delete;
    ScriptErrorInfo& operator=(const ScriptErrorInfo&) = delete;

    // What the call's errorInfo argument takes; lives as long as this object.
    Foundation::Dictionary* get() const { return info_.get(); }
    bool empty() const;
    std::optional<std::int64_t> number() const { return ScriptErrorNumber(*info_); }
    std::optional<std::string> message() const { return ScriptErrorMessage(*info_); }
    // The number as a status: 0 when it holds none.
    OSStatus status() const { return OSStatus(number().value_or(0)); }
    // The status a failed call answers with: never 0, which reads as success.
    OSStatus failureStatus() const {
        const OSStatus s = status();
        return s != 0 ? s : errOSAScriptError;
    }

private:
    std::unique_ptr<Foundation::Dictionary> info_;
};
