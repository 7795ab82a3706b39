#pragma once
// What an application offers to scripts: its vocabulary (terms of properties, commands and
// enumerators with their four-character codes) and the handlers that read and write its
// properties and run its commands. The application object implements ScriptTarget; a script
// server hands each request to it on the main thread. Properties also name the fields of the
// records the application hands out ('dnam' for `name`, 'duid' for `unique id`).

#include "AppleScript/AppleEventDescriptor.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ScriptVocabulary {
    struct Property {
        std::string term; // lower case words separated by one blank: "available sources"
        FourCharCode code = 0;
    };
    struct Command {
        std::string term; // "start recording"
        AEEventClass eventClass = 0;
        AEEventID eventID = 0;
    };
    struct Enumerator {
        std::string term; // as scripts write it, matched without regard to case: "AIFF"
        FourCharCode code = 0;
    };

    std::vector<Property> properties;
    std::vector<Command> commands;
    std::vector<Enumerator> enumerators;

    // Look-ups by term (case-insensitive) and by code; nullptr when there is none.
    const Property* propertyNamed(std::string_view term) const;
    const Command* commandNamed(std::string_view term) const;
    const Enumerator* enumeratorNamed(std::string_view term) const;
    const Property* propertyWithCode(FourCharCode code) const;
    const Enumerator* enumeratorWithCode(FourCharCode code) const;
    const Command* commandWithCodes(AEEventClass eventClass, AEEventID eventID) const;
    // Whether any term starts with these words (lets a reader take the longest term).
    bool hasTermStartingWith(std::string_view words) const;
};

// The answer to one request: a result (none for "no value"), or an error number with an
// optional message (the script system words a message itself when it is empty).
struct ScriptReply {
    OSStatus error = 0;
    std::string message;
    std::optional<NSAppleEventDescriptor> result;

    static ScriptReply value(NSAppleEventDescriptor result) { return {0, {}, std::move(result)}; }
    static ScriptReply noValue() { return {}; }
    static ScriptReply failure(OSStatus error, std::string message = {}) {
        return {error, std::move(message), std::nullopt};
    }
    bool ok() const { return error == 0; }
};

// Main thread: a server calls these between the application's events.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;

    virtual const ScriptVocabulary& scriptVocabulary() const = 0;
    // A property of the application; errAENoSuchObject for a property it does not have.
    virtual ScriptReply getProperty(FourCharCode property) = 0;
    virtual ScriptReply setProperty(FourCharCode property, const NSAppleEventDescriptor& value) = 0;
    // A command with its direct parameter (none when the script gave none);
    // errAEEventNotHandled for a command it does not handle. Commands usually answer noValue().
    virtual ScriptReply handleCommand(AEEventClass eventClass, AEEventID eventID,
                                      const std::optional<NSAppleEventDescriptor>& direct) = 0;
};
