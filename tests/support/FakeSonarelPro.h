#pragma once
// A stand-in for the running application as scripts see it: its vocabulary, its sources,
// state, current source and format and saved path, and a log of every property it was asked
// for or given and every command it got, in order. What happens on `stop recording` is up to
// the test. Main thread, as the application answers scripts.

#include "AppleScript/ScriptEnvironment.h"
#include "AppleScript/ScriptErrors.h"
#include "AppleScript/ScriptTarget.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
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
constexpr AEEventID kShowController = FourCharCodeOf("shwc");

// The four characters of a code, as text.
std::string codeText(FourCharCode code);

// A source as the application lists it: a record of its name and unique id.
NSAppleEventDescriptor source(const std::string& name, const std::string& uid);

class SonarelPro : public ScriptTarget {
public:
    SonarelPro();

    const ScriptVocabulary& scriptVocabulary() const override { return vocabulary_; }
    ScriptReply getProperty(FourCharCode property) override;
    ScriptReply setProperty(FourCharCode property, const NSAppleEventDescriptor& value) override;
    // Knows `start recording` and `stop recording`; `show controller` is in the vocabulary
    // but not understood.
    ScriptReply handleCommand(AEEventClass eventClass, AEEventID eventID,
                              const std::optional<NSAppleEventDescriptor>& direct) override;

    std::vector<std::pair<std::string, std::string>> devices; // name, UID; after "Mac Audio"
    FourCharCode state = FourCharCodeOf("kidl");
    NSAppleEventDescriptor currentSource = source("Mac Audio Output", "Mac Audio Output");
    FourCharCode format = FourCharCodeOf("aiff"); // read back as MPEG4 for the AAC formats
    std::string savedPath;
    bool failStart = false;
    bool failStop = false;
    std::function<void()> onStop;      // after a stop was logged
    std::function<void()> onSavedPath; // before the saved path is answered
    std::vector<std::string> log;
    std::vector<std::string> started; // direct parameters of start recording
    int stops = 0;

private:
    ScriptVocabulary vocabulary_;
};

// Applications of this process by name; any other name is not running.
class Environment : public ScriptEnvironment {
public:
    ScriptTarget* targetForApplication(const std::string& name, ScriptError* error) override;
    std::map<std::string, ScriptTarget*> targets;
};

// A fresh temporary folder holding a private runtime folder, made the user's script folder
// (XDG_RUNTIME_DIR) so the application's socket lives there. Short, as a socket path has
// little room. Empty when it cannot be made.
std::filesystem::path makeScriptFolder();

} // namespace fake
