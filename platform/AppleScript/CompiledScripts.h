#pragma once
// Compiled scripts whose handlers are native code, registered by script name ("icalscripts",
// "itunesscripts"), and the script object that runs them: an Apple event 'ascr'/'psbr' names
// the handler under 'snam' and carries the argument list under '----'. The script host between
// the two can be switched, for tests, to fail every call, to stall (every call times out) or
// to be not ready (no script object can be made). Main thread.

#include "AppleScript/AppleEventDescriptor.h"
#include "Foundation/ValueFwd.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// A handler takes the argument list and answers its result, or none with *errorInfo filled.
using AppleScriptHandler = std::function<std::optional<NSAppleEventDescriptor>(
    const NSAppleEventDescriptor& arguments, Foundation::Dictionary* errorInfo)>;

namespace AppleScriptRegistry {

// Adds or replaces a handler (its name as callers send it, lower case) of a script.
void registerHandler(const std::string& script, const std::string& handler,
                     AppleScriptHandler body);
// Drops a script with all its handlers.
void unregisterScript(const std::string& script);
bool hasScript(const std::string& script);

} // namespace AppleScriptRegistry

namespace AppleScriptHost {

enum class Mode {
    Ready,    // handlers run
    Failing,  // every call fails with a script error
    Stalled,  // every call times out, as a script whose application never answers
    NotReady, // script objects cannot be made
};
void setMode(Mode mode);
Mode mode();

} // namespace AppleScriptHost

class NSAppleScript {
public:
    // The compiled script of that name; none with *errorInfo filled when the host is not
    // ready; none without an error when no such script exists (a missing resource).
    static std::unique_ptr<NSAppleScript> compiledScriptNamed(const std::string& name,
                                                              Foundation::Dictionary* errorInfo);

    const std::string& name() const { return name_; }

    // A script from its source text, which tells applications by name (ScriptParser.h).
    // Compiling asks each told application for its vocabulary, so it needs them running.
    static std::unique_ptr<NSAppleScript> scriptWithSource(std::string source);
    const std::string& source() const { return source_; }
    bool isCompiled() const { return compiled_; }
    // Whether the source compiles; *errorInfo filled when not. Not on the main thread of
    // the application the script tells.
    bool compileAndReturnError(Foundation::Dictionary* errorInfo);
    // Compiles when needed and runs the source: its result ("no value" as a null
    // descriptor), or none with *errorInfo filled (number, message). Blocks until the
    // applications told have answered or timed out.
    std::optional<NSAppleEventDescriptor> executeAndReturnError(Foundation::Dictionary* errorInfo);

    // Runs a subroutine event ('ascr'/'psbr' addressed to this process): its result, or none
    // with *errorInfo filled (unknown handler, wrong event, failing or stalled host).
    std::optional<NSAppleEventDescriptor> executeAppleEvent(const NSAppleEventDescriptor& event,
                                                            Foundation::Dictionary* errorInfo);

    // Calls one handler by name with a list of positional arguments (may be empty).
    std::optional<NSAppleEventDescriptor> callHandler(const std::string& handler,
                                                      const NSAppleEventDescriptor& arguments,
                                                      Foundation::Dictionary* errorInfo);

private:
    explicit NSAppleScript(std::string name) : name_(std::move(name)) {}
    std::string name_;
    std::string source_;
    bool compiled_ = false;
};
