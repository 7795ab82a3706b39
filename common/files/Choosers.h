#pragma once
// Asking the user for an item to open or a name to save under: through the platform's dialogs
// or as a dialogue on a console. Each answers a registered reference and an escaped name (a
// folder and name pair), or -7007 when cancelled. The caller's thread, blocked until the user
// answers; the console reader keeps the library's idle procedures running while it waits.

#include "Carbon/MacTypes.h"
#include "FileRef.h"

#include <cstdio>

// name, when given, has room for 256 bytes.
OSStatus File_ChooseItem(const char* prompt, bool chooseFolder, OSType type, FileRef* ref,
                         char* name);
OSStatus File_ChooseSaveName(const char* prompt, const char* defaultName, bool* replacing,
                             FileRef* ref, char* name);
OSStatus File_ChooseItemConsole(const char* prompt, bool chooseFolder, OSType type, FileRef* ref,
                                char* name);
OSStatus File_ChooseSaveNameConsole(const char* prompt, const char* defaultName, bool* replacing,
                                    FileRef* ref, char* name);

// The console the dialogues use: standard input and output unless set (tests use a pipe).
void Console_SetStreams(int inputDescriptor, std::FILE* output);
// One line without its line feed, at most capacity - 1 bytes; stops at the end of input. The
// descriptor's blocking mode is as it was when the call returns.
std::uint32_t Console_ReadLine(char* buffer, std::uint32_t capacity);
