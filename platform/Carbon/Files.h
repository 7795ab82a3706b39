#pragma once
// The File Manager over POSIX: FSSpec records as a volume's mount point plus the names
// that lead from it to the item, catalog information from statx, creating, renaming and
// deleting items, folder listings, and data forks with positions and end of file. Failures
// answer the desktop platform's result codes below. Main thread; forks are per process.

#include "Carbon/MacErrors.h"
#include "Carbon/MacTypes.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr OSErr fidNotFound = -1300;
constexpr OSErr fidExists = -1301;
constexpr OSErr notAFileErr = -1302;
constexpr OSErr badFidErr = -1307;
constexpr OSErr fileBoundsErr = -1309;
constexpr OSErr afpAccessDenied = -5000;

// Permissions of FSpOpenDF.
constexpr SInt8 fsRdPerm = 1;
constexpr SInt8 fsRdWrPerm = 3;

// One item: the mount point of its volume, the folders from that volume's root down to the
// folder that holds it, and its own name (empty for the volume's root folder).
struct FSSpec {
    std::string volumeRoot;
    std::uint64_t volumeDevice = 0; // device number of the volume: its identity
    std::vector<std::string> folders;
    std::string name;
    bool operator==(const FSSpec&) const = default;
};

// The POSIX path of the item and of the folder that holds it.
std::string FSSpec_Path(const FSSpec& spec);
std::string FSSpec_FolderPath(const FSSpec& spec);
// The FSSpec of an absolute path on the volume that holds it (the longest mount point
// that begins the path); nsvErr when no volume holds it, bdNamErr for a relative path.
OSErr FSSpec_FromPath(const std::string& path, FSSpec* spec);

// Catalog information of an item. Symbolic links are followed; isLink says the name was one.
struct CatInfo {
    bool isFolder = false;
    bool isLink = false;
    bool locked = false;       // nobody may write it (no write permission bit)
    bool userCanWrite = false; // the calling user may change it
    bool invisible = false;    // a dot name or the invisible Finder flag
    std::uint64_t dataLength = 0;
    std::uint32_t itemCount = 0; // folders: items in it, without "." and ".."
    std::uint32_t created = 0;   // seconds since 1970 (birth time, else modification time)
    std::uint32_t modified = 0;
    OSType type = 0; // from the Finder-info extended attribute, 0 when none
    OSType creator = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

OSErr FSpGetCatInfo(const FSSpec& spec, CatInfo* info);
// Sets the locked state (write permission), the invisible Finder flag and, for a file, the
// type and creator. Extended attributes that the file system refuses are left out.
OSErr FSpSetCatInfo(const FSSpec& spec, bool locked, bool invisible, bool setCodes, OSType type,
                    OSType creator);
// Creates an empty file (dupFNErr when the name is taken) with the codes, or a folder.
OSErr FSpCreate(const FSSpec& spec, OSType creator, OSType type);
OSErr FSpDirCreate(const FSSpec& spec);
// Removes a file or an empty folder (fBsyErr for a folder that is not empty).
OSErr FSpDelete(const FSSpec& spec);
// Renames within the folder; dupFNErr when another item has the new name.
OSErr FSpRename(const FSSpec& spec, const std::string& newName);
// Moves from over to, replacing a file at to in one step; the file keeps the permissions of
// the one it replaces.
OSErr FSpExchangeByRename(const FSSpec& from, const FSSpec& to);
// The n-th name (from 1) of a folder in name order; fnfErr past the last one.
OSErr FSpGetIndexedName(const FSSpec& folder, std::uint32_t index, std::string* name);
// Every name of a folder in name order.
OSErr FSpListFolder(const FSSpec& folder, std::vector<std::string>* names);

// Data forks.
OSErr FSpOpenDF(const FSSpec& spec, SInt8 permission, SInt16* refNum);
OSErr FSClose(SInt16 refNum);
// Reads or writes count bytes at the fork's position; count answers what was moved.
OSErr FSRead(SInt16 refNum, SInt32* count, void* buffer);
OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffer);
OSErr GetEOF(SInt16 refNum, SInt64* size);
OSErr SetEOF(SInt16 refNum, SInt64 size);
OSErr GetFPos(SInt16 refNum, SInt64* position);
// From the start of the fork; a position beyond the end of file is eofErr.
OSErr SetFPos(SInt16 refNum, SInt64 position);
// Bytes the file system holds for the fork, and reserving more of them.
OSErr GetPhysicalLength(SInt16 refNum, SInt64* length);
OSErr AllocateFork(SInt16 refNum, SInt64 length);
OSErr FlushFork(SInt16 refNum);

// The result code of an errno value.
OSErr Files_ErrorFromErrno(int error);
