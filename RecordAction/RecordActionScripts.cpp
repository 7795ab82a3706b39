#include "RecordAction/RecordActionScripts.h"

#include "AppleScript/ScriptValueText.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 5> kRecordFormats = {"AAC", "AACB", "AIFF", "MP3", "MOV"};

std::string tellApplication(std::string_view body) {
    return "tell application " + ScriptStringLiteral(kRAApplicationName) + "\n" +
           std::string(body) + "end tell\n";
}

} // namespace

bool RAIsRecordFormat(std::string_view format) {
    for (std::string_view known : kRecordFormats) {
        if (format == known) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> RAStartScriptSource(std::string_view uid, std::string_view format,
                                               std::string_view location) {
    // The format is written as a bare word: only a known enumerator may go in, or the text
    // could change what the script does.
    if (!RAIsRecordFormat(format)) {
        return std::nullopt;
    }
    return tellApplication("\tset theSources to available sources\n"
                           "\tset theSource to item 1 of theSources\n"
                           "\trepeat with aSource in theSources\n"
                           "\t\tif unique id of aSource is " +
                           ScriptStringLiteral(uid) +
                           " then\n"
                           "\t\t\tset theSource to aSource\n"
                           "\t\tend if\n"
                           "\tend repeat\n"
                           "\tset current source to theSource\n"
                           "\tset current format to " +
                           std::string(format) +
                           "\n"
                           "\tstart recording " +
                           ScriptStringLiteral(location) + "\n");
}

std::string RAStopScriptSource() {
    return tellApplication("\tstop recording\n");
}

std::string RASavedPathScriptSource() {
    return tellApplication("\treturn saved path\n");
}

std::string RAStateScriptSource() {
    return tellApplication("\treturn state\n");
}
