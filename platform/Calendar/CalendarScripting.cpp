#include "Calendar/CalendarScripting.h"

#include "AppleScript/CompiledScripts.h"
#include "AppleScript/ScriptClient.h"
#include "AppleScript/ScriptErrors.h"
#include "Carbon/LaunchServices.h"
#include "Foundation/ValueFwd.h"

#include <algorithm>

namespace Calendars {

using Descriptor = NSAppleEventDescriptor;
using Foundation::Dictionary;

namespace {

// A handler's command: 'hc' followed by its two-digit place in the handler list.
AEEventID commandID(std::size_t index) {
    return (FourCharCode('h') << 24) | (FourCharCode('c') << 16) |
           (FourCharCode('0' + index / 10 % 10) << 8) | FourCharCode('0' + index % 10);
}

ScriptReply replyOf(const std::optional<Descriptor>& result, const ScriptErrorInfo& errorInfo) {
    if (result) {
        return ScriptReply::value(*result);
    }
    return ScriptReply::failure(errorInfo.failureStatus(), errorInfo.message().value_or(""));
}

std::optional<Descriptor> resultOf(const ScriptReply& reply, Dictionary* errorInfo) {
    if (!reply.ok()) {
        return AppleScriptFail(errorInfo, reply.error,
                               reply.message.empty() ? "iCal got an error." : reply.message);
    }
    return reply.result.value_or(Descriptor::nullDescriptor());
}

std::optional<Descriptor> tellCalendar(AEEventID command, const Descriptor& arguments,
                                       Dictionary* errorInfo) {
    // A fresh connection each time: the calendar may have quit and started again since.
    ScriptClientEnvironment environment;
    ScriptError error;
    ScriptTarget* calendar = environment.targetForApplication(kApplicationName, &error);
    if (!calendar) {
        return AppleScriptFail(errorInfo, error.number ? error.number : procNotFound,
                               error.message.empty() ? "iCal isn't running." : error.message);
    }
    return resultOf(calendar->handleCommand(kCalendarSuite, command, arguments), errorInfo);
}

std::optional<Descriptor> checkReady(AEEventID command, const Descriptor& arguments,
                                     Dictionary* errorInfo) {
    ScriptError error;
    std::unique_ptr<ScriptConnection> calendar =
        ScriptConnection::open(kApplicationName, kDefaultScriptTimeout, &error);
    if (!calendar) {
        LaunchServices::launchApplication(kApplicationName);
        return Descriptor::descriptorWithBoolean(false);
    }
    return resultOf(calendar->handleCommand(kCalendarSuite, command, arguments), errorInfo);
}

} // namespace

const ScriptVocabulary& calendarVocabulary() {
    static const ScriptVocabulary vocabulary = [] {
        ScriptVocabulary v;
        std::vector<std::string> names = CalendarApp::handlerNames();
        for (std::size_t i = 0; i < names.size(); ++i) {
            v.commands.push_back({names[i], kCalendarSuite, commandID(i)});
        }
        return v;
    }();
    return vocabulary;
}

ScriptReply CalendarScriptTarget::getProperty(FourCharCode) {
    return ScriptReply::failure(errAENoSuchObject);
}

ScriptReply CalendarScriptTarget::setProperty(FourCharCode, const Descriptor&) {
    return ScriptReply::failure(errAENoSuchObject);
}

ScriptReply CalendarScriptTarget::handleCommand(AEEventClass eventClass, AEEventID eventID,
                                                const std::optional<Descriptor>& direct) {
    const ScriptVocabulary::Command* command =
        calendarVocabulary().commandWithCodes(eventClass, eventID);
    if (!command) {
        return ScriptReply::failure(errAEEventNotHandled);
    }
    Descriptor arguments = Descriptor::listDescriptor();
    if (direct && direct->descriptorType() == typeAEList) {
        arguments = *direct;
    } else if (direct && direct->descriptorType() != typeNull) {
        arguments.insertDescriptor(*direct, 0);
    }
    ScriptErrorInfo errorInfo;
    std::optional<Descriptor> result = app_.perform(command->term, arguments, errorInfo.get());
    return replyOf(result, errorInfo);
}

void installCalendarScript() {
    for (const ScriptVocabulary::Command& command : calendarVocabulary().commands) {
        AEEventID id = command.eventID;
        if (command.term == "launchical") {
            AppleScriptRegistry::registerHandler(
                kScriptName, command.term, [](const Descriptor&, Dictionary*) {
                    if (!LaunchServices::isApplicationProgramRunning(kApplicationName)) {
                        LaunchServices::launchApplication(kApplicationName);
                    }
                    return std::optional<Descriptor>(Descriptor::nullDescriptor());
                });
        } else if (command.term == "checkready") {
            AppleScriptRegistry::registerHandler(
                kScriptName, command.term, [id](const Descriptor& args, Dictionary* errorInfo) {
                    return checkReady(id, args, errorInfo);
                });
        } else {
            AppleScriptRegistry::registerHandler(
                kScriptName, command.term, [id](const Descriptor& args, Dictionary* errorInfo) {
                    return tellCalendar(id, args, errorInfo);
                });
        }
    }
}

} // namespace Calendars
