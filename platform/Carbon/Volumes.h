#pragma once
// Mounted volumes, read from the mount table (pseudo file systems left out); the root file
// system is always the first and is named "Root", every other volume after the last name of
// its mount point. Main thread.

#include "Carbon/MacTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

struct VolumeInfo {
    std::string mountPoint;
    std::string name;
    std::uint64_t device = 0;
    bool readOnly = false;
};

// The n-th volume from 1; nsvErr past the last one.
OSErr Volume_GetIndexed(std::uint32_t index, VolumeInfo* info);
OSErr Volume_FindByName(const std::string& name, VolumeInfo* info);
OSErr Volume_FindByDevice(std::uint64_t device, VolumeInfo* info);
// The volume whose mount point is the longest one that begins the absolute path.
OSErr Volume_ForPath(const std::string& path, VolumeInfo* info);
// Reads the mount table from another file (tests); empty restores /proc/self/mounts.
void Volume_SetMountTable(const std::string& path);
// A path field of the kernel's mount tables: blank, tab, newline and backslash stand as a
// backslash and three octal digits.
std::string Volume_UnescapeMountField(std::string_view field);
