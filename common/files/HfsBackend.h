#pragma once
// The file library's steps on the file system: special folders, volumes, parent and child,
// volume identity, information, listing, creation, deletion, unique names and file streams.
// One thread at a time.

#include "ByteStream.h"
#include "FileInfo.h"
#include "FileRef.h"

#include <cstdint>
#include <string>

// Identity of an item for the folder walk.
struct ItemIDs {
    std::uint64_t id = 0;
    std::uint64_t volume = 0;
    bool operator==(const ItemIDs&) const = default;
};
inline bool ItemIDs_Equal(const ItemIDs& a, const ItemIDs& b) {
    return a == b;
}

OSStatus HFS_SetRefToSpecial(FileRef ref, FileArg id);
OSStatus HFS_SetRefToPath(FileRef ref, const std::string& path);
OSStatus HFS_SetRefToVolumeIndex(FileRef ref, std::uint32_t n);
OSStatus HFS_SetRefToVolumeName(FileRef ref, const std::string& name);
OSStatus HFS_GoToParent(FileRef ref, std::string* name);
OSStatus HFS_GoToChild(FileRef ref, const std::string& name);
OSStatus HFS_CheckVolume(FileRef ref);
OSStatus HFS_SetRefFromFSSpec(FileRef ref, const FSSpec& spec, std::string* escapedName);
// The item's name as the library shows it: its own, or the volume's for a root folder.
std::string HFS_ItemName(const FSSpec& spec);
std::string HFS_VolumeName(const FSSpec& spec);
// The FSSpec of an item named name inside the folder spec designates.
FSSpec HFS_ChildSpec(const FSSpec& folder, const std::string& name);

bool HFS_IsFile(FileRef ref);
OSStatus HFS_GetItemIDs(FileRef ref, ItemIDs* ids);
OSStatus HFS_GetInfo(FileRef ref, FileInfo* info, bool recognizeContainers);
OSStatus HFS_SetInfo(FileRef ref, const FileInfo& info);
OSStatus HFS_GetIndexedInfo(FileRef folder, std::uint32_t index, FileInfo* info, ItemIDs* ids,
                            bool recognizeContainers);
OSStatus HFS_GetDates(FileRef ref, std::uint32_t* created, std::uint32_t* modified);
OSStatus HFS_Create(FileRef folder, const FileInfo& info);
OSStatus HFS_Delete(FileRef ref);
// Creates an empty file under a new name (exclusive creation) and hands the name out.
OSStatus HFS_MakeUniqueName(FileRef folder, const char* prefix, const char* suffix,
                            std::string* name);

OSStatus FileStream_Open(FileRef ref, bool writable, ByteStream** stream);
ByteStream* FileStream_Find(std::uint64_t device, std::uint64_t inode);
OSStatus FileStream_CloseFork(ByteStream* stream);
OSStatus FileStream_Flush(ByteStream* stream);
