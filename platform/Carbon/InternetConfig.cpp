#include "Carbon/InternetConfig.h"

#include "Carbon/Files.h"
#include "Foundation/Folders.h"

#include <fstream>
#include <sstream>

namespace {

constexpr std::size_t kMaxEntries = 1000;
constexpr std::size_t kMaxLine = 1024;

bool parseCode(const std::string& text, OSType* code) {
    if (text.size() != 4) {
        return false;
    }
    *code = (OSType(std::uint8_t(text[0])) << 24) | (OSType(std::uint8_t(text[1])) << 16) |
            (OSType(std::uint8_t(text[2])) << 8) | OSType(std::uint8_t(text[3]));
    return true;
}

} // namespace

std::vector<ICMapEntry> ICParseMapEntries(const std::string& text) {
    std::vector<ICMapEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line) && entries.size() < kMaxEntries) {
        if (line.size() > kMaxLine || line.empty() || line[0] == '#') {
            continue;
        }
        // Codes may hold blanks ('PNG '), so the fields are separated by tabs.
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t') && fields.size() < 5) {
            fields.push_back(field);
        }
        ICMapEntry entry;
        if (fields.size() < 3 || fields[0].empty() || fields[0].size() > 31 ||
            !parseCode(fields[1], &entry.fileType) || !parseCode(fields[2], &entry.fileCreator)) {
            continue;
        }
        entry.extension = fields[0];
        entry.preferred = fields.size() > 3 && fields[3] == "preferred";
        entries.push_back(entry);
    }
    return entries;
}

OSStatus ICReadMapEntries(std::vector<ICMapEntry>* entries) {
    entries->clear();
    std::ifstream in(Foundation::Folders::preferencesFolder() + "/InternetConfig/Mapping");
    if (!in) {
        return fnfErr;
    }
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, std::size_t(in.gcount()));
        if (text.size() > kMaxEntries * kMaxLine) {
            break;
        }
    }
    *entries = ICParseMapEntries(text);
    return noErr;
}
