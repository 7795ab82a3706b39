#pragma once
// A stand-in for the running application as scripts see it: its vocabulary, its sources,
// state, format and saved path, and a log of every property it was asked for or given and
// every command it got, in order. What happens on `stop recording` is up to the test.

#include "AppleScript/ScriptErrors.h"
#include "AppleScript/ScriptTarget.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fake {

constexpr FourCharCode kSources = FourCharCodeOf("asrc");
constexpr FourCharCode kCurrentSource = FourCharCodeOf("csrc");
constexpr FourCharCode kCurrentFormat = FourCharCodeOf("cfmt");
constexpr FourCharCode kSavedPath = FourCharCodeOf("svpt");
constexpr FourCharCode kState = FourCharCodeOf("stat");
constexpr FourCharCode kName = FourCharCodeOf("dnam");
constexpr FourCharCode kUniqueID = FourCharCodeOf("duid");
constexpr AEEventClass kSuite = FourCharCodeOf("SRpr");
constexpr AEEventID kStart = FourCharCodeOf("strt");
constexpr AEEventID kStop = FourCharCodeOf("stop");

inline std::string codeText(FourCharCode code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        text[std::size_t(i)] = char((code >> (24 - 8 * i)) & 0xff);
    }
    return text;
}

class SonarelPro : public ScriptTarget {
public:
    SonarelPro() {
        vocabulary_.properties = {{"available sources", kSources},
                                  {"current source", kCurrentSource},
                                  {"current format", kCurrentFormat},
                                  {"saved path", kSavedPath},
                                  {"state", kState},
                                  {"name", kName},
                                  {"unique id", kUniqueID}};
        vocabulary_.commands = {{"start recording", kSuite, kStart},
                                {"stop recording", kSuite, kStop}};
        vocabulary_.enumerators = {
            {"AIFF", FourCharCodeOf("aiff")},     {"MP3", FourCharCodeOf("mp3 ")},
            {"MOV", FourCharCodeOf("mov ")},      {"AAC", FourCharCodeOf("aac ")},
            {"AACB", FourCharCodeOf("aacb")},     {"idle", FourCharCodeOf("kidl")},
            {"recording", FourCharCodeOf("krec")}};
    }

    const ScriptVocabulary& scriptVocabulary() const override { return vocabulary_; }

    ScriptReply getProperty(FourCharCode property) override {
        switch (property) {
        case kSources: {
            log.push_back("get available sources");
            NSAppleEventDescriptor list = NSAppleEventDescriptor::listDescriptor();
            list.insertDescriptor(source("Mac Audio Output", "Mac Audio Output"), 0);
            for (const auto& [name, uid] : devices) {
                list.insertDescriptor(source(name, uid), 0);
            }
            return ScriptReply::value(list);
        }
        case kState:
            log.push_back("get state");
            return ScriptReply::value(NSAppleEventDescriptor::descriptorWithEnumCode(state));
        case kSavedPath:
            log.push_back("get saved path");
            if (onSavedPath) {
                onSavedPath();
            }
            return savedPath.empty() ? ScriptReply::noValue()
                                     : ScriptReply::value(
                                           NSAppleEventDescriptor::descriptorWithString(savedPath));
        default:
            return ScriptReply::failure(errAENoSuchObject);
        }
    }

    ScriptReply setProperty(FourCharCode property, const NSAppleEventDescriptor& value) override {
        if (property == kCurrentSource) {
            auto uid = value.descriptorForKeyword(kUniqueID);
            log.push_back("set current source " +
                          (uid ? uid->stringValue().value_or("?") : std::string("?")));
        } else if (property == kCurrentFormat) {
            log.push_back("set current format " + codeText(value.enumCodeValue()));
        } else {
            return ScriptReply::failure(errAENoSuchObject);
        }
        return ScriptReply::noValue();
    }

    ScriptReply handleCommand(AEEventClass eventClass, AEEventID eventID,
                              const std::optional<NSAppleEventDescriptor>& direct) override {
        if (eventClass != kSuite || (eventID != kStart && eventID != kStop)) {
            return ScriptReply::failure(errAEEventNotHandled);
        }
        if (eventID == kStart) {
            log.push_back("start recording " +
                          (direct ? direct->stringValue().value_or("(not text)") : "(none)"));
            return failStart ? ScriptReply::failure(-10000, "The recording could not start.")
                             : ScriptReply::noValue();
        }
        log.push_back("stop recording");
        if (failStop) {
            return ScriptReply::failure(-10000, "The recording could not stop.");
        }
        if (onStop) {
            onStop();
        }
        return ScriptReply::noValue();
    }

    static NSAppleEventDescriptor source(const std::string& name, const std::string& uid) {
        NSAppleEventDescriptor r = NSAppleEventDescriptor::recordDescriptor();
        r.setDescriptor(NSAppleEventDescriptor::descriptorWithString(name), kName);
        r.setDescriptor(NSAppleEventDescriptor::descriptorWithString(uid), kUniqueID);
        return r;
    }

    std::vector<std::pair<std::string, std::string>> devices; // name, UID
    FourCharCode state = FourCharCodeOf("kidl");
    std::string savedPath;
    bool failStart = false;
    bool failStop = false;
    std::function<void()> onStop;      // on the main thread, after a stop was logged
    std::function<void()> onSavedPath; // before the saved path is answered
    std::vector<std::string> log;

private:
    ScriptVocabulary vocabulary_;
};

// A fresh temporary folder holding a private runtime folder, made the user's script folder
// (XDG_RUNTIME_DIR) so the application's socket lives there. Short, as a socket path has
// little room. Empty when it cannot be made.
inline std::filesystem::path makeScriptFolder() {
    char pattern[] = "/tmp/ra-XXXXXX";
    if (!::mkdtemp(pattern)) {
        return {};
    }
    std::filesystem::path folder = pattern;
    std::filesystem::create_directories(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    return folder;
}

} // namespace fake
