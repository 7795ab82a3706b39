#pragma once
// A recorder-like application for script tests: sources, a current source and format, a
// saved path, start and stop commands. It keeps what scripts did to it.

#include "AppleScript/ScriptEnvironment.h"

#include <map>
#include <string>
#include <vector>

namespace fake {

constexpr FourCharCode kSources = FourCharCodeOf("srcs");
constexpr FourCharCode kCurrentSource = FourCharCodeOf("csrc");
constexpr FourCharCode kCurrentFormat = FourCharCodeOf("cfmt");
constexpr FourCharCode kSavedPath = FourCharCodeOf("spth");
constexpr FourCharCode kState = FourCharCodeOf("stat");
constexpr FourCharCode kName = FourCharCodeOf("dnam");
constexpr FourCharCode kUniqueID = FourCharCodeOf("duid");
constexpr AEEventClass kSuite = FourCharCodeOf("SRec");
constexpr AEEventID kStart = FourCharCodeOf("rcrd");
constexpr AEEventID kStop = FourCharCodeOf("stop");
constexpr AEEventID kShowController = FourCharCodeOf("shwc");

inline NSAppleEventDescriptor source(const std::string& name, const std::string& uid) {
    NSAppleEventDescriptor r = NSAppleEventDescriptor::recordDescriptor();
    r.setDescriptor(NSAppleEventDescriptor::descriptorWithString(name), kName);
    r.setDescriptor(NSAppleEventDescriptor::descriptorWithString(uid), kUniqueID);
    return r;
}

class RecorderTarget : public ScriptTarget {
public:
    RecorderTarget() {
        vocabulary_.properties = {{"available sources", kSources},
                                  {"current source", kCurrentSource},
                                  {"current format", kCurrentFormat},
                                  {"saved path", kSavedPath},
                                  {"state", kState},
                                  {"name", kName},
                                  {"unique id", kUniqueID}};
        vocabulary_.commands = {{"start recording", kSuite, kStart},
                                {"stop recording", kSuite, kStop},
                                {"show controller", kSuite, kShowController}};
        vocabulary_.enumerators = {
            {"AIFF", FourCharCodeOf("aiff")}, {"MP3", FourCharCodeOf("mp3 ")},
            {"MOV", FourCharCodeOf("mov ")},  {"AAC", FourCharCodeOf("aac ")},
            {"AACB", FourCharCodeOf("aacb")}, {"MPEG4", FourCharCodeOf("mpg4")},
            {"idle", FourCharCodeOf("kidl")}};
    }

    const ScriptVocabulary& scriptVocabulary() const override { return vocabulary_; }

    ScriptReply getProperty(FourCharCode property) override {
        switch (property) {
        case kSources: {
            NSAppleEventDescriptor list = NSAppleEventDescriptor::listDescriptor();
            list.insertDescriptor(source("Mac Audio Output", "Mac Audio Output"), 0);
            for (const auto& [name, uid] : devices) {
                list.insertDescriptor(source(name, uid), 0);
            }
            return ScriptReply::value(list);
        }
        case kCurrentSource:
            return ScriptReply::value(currentSource);
        case kCurrentFormat: {
            bool mpeg4 = format == FourCharCodeOf("aac ") || format == FourCharCodeOf("aacb");
            return ScriptReply::value(NSAppleEventDescriptor::descriptorWithEnumCode(
                mpeg4 ? FourCharCodeOf("mpg4") : format));
        }
        case kSavedPath:
            return savedPath.empty() ? ScriptReply::noValue()
                                     : ScriptReply::value(
                                           NSAppleEventDescriptor::descriptorWithString(savedPath));
        case kState:
            return ScriptReply::value(
                NSAppleEventDescriptor::descriptorWithEnumCode(FourCharCodeOf("kidl")));
        default:
            return ScriptReply::failure(errAENoSuchObject);
        }
    }

    ScriptReply setProperty(FourCharCode property, const NSAppleEventDescriptor& value) override {
        if (property == kCurrentSource && value.descriptorType() == typeAERecord) {
            currentSource = value;
        } else if (property == kCurrentFormat && value.descriptorType() == typeEnumerated) {
            format = value.enumCodeValue();
        } else {
            return ScriptReply::failure(errAENoSuchObject);
        }
        return ScriptReply::noValue();
    }

    ScriptReply handleCommand(AEEventClass eventClass, AEEventID eventID,
                              const std::optional<NSAppleEventDescriptor>& direct) override {
        if (eventClass == kSuite && eventID == kStart) {
            started.push_back(direct ? direct->stringValue().value_or("(not text)") : "(none)");
        } else if (eventClass == kSuite && eventID == kStop) {
            ++stops;
        } else {
            return ScriptReply::failure(errAEEventNotHandled);
        }
        return ScriptReply::noValue();
    }

    std::vector<std::pair<std::string, std::string>> devices;
    NSAppleEventDescriptor currentSource = source("Mac Audio Output", "Mac Audio Output");
    FourCharCode format = FourCharCodeOf("aiff");
    std::string savedPath;
    std::vector<std::string> started; // direct parameters of start recording
    int stops = 0;

private:
    ScriptVocabulary vocabulary_;
};

// Applications of this process by name; any other name is not running.
class Environment : public ScriptEnvironment {
public:
    ScriptTarget* targetForApplication(const std::string& name, ScriptError* error) override {
        auto it = targets.find(name);
        if (it != targets.end()) {
            return it->second;
        }
        if (error) {
            *error = {procNotFound, "Application isn't running.", 0};
        }
        return nullptr;
    }
    std::map<std::string, ScriptTarget*> targets;
};

// A string literal as the recording action writes one: backslashes and quotes escaped.
inline std::string literal(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// The recording action's start script.
inline std::string startScript(const std::string& uid, const std::string& format,
                               const std::string& location) {
    return "tell application \"Sonarel Pro\"\n"
           "\tset theSources to available sources\n"
           "\tset theSource to item 1 of theSources\n"
           "\trepeat with aSource in theSources\n"
           "\t\tif unique id of aSource is " +
           literal(uid) +
           " then\n"
           "\t\t\tset theSource to aSource\n"
           "\t\tend if\n"
           "\tend repeat\n"
           "\tset current source to theSource\n"
           "\tset current format to " +
           format +
           "\n"
           "\tstart recording " +
           literal(location) +
           "\n"
           "end tell\n";
}

} // namespace fake
