#pragma once
// Resources: typed, numbered and optionally named blobs kept in a CHNK container beside the
// application (its file name plus ".rsrc"). Each resource type is a folder entry named by its
// four characters; a resource is an entry named by its decimal ID, or "ID name" when it has a
// name. Main thread.

#include "Carbon/MacTypes.h"

#include <string>

// The reference number of the application's resources: 1 while the container exists, else 0.
SInt16 Res_GetAppResFile();
// Points the application's resources at another container (tests); empty restores the default.
void Res_SetAppResourcePath(const std::string& path);
OSStatus Res_ReadToHandle(SInt16 resFile, SInt16 id, OSType type, std::uint32_t largest,
                          bool temporary, Handle* out);
OSStatus Res_ReadNamedToHandle(SInt16 resFile, const char* name, OSType type, std::uint32_t largest,
                               bool temporary, Handle* out);
