#pragma once
// The application's scripting vocabulary as a text file of the resources: one term a line,
// "property 'CODE' term", "command 'CLAS' 'EVID' term" or "enumerator 'CODE' term"; blank lines
// and lines starting with # are skipped. Lines longer than 256 bytes, more than 512 terms,
// malformed codes and unknown kinds are refused with the line number. Any thread.

#include "AppleScript/ScriptTarget.h"

#include <optional>
#include <string>
#include <string_view>

// The vocabulary of the text; none with *error set (when given) at the first bad line.
std::optional<ScriptVocabulary> SRParseScriptVocabulary(std::string_view text,
                                                        std::string* error = nullptr);
// The file <resources>/scripting/SonarelPro.vocabulary, parsed.
std::optional<ScriptVocabulary> SRLoadScriptVocabulary(std::string* error = nullptr);
