#pragma once
// The start script the recording action sends, written out here so that the interpreter and
// the server are tested on it without the action itself.

#include "AppleScript/ScriptValueText.h"

#include <string>

namespace fake {

// The recording action's start script.
inline std::string startScript(const std::string& uid, const std::string& format,
                               const std::string& location) {
    return "tell application \"Sonarel Pro\"\n"
           "\tset theSources to available sources\n"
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
           format +
           "\n"
           "\tstart recording " +
           ScriptStringLiteral(location) +
           "\n"
           "end tell\n";
}

} // namespace fake
