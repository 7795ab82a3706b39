#pragma once
// The item information record of the file library.

#include "Carbon/MacTypes.h"

#include <cstdint>

struct FileInfo {
    char name[256];        // escaped, NUL-terminated
    std::uint8_t readable; // always 1 for file-system items
    std::uint8_t writable;
    std::uint8_t folder; // folders, recognised container files, nested containers, archives
    std::uint8_t invisible;
    std::uint8_t container;
    std::uint32_t size;    // files: bytes; folders: items; on creating a container: slots
    std::uint32_t created; // seconds since 1970
    std::uint32_t modified;
    OSType type;
    OSType creator;
};
