#pragma once
// File references: a place on a volume (its FSSpec) plus the names that lead down
// through containers to an entry, the file arguments that name places, the process-wide
// registry of references handed out, and the text form of paths with its escapes.

#include "ByteStream.h"
#include "Carbon/Files.h"

#include <cstdint>
#include <string>
#include <vector>

struct FileRefRecord {
    FileRefRecord* next = nullptr;
    ByteStream* containerStream = nullptr;
    ByteStream* memoryStream = nullptr;
    FSSpec spec;
    std::vector<std::string> innerNames; // raw entry names, in path order
};
using FileRef = FileRefRecord*;

// A file argument: 0, a registered reference, a special value or the address of path text.
using FileArg = std::intptr_t;
constexpr FileArg kFileArgNone = 0;
constexpr FileArg kFileArgParent = -1;
constexpr FileArg kFileArgAppFolder = -2;
constexpr FileArg kFileArgUserPrefs = -3;
constexpr FileArg kFileArgClassicPrefs = -4;
constexpr FileArg kFileArgTemporary = -5;
constexpr FileArg kFileArgDocuments = -6;
constexpr FileArg kFileArgLocalPrefs = -7;
inline FileArg FileArg_Path(const char* text) {
    return reinterpret_cast<FileArg>(text);
}
inline FileArg FileArg_Ref(FileRef ref) {
    return reinterpret_cast<FileArg>(ref);
}
inline bool FileArg_IsSpecial(FileArg arg) {
    return arg >= -7 && arg <= 100;
}

FileRef FileRef_New();
// An unregistered copy: no registry link, no container stream, a holder on the memory stream.
FileRef FileRef_Copy(FileRef source);
// Frees an unregistered reference (a working copy).
void FileRef_Free(FileRef ref);

OSStatus FileRef_Resolve(FileRef base, FileArg arg, FileRef* out);
void FileRef_Register(FileRef ref);
bool FileRef_IsRegistered(FileArg value);
void FileRef_Dispose(FileRef ref);
FileRef FileRef_FirstRegistered();
OSStatus FileRef_ApplyPath(FileRef ref, const char* path);

void FileRef_ClearInnerNames(FileRef ref);
void FileRef_AppendInnerName(FileRef ref, const std::string& name);
// Drops the last inner name, handing it out escaped when asked.
void FileRef_DropInnerName(FileRef ref, std::string* escapedName);

// Names are escaped as "%" and two upper-case hexadecimal digits for NUL, tab, line feed,
// carriage return, "%", "/", ":" and "\"; the text holds at most 255 characters.
std::string Path_EscapeName(const std::string& name);
// -7201 (and an empty name) for a raw "/", ":" or "\"; "%3A" stays as three characters.
OSStatus Path_UnescapeName(std::string* name, const char* text, std::size_t length);

OSStatus FileRef_GetPath(FileRef ref, char* text, std::uint32_t capacity);
OSStatus FileRef_GetPathWithSeparator(FileRef ref, char* text, std::uint32_t capacity,
                                      char separator);
OSStatus FileRef_GetFSSpec(FileRef ref, FSSpec* spec);
