#pragma once
// Finds functions in shared libraries at run time, so that library code can call platform
// functions that may be missing. Every failure gives null. Any thread.

#include "Carbon/CFString.h"

// A symbol of a library that is already loaded (by its name, "libz.so.1"), or null.
void* Loader_FindLoadedSymbol(const char* libraryName, const char* symbolName);
// A symbol of a library, loading the library when needed, or null.
void* Loader_LoadSymbol(const char* libraryName, const char* symbolName);
// A function of a framework: lib<name>.so in the Frameworks folder beside the executable
// (which stays loaded once found), or null.
void* Loader_FrameworkFunction(CFStringRef frameworkName, CFStringRef functionName);
