#pragma once
// The file library's public operations: one set of calls over folders and files on disk,
// entries of CHNK containers at any depth, and memory archives. Places are (folder, name)
// pairs of file arguments; names are escaped. One thread at a time; no lock is taken.

#include "ByteStream.h"
#include "FileInfo.h"
#include "FileRef.h"

OSStatus File_Startup();
void File_Shutdown();
bool File_IsStarted();

OSStatus File_MakeRef(FileArg folder, FileArg name, FileRef* ref);
void File_DisposeRef(FileArg ref);
OSStatus File_SetCurrentFolder(FileArg folder, FileArg name);
FileRef File_CurrentFolder();
OSStatus File_GetPath(FileArg folder, FileArg name, char* text, std::uint32_t capacity);
OSStatus File_RefFromFSSpec(const FSSpec& spec, FileRef* ref, std::string* escapedName);
OSStatus File_ItemRefFromFSSpec(const FSSpec& spec, FileRef* ref);
OSStatus File_GetFSSpec(FileArg folder, FileArg name, FSSpec* spec);

OSStatus File_GetInfo(FileArg folder, FileArg name, FileInfo* info, bool recognizeContainers);
OSStatus File_SetInfo(FileArg folder, FileArg name, const FileInfo& info);
OSStatus File_GetIndexedInfo(FileArg folder, std::uint32_t index, FileInfo* info,
                             bool recognizeContainers);
OSStatus File_Create(FileArg folder, const FileInfo& info);
OSStatus File_Delete(FileArg folder, FileArg name);
OSStatus File_MakeUniqueName(FileArg folder, const char* prefix, const char* suffix,
                             std::string* name);

OSStatus File_OpenStream(FileArg folder, FileArg name, bool writable, ByteStream** stream);
OSStatus File_ReadToHandle(FileArg folder, FileArg name, std::uint32_t largest, bool temporary,
                           Handle* out);
OSStatus File_WriteHandleEx(FileArg folder, FileArg name, bool replace, bool append, OSType type,
                            OSType creator, Handle h);
OSStatus File_WriteHandle(FileArg folder, FileArg name, bool replace, OSType type, OSType creator,
                          Handle h);
OSStatus File_AppendHandle(FileArg folder, FileArg name, OSType type, OSType creator, Handle h);

// A Handle as a container folder; an empty Handle becomes a new 10-slot container.
OSStatus File_OpenMemoryArchive(Handle h, bool writable, FileRef* ref);

// Internal: the pair resolved onto a working copy of the current folder (freed by the caller).
OSStatus File_ResolvePair(FileArg folder, FileArg name, FileRef* ref);
