#include "core/Regex.h"

#include "core/CString.h"
#include "core/Memory.h"

#include <regex.h>

namespace {

constexpr std::uint32_t kBlockMarker = 0xFFFFFFFF;
constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;

struct RegexBlock {
    std::uint32_t marker;
    regex_t re;
};

bool IsBlock(const char* pattern) {
    for (int i = 0; i < 4; ++i) {
        if (static_cast<unsigned char>(pattern[i]) != 0xFF) {
            return false;
        }
    }
    return true;
}

OSStatus StatusOf(int r) {
    return r == REG_ESPACE ? kLibErrNoMemory : kLibErrBadArgument;
}

bool IsSpecial(char c) {
    switch (c) {
    case '.':
    case '[':
    case ']':
    case '(':
    case ')':
    case '*':
    case '+':
    case '?':
    case '{':
    case '}':
    case '|':
    case '^':
    case '$':
    case '\\':
        return true;
    default:
        return false;
    }
}

// Compiles text with the library's flags. The platform has no literal mode, so a literal pattern
// is compiled with every special character escaped.
int CompileText(regex_t* re, const char* pattern, std::uint32_t options, bool positions) {
    int cflags = REG_EXTENDED | REG_NEWLINE;
    if (options & kRegexIgnoreCase) {
        cflags |= REG_ICASE;
    }
    if (!positions) {
        cflags |= REG_NOSUB;
    }
    if (!(options & kRegexLiteral)) {
        return regcomp(re, pattern, cflags);
    }
    const std::uint32_t length = CStr_Length(pattern);
    char* escaped = Ptr_New(static_cast<std::int32_t>(2 * length + 1));
    if (escaped == nullptr) {
        return REG_ESPACE;
    }
    char* out = escaped;
    for (const char* p = pattern; *p != 0; ++p) {
        if (IsSpecial(*p)) {
            *out++ = '\\';
        }
        *out++ = *p;
    }
    *out = 0;
    int r = regcomp(re, escaped, cflags);
    Ptr_Dispose(escaped);
    return r;
}

// A pattern for the length of one call: a compiled block as it is, or text compiled here.
class Pattern {
public:
    Pattern(const char* pattern, std::uint32_t options, bool positions) {
        if (pattern == nullptr) {
            status_ = kLibErrBadArgument;
        } else if (IsBlock(pattern)) {
            re_ = &reinterpret_cast<const RegexBlock*>(pattern)->re;
        } else if (int r = CompileText(&own_, pattern, options, positions); r != 0) {
            status_ = StatusOf(r);
        } else {
            owned_ = true;
            re_ = &own_;
        }
    }
    ~Pattern() {
        if (owned_) {
            regfree(&own_);
        }
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    OSStatus status() const { return status_; }
    const regex_t* re() const { return re_; }

private:
    regex_t own_{};
    const regex_t* re_ = nullptr;
    bool owned_ = false;
    OSStatus status_ = kLibNoErr;
};

// Bytes searched: a text or a handle's contents.
struct Subject {
    const char* base;
    std::uint32_t length;
};

Subject TextSubject(const char* text) {
    return Subject{text, CStr_Length(text)};
}

// Size of a handle's contents without the terminator it carries while being searched.
std::uint32_t TerminatedSize(Handle h) {
    return static_cast<std::uint32_t>(Handle_GetSize(h)) - 1;
}

// A terminated copy of a handle's contents for searching; Ptr_Dispose frees it.
char* TerminatedCopy(Handle h, std::uint32_t* size) {
    *size = static_cast<std::uint32_t>(Handle_GetSize(h));
    char* copy = Ptr_New(static_cast<std::int32_t>(*size + 1));
    if (copy != nullptr) {
        Mem_Copy(copy, *h, *size);
        copy[*size] = 0;
    }
    return copy;
}

// Searches subject from pos. The search sees only the bytes from pos on, and pos begins a line
// only at 0 or after CR or LF. Offsets come back absolute. 0, REG_NOMATCH or an error.
int SearchFrom(const regex_t* re, Subject s, std::uint32_t pos, regmatch_t* m) {
    int eflags = REG_STARTEND;
    if (pos > 0 && s.base[pos - 1] != '\r' && s.base[pos - 1] != '\n') {
        eflags |= REG_NOTBOL;
    }
    // A pattern compiled without positions fills no slot: every slot starts unset.
    for (std::uint32_t i = 1; i < kRegexCaptureCount; ++i) {
        m[i].rm_so = m[i].rm_eo = -1;
    }
    m[0].rm_so = 0;
    m[0].rm_eo = static_cast<regoff_t>(s.length - pos);
    int r = regexec(re, s.base + pos, kRegexCaptureCount, m, eflags);
    if (r != 0) {
        return r;
    }
    for (std::uint32_t i = 0; i < kRegexCaptureCount; ++i) {
        if (m[i].rm_so >= 0) {
            m[i].rm_so += pos;
            m[i].rm_eo += pos;
        }
    }
    return 0;
}

void FillCaptures(const regmatch_t* m, RegexCapture* captures, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const bool took = m[i].rm_so >= 0;
        captures[i].matched = took ? 1 : 0;
        captures[i].start = took ? static_cast<std::uint32_t>(m[i].rm_so) : 0;
        captures[i].end = took ? static_cast<std::uint32_t>(m[i].rm_eo) : 0;
    }
}

// Just after the next CR or LF from pos (a CR LF pair is one line end); the length when none.
std::uint32_t NextLine(Subject s, std::uint32_t pos) {
    for (std::uint32_t i = pos; i < s.length; ++i) {
        if (s.base[i] == '\n') {
            return i + 1;
        }
        if (s.base[i] == '\r') {
            return (i + 1 < s.length && s.base[i + 1] == '\n') ? i + 2 : i + 1;
        }
    }
    return s.length;
}

// Where the search after a match goes on, or kNoLimit to stop.
std::uint32_t NextSearch(Subject s, std::uint32_t after, std::uint32_t options) {
    if (!(options & (kRegexNextLine | kRegexAll))) {
        return kNoLimit;
    }
    if (options & kRegexNextLine) {
        after = NextLine(s, after);
    }
    return after < s.length ? after : kNoLimit;
}

OSStatus FindIn(Subject s, const char* pattern, std::uint32_t options, std::uint32_t start,
                RegexCapture* captures, bool* found) {
    *found = false;
    if (captures != nullptr) {
        for (std::uint32_t i = 0; i < kRegexCaptureCount; ++i) {
            captures[i] = RegexCapture{};
        }
    }
    Pattern p(pattern, options, captures != nullptr);
    if (p.status() != kLibNoErr) {
        return p.status();
    }
    for (std::uint32_t pos = start; pos <= s.length && pos != kNoLimit;) {
        regmatch_t m[kRegexCaptureCount];
        int r = SearchFrom(p.re(), s, pos, m);
        if (r == REG_NOMATCH) {
            break;
        }
        if (r != 0) {
            return StatusOf(r);
        }
        *found = true;
        if (captures == nullptr) {
            break;
        }
        FillCaptures(m, captures, kRegexCaptureCount);
        const std::uint32_t end = static_cast<std::uint32_t>(m[0].rm_eo);
        pos = NextSearch(s, end == std::uint32_t(m[0].rm_so) ? end + 1 : end, options);
    }
    return kLibNoErr;
}

// The replacement with \1 to \9 replaced by the captured text (empty for a group that did not
// take part), into scratch.
OSStatus Expand(const char* replacement, std::uint32_t options, Subject s, const regmatch_t* m,
                Handle scratch) {
    OSStatus status = Handle_SetSize(scratch, 0);
    for (const char* p = replacement; status == kLibNoErr && *p != 0; ++p) {
        if (!(options & kRegexLiteral) && p[0] == '\\' && p[1] >= '1' && p[1] <= '9') {
            const regmatch_t& g = m[p[1] - '0'];
            if (g.rm_so >= 0) {
                status = Handle_AppendData(scratch, s.base + g.rm_so,
                                           static_cast<std::uint32_t>(g.rm_eo - g.rm_so));
            }
            ++p;
        } else {
            status = Handle_AppendData(scratch, p, 1);
        }
    }
    return status;
}

// Replaces matches in the handle, keeping at most maxLength bytes after each replacement.
OSStatus ReplaceIn(Handle h, const char* pattern, const char* replacement, std::uint32_t options,
                   std::uint32_t start, std::uint32_t maxLength, bool* replaced) {
    *replaced = false;
    if (h == nullptr || replacement == nullptr) {
        return kLibErrBadArgument;
    }
    Pattern p(pattern, options, true);
    if (p.status() != kLibNoErr) {
        return p.status();
    }
    Handle scratch = Handle_New(0);
    if (scratch == nullptr) {
        return kLibErrNoMemory;
    }
    // The handle carries a terminator while it is searched: the platform's matcher (and the
    // sanitizers' view of it) may read the subject as a C string.
    OSStatus status = Handle_AppendData(h, "", 1);
    if (status != kLibNoErr) {
        Handle_Dispose(scratch);
        return status;
    }
    std::uint32_t pos = start;
    while (status == kLibNoErr && pos != kNoLimit && pos <= TerminatedSize(h)) {
        Subject s{*h, TerminatedSize(h)};
        regmatch_t m[kRegexCaptureCount];
        int r = SearchFrom(p.re(), s, pos, m);
        if (r == REG_NOMATCH) {
            break;
        }
        if (r != 0) {
            status = StatusOf(r);
            break;
        }
        status = Expand(replacement, options, s, m, scratch);
        if (status != kLibNoErr) {
            break;
        }
        const std::uint32_t so = static_cast<std::uint32_t>(m[0].rm_so);
        const std::uint32_t matched = static_cast<std::uint32_t>(m[0].rm_eo) - so;
        const std::uint32_t inserted = static_cast<std::uint32_t>(Handle_GetSize(scratch));
        status = Handle_ReplaceWithData(h, so, matched, *scratch, inserted);
        if (status != kLibNoErr) {
            break;
        }
        *replaced = true;
        if (TerminatedSize(h) > maxLength) {
            status = Handle_SetSize(h, maxLength + 1);
            (*h)[maxLength] = 0;
        }
        // After an empty match the byte behind it is stepped over, so the loop always advances.
        pos = NextSearch(Subject{*h, TerminatedSize(h)}, so + inserted + (matched == 0 ? 1 : 0),
                         options);
    }
    Handle_Dispose(scratch);
    Handle_SetSize(h, TerminatedSize(h));
    return status;
}

} // namespace

char* Regex_Compile(const char* pattern, std::uint32_t options) {
    if (pattern == nullptr) {
        return nullptr;
    }
    auto* block = reinterpret_cast<RegexBlock*>(Ptr_NewClear(sizeof(RegexBlock)));
    if (block == nullptr) {
        return nullptr;
    }
    if (CompileText(&block->re, pattern, options & (kRegexIgnoreCase | kRegexLiteral), true) != 0) {
        Ptr_Dispose(block);
        return nullptr;
    }
    block->marker = kBlockMarker;
    return reinterpret_cast<char*>(block);
}

void Regex_Free(char* compiled) {
    if (compiled == nullptr || !IsBlock(compiled)) {
        return;
    }
    regfree(&reinterpret_cast<RegexBlock*>(compiled)->re);
    Ptr_Dispose(compiled);
}

bool Regex_Match(const char* text, const char* pattern, std::uint32_t* start, std::uint32_t* end) {
    if (text == nullptr) {
        return false;
    }
    RegexCapture whole[kRegexCaptureCount];
    const bool wantPositions = start != nullptr || end != nullptr;
    bool found = false;
    FindIn(TextSubject(text), pattern, 0, 0, wantPositions ? whole : nullptr, &found);
    if (start != nullptr) {
        *start = found ? whole[0].start : 0;
    }
    if (end != nullptr) {
        *end = found ? whole[0].end : 0;
    }
    return found;
}

bool Regex_Find(const char* text, const char* pattern, std::uint32_t options, std::uint32_t start,
                RegexCapture* captures) {
    if (text == nullptr) {
        return false;
    }
    Subject s = TextSubject(text);
    if (start > s.length) {
        return false;
    }
    bool found = false;
    FindIn(s, pattern, options, start, captures, &found);
    return found;
}

bool Regex_Replace(char* buffer, std::uint32_t capacity, const char* pattern,
                   const char* replacement, std::uint32_t options, std::uint32_t start) {
    if (buffer == nullptr || capacity == 0) {
        return false;
    }
    std::uint32_t length = 0;
    while (length + 1 < capacity && buffer[length] != 0) {
        ++length;
    }
    if (start > length) {
        return false;
    }
    Handle h = Handle_FromData(buffer, static_cast<std::int32_t>(length));
    if (h == nullptr) {
        return false;
    }
    bool replaced = false;
    ReplaceIn(h, pattern, replacement, options, start, capacity - 1, &replaced);
    const std::uint32_t size = static_cast<std::uint32_t>(Handle_GetSize(h));
    Mem_Copy(buffer, *h, size);
    buffer[size] = 0;
    Handle_Dispose(h);
    return replaced;
}

OSStatus Regex_MatchHandle(Handle h, const char* pattern, RegexCapture* match) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    RegexCapture captures[kRegexCaptureCount];
    bool found = false;
    std::uint32_t size = 0;
    char* text = TerminatedCopy(h, &size);
    if (text == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = FindIn(Subject{text, size}, pattern, 0, 0, captures, &found);
    Ptr_Dispose(text);
    if (match != nullptr) {
        *match = found ? captures[0] : RegexCapture{};
    }
    return status;
}

OSStatus Regex_FindHandle(Handle h, const char* pattern, std::uint32_t options, std::uint32_t start,
                          RegexCapture* captures) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    std::uint32_t size = 0;
    char* text = TerminatedCopy(h, &size);
    if (text == nullptr) {
        return kLibErrNoMemory;
    }
    bool found = false;
    OSStatus status = start > size
                          ? kLibErrBadArgument
                          : FindIn(Subject{text, size}, pattern, options, start, captures, &found);
    Ptr_Dispose(text);
    return status;
}

OSStatus Regex_ReplaceHandle(Handle h, const char* pattern, const char* replacement,
                             std::uint32_t options, std::uint32_t start) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    if (start > static_cast<std::uint32_t>(Handle_GetSize(h))) {
        return kLibErrBadArgument;
    }
    bool replaced = false;
    return ReplaceIn(h, pattern, replacement, options, start, 0x7FFFFFFF, &replaced);
}
