#pragma once
// The commands by which the recorder's "itunesscripts" script tells the music-library
// application, one per handler of the script: the handler's name is the command's term, the
// handler's argument list its direct parameter, and the handler's result the reply. Shared by
// the script (the teller) and the library program (the told).

#include "AppleScript/AppleEventDescriptor.h"

#include <string_view>

namespace MediaLibrary {

inline constexpr AEEventClass kLibrarySuite = FourCharCodeOf("sNml");

struct LibraryCommand {
    const char* handler;
    AEEventID eventID;
    double timeoutSeconds; // how long the teller waits for the reply
};

// Adding copies the file, which may take a while on a slow player.
inline constexpr LibraryCommand kLibraryCommands[] = {
    {"checkready", FourCharCodeOf("chkR"), 5},
    {"numberofdevicesconnected", FourCharCodeOf("nDev"), 10},
    {"getplaylistsstrings", FourCharCodeOf("gPls"), 10},
    {"addfiletoplaylist", FourCharCodeOf("addF"), 600},
    {"playtrackwithid", FourCharCodeOf("plTr"), 10},
};

inline const LibraryCommand* libraryCommandNamed(std::string_view handler) {
    for (const LibraryCommand& command : kLibraryCommands) {
        if (handler == command.handler) {
            return &command;
        }
    }
    return nullptr;
}

inline const LibraryCommand* libraryCommandWithID(AEEventID eventID) {
    for (const LibraryCommand& command : kLibraryCommands) {
        if (eventID == command.eventID) {
            return &command;
        }
    }
    return nullptr;
}

} // namespace MediaLibrary
