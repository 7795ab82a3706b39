#pragma once
// Text forms of script values. The source form is how a script would write the value
// ("text" quoted, {1, 2}, {name:"x"}), used in error messages; the display form is how the
// script command line prints a result: text unquoted, a list's items separated by ", ",
// records as {key:value}. Record keys and enumerators are named by the vocabularies given.

#include "AppleScript/AppleEventDescriptor.h"
#include "AppleScript/ScriptTarget.h"

#include <string>
#include <string_view>
#include <vector>

using ScriptVocabularies = std::vector<const ScriptVocabulary*>;

std::string ScriptSourceText(const NSAppleEventDescriptor& value,
                             const ScriptVocabularies& vocabularies);
std::string ScriptDisplayText(const NSAppleEventDescriptor& value,
                              const ScriptVocabularies& vocabularies);
// Text as a script's string literal: in double quotes, with backslashes and quotes escaped, so
// that nothing in it can end the literal.
std::string ScriptStringLiteral(std::string_view text);
// A four-character code as its characters ('mp3 ').
std::string FourCharCodeText(FourCharCode code);
