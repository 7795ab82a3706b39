#pragma once
// SRUtils: volumes, file creation and safe moves, over file references. The FSUtil functions
// move and rename so that a failure leaves the object where and as it was. Any thread; no
// state.

#include "Carbon/FileReferences.h"

#include <string>

// A name of 8 upper-case hexadecimal digits.
struct FSUtilUniqueName {
    UInt16 length;
    UniChar unicode[8];
};

// The object's volume; paramErr without a place for it.
OSErr FSUtil_GetVolume(const FSRef* ref, FSVolumeRefNum* volume);
// The volume's name, free and total bytes, each where wanted.
OSErr FSUtil_GetVolumeInfo(FSVolumeRefNum volume, HFSUniStr255* name, UInt64* freeBytes,
                           UInt64* totalBytes);
// Moves the object into the folder (same volume; diffVolErr otherwise) under a new name
// (none: its own), through a unique detour name so that it can cross folders whatever names
// they hold; a failure puts the object back under its former name in its former folder.
OSErr FSUtil_MoveRename(const FSRef* ref, const FSRef* destFolder, UniCharCount nameLength,
                        const UniChar* name, TextEncoding textEncodingHint, FSRef* newRef);
// The first name from the seed on that neither folder holds; the seed is left one past it.
OSErr FSUtil_UniqueName(UInt32* seed, const FSRef* folder1, const FSRef* folder2,
                        FSUtilUniqueName* name);

namespace SRUtils {

// Moves the source (as given) to the destination path (its folder tilde-expanded, its last
// component the new name). Within a volume the object moves; across volumes it is copied
// under a unique name, renamed and the source removed. A destination name that is taken
// answers false and leaves the source as it was.
bool movePath(const std::string& source, const std::string& destination);
// Creates the empty file a recording is written into, replacing a file of that name in the
// path's folder. When that folder cannot be found the file goes to the Desktop under a name
// nothing there bears yet, so no unrelated file is replaced. The status, 0 on success.
OSStatus createFSRef(FSRef* ref, const std::string& path);
// Free bytes of the volume holding the path (tilde-expanded); 0 when anything fails, and then
// *status (when given) holds the failure, so a failure is told apart from a full volume.
UInt64 freeSpaceOnVolumeWithPath(const std::string& path, OSStatus* status = nullptr);

} // namespace SRUtils
