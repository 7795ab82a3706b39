#pragma once
// The table that relates HFS file types, creators and name extensions: rows from the
// application's resources first, then the user's mappings, then the built-in rows ending
// with the default row.

#include "Carbon/MacTypes.h"

#include <cstdint>
#include <vector>

struct TypeMapRow {
    OSType type;
    OSType creator;
    std::uint32_t extension; // up to four lower-cased characters, big-endian
    std::uint32_t flags;     // bit 0: preferred
};

using TypeMap = std::vector<TypeMapRow>;

TypeMap* TypeMap_Build();
void TypeMap_Dispose(TypeMap* map);
std::uint32_t TypeMap_PackExtension(const char* name);
void TypeMap_Lookup(const TypeMap& map, const char* name, OSType type, TypeMapRow* row);
// The library's table (built by File_Startup); the built-in rows alone before that.
const TypeMap& TypeMap_Current();
void TypeMap_SetCurrent(TypeMap* map);

void File_ExtensionForType(OSType type, char* extension, OSType* creator);
void File_TypeForName(const char* name, OSType* type, OSType* creator);
OSStatus File_AddTypeMapping(OSType type, const char* extension, OSType creator, bool preferred);
