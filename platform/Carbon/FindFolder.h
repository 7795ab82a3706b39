#pragma once
// Special folders on the XDG ones, and the running application's own file. Main thread.

#include "Carbon/MacTypes.h"

#include <string>

constexpr SInt16 kOnSystemDisk = -32768;
constexpr SInt16 kLocalDomain = -32765;
constexpr SInt16 kClassicDomain = -32762;
constexpr SInt16 kUserDomain = -32763;

constexpr OSType kPreferencesFolderType = FourCharCodeOf("pref");
constexpr OSType kDocumentsFolderType = FourCharCodeOf("docs");
constexpr OSType kSystemFolderType = FourCharCodeOf("macs");
constexpr OSType kTemporaryFolderType = FourCharCodeOf("temp");

// The folder's path: preferences on $XDG_CONFIG_HOME (the local domain on the first of
// $XDG_CONFIG_DIRS), documents on the XDG documents folder, temporary items on $TMPDIR, the
// system folder on "/". Missing folders are made when create is set; fnfErr otherwise.
OSErr FindFolder(SInt16 domain, OSType folderType, bool create, std::string* path);
// The path of the running program's file; ioErr when it cannot be read.
OSErr GetApplicationFilePath(std::string* path);
