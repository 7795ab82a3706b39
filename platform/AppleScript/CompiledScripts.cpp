#include "AppleScript/CompiledScripts.h"

#include "Foundation/Value.h"

#include <atomic>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex gMutex;
std::map<std::string, std::map<std::string, AppleScriptHandler>> gScripts;
std::atomic<AppleScriptHost::Mode> gMode{AppleScriptHost::Mode::Ready};

std::optional<AppleScriptHandler> findHandler(const std::string& script,
                                              const std::string& handler) {
    std::lock_guard lock(gMutex);
    auto s = gScripts.find(script);
    if (s == gScripts.end()) {
        return std::nullopt;
    }
    auto h = s->second.find(handler);
    return h == s->second.end() ? std::nullopt : std::optional<AppleScriptHandler>(h->second);
}

} // namespace

namespace AppleScriptRegistry {

void registerHandler(const std::string& script, const std::string& handler,
                     AppleScriptHandler body) {
    std::lock_guard lock(gMutex);
    gScripts[script][handler] = std::move(body);
}

void unregisterScript(const std::string& script) {
    std::lock_guard lock(gMutex);
    gScripts.erase(script);
}

bool hasScript(const std::string& script) {
    std::lock_guard lock(gMutex);
    return gScripts.count(script) != 0;
}

} // namespace AppleScriptRegistry

namespace AppleScriptHost {

void setMode(Mode mode) {
    gMode.store(mode);
}

Mode mode() {
    return gMode.load();
}

} // namespace AppleScriptHost

std::unique_ptr<NSAppleScript>
NSAppleScript::compiledScriptNamed(const std::string& name, Foundation::Dictionary* errorInfo) {
    if (AppleScriptHost::mode() == AppleScriptHost::Mode::NotReady) {
        AppleScriptFail(errorInfo, errOSASystemError, "The script component is not available.");
        return nullptr;
    }
    if (!AppleScriptRegistry::hasScript(name)) {
        return nullptr;
    }
    return std::unique_ptr<NSAppleScript>(new NSAppleScript(name));
}

std::optional<NSAppleEventDescriptor>
NSAppleScript::executeAppleEvent(const NSAppleEventDescriptor& event,
                                 Foundation::Dictionary* errorInfo) {
    if (event.descriptorType() != typeAppleEvent || event.eventClass() != kASAppleScriptSuite ||
        event.eventID() != kASSubroutineEvent) {
        return AppleScriptFail(errorInfo, errAEEventNotHandled, "The event is not handled.");
    }
    if (event.targetProcess() != getpid()) {
        return AppleScriptFail(errorInfo, procNotFound, "The application isn't running.");
    }
    std::optional<NSAppleEventDescriptor> name =
        event.paramDescriptorForKeyword(keyASSubroutineName);
    std::optional<NSAppleEventDescriptor> arguments =
        event.paramDescriptorForKeyword(keyDirectObject);
    if (!name || name->descriptorType() != typeUnicodeText || !arguments ||
        arguments->descriptorType() != typeAEList) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the parameters a list.");
    }
    switch (AppleScriptHost::mode()) {
    case AppleScriptHost::Mode::Failing:
        return AppleScriptFail(errorInfo, errOSAScriptError, "The script failed.");
    case AppleScriptHost::Mode::Stalled:
        return AppleScriptFail(errorInfo, errAETimeout, "AppleEvent timed out.");
    case AppleScriptHost::Mode::NotReady:
        return AppleScriptFail(errorInfo, errOSASystemError,
                               "The script component is not available.");
    case AppleScriptHost::Mode::Ready:
        break;
    }
    std::string handlerName = *name->stringValue();
    std::optional<AppleScriptHandler> handler = findHandler(name_, handlerName);
    if (!handler) {
        return AppleScriptFail(errorInfo, errAEEventNotHandled,
                               "«script» doesn't understand the \"" + handlerName + "\" message.");
    }
    Foundation::Dictionary scratch;
    std::optional<NSAppleEventDescriptor> result = (*handler)(*arguments, &scratch);
    if (!result) {
        if (scratch.empty()) {
            scratch = AppleScriptErrorInfo(errOSAScriptError, "The handler failed.");
        }
        if (errorInfo) {
            *errorInfo = scratch;
        }
    }
    return result;
}

std::optional<NSAppleEventDescriptor>
NSAppleScript::callHandler(const std::string& handler, const NSAppleEventDescriptor& arguments,
                           Foundation::Dictionary* errorInfo) {
    // The event goes to this very process: the script itself talks to other applications.
    NSAppleEventDescriptor event =
        NSAppleEventDescriptor::appleEvent(kASAppleScriptSuite, kASSubroutineEvent, getpid(),
                                           kAutoGenerateReturnID, kAnyTransactionID);
    event.setParamDescriptor(NSAppleEventDescriptor::descriptorWithString(handler),
                             keyASSubroutineName);
    event.setParamDescriptor(arguments, keyDirectObject);
    return executeAppleEvent(event, errorInfo);
}
