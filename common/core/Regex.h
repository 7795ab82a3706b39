#pragma once
// Regular expressions (POSIX extended syntax, newline-sensitive) over NUL-terminated texts and
// handle contents: test a match, find matches with up to ten captures, search and replace with
// back-references \1 to \9, optionally line by line or throughout the text. A pattern is either
// text (compiled for the call) or a block from Regex_Compile (reused, freed by Regex_Free).
// Searching from an offset treats the offset as the start of a line only when the byte before it
// is CR or LF. Any thread; a compiled block is used by one thread at a time.

#include "Carbon/MacTypes.h"
#include "core/Status.h"

#include <cstdint>

// Options.
constexpr std::uint32_t kRegexIgnoreCase = 0x1;
constexpr std::uint32_t kRegexLiteral = 0x2;  // no special characters (also in the replacement)
constexpr std::uint32_t kRegexNextLine = 0x4; // after each match go on at the next line
constexpr std::uint32_t kRegexAll = 0x8;      // go on after each match

constexpr std::uint32_t kRegexCaptureCount = 10;

// One capture: the whole match first, then groups 1 to 9. A group that did not take part has
// matched 0 and offsets 0.
struct RegexCapture {
    std::uint8_t matched;
    std::uint32_t start;
    std::uint32_t end;
};

// A compiled pattern block (options 0x1 and 0x2 apply), or null when the pattern is bad.
char* Regex_Compile(const char* pattern, std::uint32_t options);
void Regex_Free(char* compiled);

// Whether pattern matches text; the whole match's offsets when asked (each may be null).
bool Regex_Match(const char* text, const char* pattern, std::uint32_t* start, std::uint32_t* end);
// Whether a match was found from start; captures (10 records, may be null) hold the last match.
// Without captures the search ends at the first match.
bool Regex_Find(const char* text, const char* pattern, std::uint32_t options, std::uint32_t start,
                RegexCapture* captures);
// Replaces matches in a buffer of capacity bytes, keeping at most capacity - 1 bytes and a
// terminator (the end of the text is cut first, then the replacement). Whether anything was
// replaced.
bool Regex_Replace(char* buffer, std::uint32_t capacity, const char* pattern,
                   const char* replacement, std::uint32_t options, std::uint32_t start);

// The handle forms: 0, -7004 when matching ran out of memory, -7001 for a bad pattern or another
// matching error; no match is not an error.
OSStatus Regex_MatchHandle(Handle h, const char* pattern, RegexCapture* match);
OSStatus Regex_FindHandle(Handle h, const char* pattern, std::uint32_t options, std::uint32_t start,
                          RegexCapture* captures);
OSStatus Regex_ReplaceHandle(Handle h, const char* pattern, const char* replacement,
                             std::uint32_t options, std::uint32_t start);
