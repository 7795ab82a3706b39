#pragma once
// Status codes of the file library: 0, the codes below, and the core's -7004 and -7007.

#include "core/Status.h"

constexpr OSStatus kFileErrSystem = -7200;   // file system failure, short read or write
constexpr OSStatus kFileErrBadName = -7201;  // a name that does not decode or is too long
constexpr OSStatus kFileErrBadRef = -7202;   // volume gone, no parent, path through a non-container
constexpr OSStatus kFileErrNotFound = -7203; // item, folder, volume, entry or resource missing
constexpr OSStatus kFileErrExists = -7204;   // already exists
constexpr OSStatus kFileErrNotFSItem = -7205;    // lies inside a container
constexpr OSStatus kFileErrBadContainer = -7206; // not a valid CHNK container
constexpr OSStatus kFileErrBusy = -7208;         // open, in use
constexpr OSStatus kFileErrLocked = -7209;       // read-only or no permission
constexpr OSStatus kFileErrEOF = -7210;          // end of file or bad position
constexpr OSStatus kFileErrFolderFull = -7211;
constexpr OSStatus kFileErrOffline = -7212; // volume off line or gone
constexpr OSStatus kFileErrTooManyOpen = -7213;
constexpr OSStatus kFileErrMemoryArchive = -7214; // not possible on a memory archive itself
constexpr OSStatus kFileErrDamagedResource = -7215;

// The library code of a File Manager or Resource Manager result code.
OSStatus HFS_MapError(OSStatus code);
