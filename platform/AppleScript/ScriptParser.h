#pragma once
// Compiles script text into a tree: `tell application "NAME" ... end tell` and the one-line
// `tell ... to ...`, `set ... to ...`, `get`, `return`, variables, `item N of`, `PROPERTY of
// RECORD`, `repeat with X in LIST ... end repeat`, `if ... then ... [else ...] end if`,
// `is`/`=`/`is not`/`≠`, strings, numbers, lists, enumerators and commands with a direct
// parameter. Terms come from the vocabulary of the application being told (asked of the
// environment while compiling). Anything else is a syntax error naming its line.

#include "AppleScript/ScriptEnvironment.h"
#include "AppleScript/ScriptSyntax.h"

#include <optional>
#include <string_view>

std::optional<ScriptProgram> ScriptCompile(std::string_view source, ScriptEnvironment& environment,
                                           ScriptError* error);
