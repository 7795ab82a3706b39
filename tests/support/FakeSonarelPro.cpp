#include "FakeSonarelPro.h"

#include <cstdlib>

namespace fake {

std::string codeText(FourCharCode code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        text[std::size_t(i)] = char((code >> (24 - 8 * i)) & 0xff);
    }
    return text;
}

NSAppleEventDescriptor source(const std::string& name, const std::string& uid) {
    NSAppleEventDescriptor r = NSAppleEventDescriptor::recordDescriptor();
    r.setDescriptor(NSAppleEventDescriptor::descriptorWithString(name), kName);
    r.setDescriptor(NSAppleEventDescriptor::descriptorWithString(uid), kUniqueID);
    return r;
}

SonarelPro::SonarelPro() {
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
        {"idle", FourCharCodeOf("kidl")}, {"recording", FourCharCodeOf("krec")}};
}

ScriptReply SonarelPro::getProperty(FourCharCode property) {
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
    case kCurrentSource:
        log.push_back("get current source");
        return ScriptReply::value(currentSource);
    case kCurrentFormat: {
        log.push_back("get current format");
        const bool mpeg4 = format == FourCharCodeOf("aac ") || format == FourCharCodeOf("aacb");
        return ScriptReply::value(NSAppleEventDescriptor::descriptorWithEnumCode(
            mpeg4 ? FourCharCodeOf("mpg4") : format));
    }
    case kState:
        log.push_back("get state");
        return ScriptReply::value(NSAppleEventDescriptor::descriptorWithEnumCode(state));
    case kSavedPath:
        log.push_back("get saved path");
        if (onSavedPath) {
            onSavedPath();
        }
        return savedPath.empty()
                   ? ScriptReply::noValue()
                   : ScriptReply::value(NSAppleEventDescriptor::descriptorWithString(savedPath));
    default:
        return ScriptReply::failure(errAENoSuchObject);
    }
}

ScriptReply SonarelPro::setProperty(FourCharCode property, const NSAppleEventDescriptor& value) {
    if (property == kCurrentSource && value.descriptorType() == typeAERecord) {
        auto uid = value.descriptorForKeyword(kUniqueID);
        log.push_back("set current source " +
                      (uid ? uid->stringValue().value_or("?") : std::string("?")));
        currentSource = value;
    } else if (property == kCurrentFormat && value.descriptorType() == typeEnumerated) {
        format = value.enumCodeValue();
        log.push_back("set current format " + codeText(format));
    } else {
        return ScriptReply::failure(errAENoSuchObject);
    }
    return ScriptReply::noValue();
}

ScriptReply SonarelPro::handleCommand(AEEventClass eventClass, AEEventID eventID,
                                      const std::optional<NSAppleEventDescriptor>& direct) {
    if (eventClass != kSuite || (eventID != kStart && eventID != kStop)) {
        return ScriptReply::failure(errAEEventNotHandled);
    }
    if (eventID == kStart) {
        const std::string location =
            direct ? direct->stringValue().value_or("(not text)") : "(none)";
        log.push_back("start recording " + location);
        started.push_back(location);
        return failStart ? ScriptReply::failure(-10000, "The recording could not start.")
                         : ScriptReply::noValue();
    }
    log.push_back("stop recording");
    ++stops;
    if (failStop) {
        return ScriptReply::failure(-10000, "The recording could not stop.");
    }
    if (onStop) {
        onStop();
    }
    return ScriptReply::noValue();
}

ScriptTarget* Environment::targetForApplication(const std::string& name, ScriptError* error) {
    auto it = targets.find(name);
    if (it != targets.end()) {
        return it->second;
    }
    if (error) {
        *error = {procNotFound, "Application isn't running.", 0};
    }
    return nullptr;
}

std::filesystem::path makeScriptFolder() {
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
