#pragma once
// Walking a folder tree of the file library (folders on disk, container files and the
// containers nested in them, memory archives) with a callback per item, and a ready-made
// callback that copies what it visits. The caller's thread; callbacks run inside the walk.

#include "FileInfo.h"
#include "FileRef.h"

#include <cstdint>

constexpr std::uint32_t kWalkDescend = 1;
// Items of a folder in reverse order, the folder's own callback after them.
constexpr std::uint32_t kWalkChildrenFirst = 2;
constexpr std::uint32_t kWalkContainersAsFiles = 4;

// relativePath holds the folders between the root and the item, each followed by "/"; with
// the item's name it resolves against root. A status other than 0 ends the walk with it.
using WalkCallback = OSStatus (*)(FileArg root, const char* relativePath, const FileInfo& info,
                                  std::uint32_t percent, std::uint32_t depth, void* refcon);

// The walk never follows symbolic links, never enters a folder it is already inside, and
// carries on when a callback deletes the item it was given.
OSStatus File_Walk(FileArg root, WalkCallback callback, void* refcon, std::uint32_t flags);
// refcon is the destination folder argument (a FileArg); the destination mirrors the root:
// every item below the root is created at its relative path inside the destination.
OSStatus File_CopyCallback(FileArg root, const char* relativePath, const FileInfo& info,
                           std::uint32_t percent, std::uint32_t depth, void* refcon);
