#pragma once
// Splits script text into words, string literals, numbers, symbols and line ends. Comments
// ("--" or "#" to the end of the line, "(* ... *)" nested) are dropped; "¬" joins two lines.

#include "AppleScript/ScriptErrors.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ScriptToken {
    enum class Kind { Word, String, Integer, Real, Symbol, LineEnd, End };
    Kind kind = Kind::End;
    std::string text; // a word as written, a string's value, a number's digits, a symbol
    int line = 1;
};

// Scripts longer than this are refused rather than read.
constexpr std::size_t kMaxScriptLength = 1 << 20;

// The tokens of a script ending with an End token, or none with *error set (syntax error).
std::optional<std::vector<ScriptToken>> ScriptLex(std::string_view source, ScriptError* error);
