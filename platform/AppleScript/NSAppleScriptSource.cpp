// Script objects made from source text: compiled against the vocabularies of the applications
// they tell and run by the interpreter over fresh connections, so an object kept for a long
// time (the recording action's stop script) never holds a stale connection.

#include "AppleScript/CompiledScripts.h"
#include "AppleScript/ScriptClient.h"
#include "AppleScript/ScriptInterpreter.h"
#include "AppleScript/ScriptParser.h"

std::unique_ptr<NSAppleScript> NSAppleScript::scriptWithSource(std::string source) {
    std::unique_ptr<NSAppleScript> script(new NSAppleScript(std::string()));
    script->source_ = std::move(source);
    return script;
}

bool NSAppleScript::compileAndReturnError(Foundation::Dictionary* errorInfo) {
    ScriptClientEnvironment environment;
    ScriptError error;
    if (!ScriptCompile(source_, environment, &error)) {
        AppleScriptFail(errorInfo, error.number, error.message);
        return false;
    }
    compiled_ = true;
    return true;
}

std::optional<NSAppleEventDescriptor>
NSAppleScript::executeAndReturnError(Foundation::Dictionary* errorInfo) {
    ScriptClientEnvironment environment;
    ScriptOutcome outcome = ScriptRunSource(source_, environment);
    if (!outcome.ok()) {
        return AppleScriptFail(errorInfo, outcome.error->number, outcome.error->message);
    }
    compiled_ = true;
    return outcome.result;
}
