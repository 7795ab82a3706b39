#include "MediaLibrary/LibraryScriptTarget.h"

#include "AppleScript/ScriptErrors.h"
#include "MediaLibrary/LibraryScriptCommands.h"

namespace MediaLibrary {

LibraryScriptTarget::LibraryScriptTarget(MusicLibraryApp& app) : app_(app) {
    for (const LibraryCommand& command : kLibraryCommands) {
        vocabulary_.commands.push_back({command.handler, kLibrarySuite, command.eventID});
    }
}

ScriptReply LibraryScriptTarget::getProperty(FourCharCode) {
    return ScriptReply::failure(errAENoSuchObject);
}

ScriptReply LibraryScriptTarget::setProperty(FourCharCode, const NSAppleEventDescriptor&) {
    return ScriptReply::failure(errAENoSuchObject);
}

ScriptReply
LibraryScriptTarget::handleCommand(AEEventClass eventClass, AEEventID eventID,
                                   const std::optional<NSAppleEventDescriptor>& direct) {
    const LibraryCommand* command =
        eventClass == kLibrarySuite ? libraryCommandWithID(eventID) : nullptr;
    if (!command) {
        return ScriptReply::failure(errAEEventNotHandled);
    }
    NSAppleEventDescriptor arguments = direct ? *direct : NSAppleEventDescriptor::listDescriptor();
    if (arguments.descriptorType() != typeAEList) {
        return ScriptReply::failure(errAECoercionFail, "Can't make the parameters a list.");
    }
    ScriptErrorInfo errorInfo;
    std::optional<NSAppleEventDescriptor> result =
        app_.handle(command->handler, arguments, errorInfo.get());
    if (result) {
        return ScriptReply::value(*result);
    }
    return ScriptReply::failure(errorInfo.failureStatus(), errorInfo.message().value_or(""));
}

} // namespace MediaLibrary
