#pragma once
// The user's file-name mappings, kept one a line in $XDG_CONFIG_HOME/InternetConfig/Mapping
// (else ~/.config): "extension TYPE CREATOR [preferred]", four-character codes written as
// their four characters, "#" starting a comment. Lines that do not parse are skipped; at most
// 1000 entries are read. Main thread.

#include "Carbon/MacTypes.h"

#include <string>
#include <vector>

struct ICMapEntry {
    std::string extension; // without the dot
    OSType fileType = 0;
    OSType fileCreator = 0;
    bool preferred = false;
};

// fnfErr when there is no mapping file.
OSStatus ICReadMapEntries(std::vector<ICMapEntry>* entries);
// The entries of one mapping text.
std::vector<ICMapEntry> ICParseMapEntries(const std::string& text);
