#include "core/UString.h"

#include "core/CString.h"
#include "core/Format.h"
#include "core/FormatConversion.h"
#include "core/Memory.h"
#include "core/Record.h"
#include "core/TextEncoding.h"

#include <algorithm>
#include <cwchar>
#include <mutex>

namespace {

struct CaseRange {
    std::uint16_t start;
    std::uint8_t count; // the range covers start to start + count
    std::uint8_t step;
    std::int16_t delta;
};

#include "core/UStringCaseTables.inc"

const UTF16Char kEmptyText[1] = {0};

bool IsHigh(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The character at p and its units (1, or 2 for a valid pair).
std::uint32_t Decode(const UTF16Char* p, unsigned* units) {
    std::uint32_t u = p[0];
    if (IsHigh(u) && IsLow(p[1])) {
        *units = 2;
        return (u << 10) + p[1] - 0x35FDC00u;
    }
    *units = 1;
    return u;
}

unsigned Encode(std::uint32_t cp, UTF16Char* out) {
    if (cp <= 0xFFFF) {
        out[0] = static_cast<UTF16Char>(cp);
        return 1;
    }
    out[0] = static_cast<UTF16Char>((cp >> 10) + 0xD7C0);
    out[1] = static_cast<UTF16Char>((cp & 0x3FF) | 0xDC00);
    return 2;
}

std::uint32_t UnitLength(const UTF16Char* text) {
    std::uint32_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// Units a bounded operation may write before the terminator; -1 when the capacity cannot hold
// even the terminator.
std::int64_t RoomBeforeTerminator(std::uint32_t capacity) {
    return std::int64_t(capacity / 2) - 1;
}

// Bounded UTF-16 output: whole characters while units and the character limit last.
struct Out {
    UTF16Char* end;
    std::uint64_t unitsLeft;
    std::uint32_t charsLeft;
    std::uint32_t written = 0;
    bool full = false;

    void Put(std::uint32_t cp) {
        UTF16Char units[2];
        unsigned n = Encode(cp, units);
        if (full || unitsLeft < n || charsLeft == 0) {
            full = true;
            return;
        }
        for (unsigned i = 0; i < n; ++i) {
            *end++ = units[i];
        }
        unitsLeft -= n;
        if (charsLeft != kUStrNoLimit) {
            --charsLeft;
        }
        written += n;
    }
    void Fill(std::uint32_t cp, std::uint64_t count) {
        while (count-- != 0 && !full) {
            Put(cp);
        }
    }
    // The shared number fields write ASCII through these.
    void put(char c) { Put(static_cast<unsigned char>(c)); }
    void fill(char c, std::uint64_t count) { Fill(static_cast<unsigned char>(c), count); }
    bool isFull() const { return full; }
};

template <class MapFn>
UTF16Char* CopyMapped(UTF16Char* destination, const UTF16Char* source, std::uint32_t capacity,
                      std::uint32_t limit, MapFn map) {
    const std::int64_t room = RoomBeforeTerminator(capacity);
    if (destination == nullptr || room < 0) {
        return destination;
    }
    Out out{destination, std::uint64_t(room), limit};
    for (const UTF16Char* p = source; p != nullptr && *p != 0 && !out.full;) {
        unsigned n;
        std::uint32_t cp = Decode(p, &n);
        out.Put(map(cp));
        p += n;
    }
    *out.end = 0;
    return destination;
}

// Where an append writes: the destination's end, with the capacity and limit left; a null end
// when the destination already fills the capacity or the limit.
struct AppendPoint {
    UTF16Char* end;
    std::uint32_t capacity;
    std::uint32_t limit;
};

AppendPoint FindAppendPoint(UTF16Char* destination, std::uint32_t capacity, std::uint32_t limit) {
    const std::int64_t room = RoomBeforeTerminator(capacity);
    if (destination == nullptr || room < 0) {
        return {nullptr, 0, 0};
    }
    std::uint32_t units = 0;
    while (units <= room && destination[units] != 0) {
        ++units;
    }
    const std::uint32_t chars = UStr_CharCountN(destination, units * 2);
    if (units >= room || (limit != kUStrNoLimit && chars >= limit)) {
        return {nullptr, 0, 0};
    }
    return {destination + units, capacity - units * 2,
            limit == kUStrNoLimit ? limit : limit - chars};
}

std::uint32_t Identity(std::uint32_t cp) {
    return cp;
}

bool MapsToItself(std::uint32_t cp) {
    return (cp >= 0x0600 && cp <= 0x1DFF) || (cp >= 0x2000 && cp <= 0x20FF) ||
           (cp >= 0x2200 && cp <= 0x23FF) || (cp >= 0x2500 && cp <= 0xFEFF);
}

template <std::size_t N> std::uint32_t MapCase(std::uint32_t cp, const CaseRange (&table)[N]) {
    std::size_t lo = 0;
    std::size_t hi = N;
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        const CaseRange& r = table[mid];
        if (cp < r.start) {
            hi = mid;
        } else if (cp > std::uint32_t(r.start) + r.count) {
            lo = mid + 1;
        } else {
            if (r.step == 0 || (cp - r.start) % r.step == 0) {
                return (cp + std::uint32_t(std::int32_t(r.delta))) & 0xFFFF;
            }
            return cp;
        }
    }
    return cp;
}

bool InSet(std::uint32_t cp, const UTF16Char* set) {
    for (const UTF16Char* p = set; p != nullptr && *p != 0;) {
        unsigned n;
        if (Decode(p, &n) == cp) {
            return true;
        }
        p += n;
    }
    return false;
}

// Order of two texts in code point order over at most maxChars characters and the given unit
// counts; with zeroEnds a text also ends at its 0 unit.
int CompareCodePoints(const UTF16Char* a, std::uint32_t unitsA, const UTF16Char* b,
                      std::uint32_t unitsB, std::uint32_t maxChars, bool zeroEnds = true) {
    std::uint32_t i = 0;
    std::uint32_t j = 0;
    for (std::uint32_t chars = 0; chars < maxChars; ++chars) {
        const bool endA = i >= unitsA || (zeroEnds && a[i] == 0);
        const bool endB = j >= unitsB || (zeroEnds && b[j] == 0);
        if (endA || endB) {
            return endA == endB ? 0 : (endA ? -1 : 1);
        }
        unsigned na = 1;
        unsigned nb = 1;
        std::uint32_t ca = (i + 1 < unitsA) ? Decode(a + i, &na) : a[i];
        std::uint32_t cb = (j + 1 < unitsB) ? Decode(b + j, &nb) : b[j];
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        i += na;
        j += nb;
    }
    return 0;
}

// A text field of the formatter: width and precision count characters.
struct TextSource {
    const UTF16Char* wide = nullptr;
    const unsigned char* mac = nullptr;
    std::uint32_t macLength = 0;

    std::uint32_t Length() const { return wide != nullptr ? UStr_CharCount(wide) : macLength; }
};

void PutTextField(Out& out, const TextSource& src, std::uint32_t flags, std::int32_t width,
                  std::int32_t precision) {
    const std::uint32_t length = src.Length();
    std::uint64_t field = width < 0 ? length : std::uint32_t(width);
    if (field > out.unitsLeft) {
        field = out.unitsLeft;
    }
    std::uint64_t count = precision < 0 ? field : std::uint32_t(precision);
    if (count > field) {
        count = field;
    }
    const std::uint64_t kept =
        (flags & kFormatLeftJustify) ? count : std::min<std::uint64_t>(length, count);
    if (!(flags & kFormatLeftJustify)) {
        out.Fill(' ', field - kept);
    }
    std::uint64_t copied = 0;
    const UTF16Char* p = src.wide;
    for (; copied < kept && copied < length && !out.full; ++copied) {
        if (p != nullptr) {
            unsigned n;
            out.Put(Decode(p, &n));
            p += n;
        } else {
            out.Put(TextEnc_MacToUnicode(src.mac[copied]));
        }
    }
    if (flags & kFormatLeftJustify) {
        out.Fill(' ', field - copied);
    }
}

void PutString(Out& out, const FormatConversion::Conversion& c, va_list& args) {
    static const unsigned char kNullText[] = "<NULL>";
    TextSource src;
    if (c.isLong) {
        src.wide = va_arg(args, const UTF16Char*);
    } else if (c.flags & kFormatAlternate) {
        auto* pascal = va_arg(args, const unsigned char*);
        if (pascal != nullptr) {
            src.mac = pascal + 1;
            src.macLength = pascal[0];
        }
    } else if (auto* text = va_arg(args, const char*); text != nullptr) {
        src.mac = reinterpret_cast<const unsigned char*>(text);
        src.macLength = CStr_Length(text);
    }
    if (src.wide == nullptr && src.mac == nullptr) {
        src.mac = kNullText;
        src.macLength = 6;
    }
    PutTextField(out, src, c.flags, c.width, c.precision);
}

// One conversion; false when the character is not a conversion (the text is then copied).
bool Convert(Out& out, std::uint32_t kind, const FormatConversion::Conversion& c, va_list& args) {
    if (FormatConversion::putIntegerConversion(out, kind, c, args)) {
        return true;
    }
    switch (kind) {
    case 'c':
        if (c.isLong) {
            out.Put(va_arg(args, unsigned int));
        } else {
            out.Put(TextEnc_MacToUnicode(static_cast<std::uint8_t>(va_arg(args, int))));
        }
        return true;
    case 's':
        PutString(out, c, args);
        return true;
    case 'n':
        if (auto* target = va_arg(args, std::int32_t*); target != nullptr) {
            *target = std::int32_t(out.written);
        }
        return true;
    default:
        return false;
    }
}

std::uint32_t MacLength(const char* text) {
    return text == nullptr ? 0 : CStr_Length(text);
}

UTF16Char* WidenMac(UTF16Char* destination, const char* text, std::uint32_t capacity,
                    std::uint32_t limit) {
    const std::int64_t room = RoomBeforeTerminator(capacity);
    if (destination == nullptr || room < 0) {
        return destination;
    }
    Out out{destination, std::uint64_t(room), limit};
    for (const char* p = text; p != nullptr && *p != 0 && !out.full; ++p) {
        out.Put(TextEnc_MacToUnicode(static_cast<std::uint8_t>(*p)));
    }
    *out.end = 0;
    return destination;
}

// Narrows a UTF-16 text to Mac OS Roman in at most room bytes; returns the bytes written.
std::uint32_t NarrowToMac(char* out, std::uint32_t room, const UTF16Char* text,
                          std::uint32_t unitCount, std::uint32_t limit) {
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < unitCount && text[i] != 0 && written < room && limit != 0;) {
        unsigned n = 1;
        std::uint32_t cp = (i + 1 < unitCount) ? Decode(text + i, &n) : text[i];
        out[written++] = static_cast<char>(TextEnc_UnicodeToMac(cp));
        i += n;
        if (limit != kUStrNoLimit) {
            --limit;
        }
    }
    return written;
}

std::mutex gLiteralMutex;
Record* gWideLiterals = nullptr;
Record* gNarrowLiterals = nullptr;
UTF16Char gLiteralBuffers[8][256];
unsigned gNextLiteralBuffer = 0;

// The cached UTF-16 form of a literal keyed by its bytes; convert fills a 512-byte buffer.
template <class ConvertFn>
const UTF16Char* CachedLiteral(Record*& cache, const void* key, std::uint32_t keyLength,
                               ConvertFn convert) {
    std::lock_guard<std::mutex> lock(gLiteralMutex);
    if (cache == nullptr) {
        cache = Record_Create(kRecordBytes | kRecordLarge | kRecordUnique);
    }
    if (const void* found = Record_GetBinaryValue(cache, key, keyLength, nullptr, nullptr)) {
        return static_cast<const UTF16Char*>(found);
    }
    UTF16Char* buffer = gLiteralBuffers[gNextLiteralBuffer];
    gNextLiteralBuffer = (gNextLiteralBuffer + 1) % 8;
    convert(buffer, sizeof gLiteralBuffers[0]);
    if (cache != nullptr &&
        Record_AddEntry(cache, key, keyLength, buffer, UStr_ByteLength(buffer) + 2, '=', false,
                        kRecordKeyBytes) == kLibNoErr) {
        return static_cast<const UTF16Char*>(
            Record_GetBinaryValue(cache, key, keyLength, nullptr, nullptr));
    }
    return buffer;
}

// Units of a handle's UTF-16 text after a leading mark in host order.
const UTF16Char* UTF16Contents(Handle h, std::uint32_t* units) {
    auto* p = reinterpret_cast<const UTF16Char*>(*h);
    std::uint32_t n = static_cast<std::uint32_t>(Handle_GetSize(h)) / 2;
    if (n != 0 && p[0] == 0xFEFF) {
        ++p;
        --n;
    }
    *units = n;
    return p;
}

} // namespace

std::uint32_t UStr_ByteLength(const UTF16Char* text) {
    return text == nullptr ? 0 : UnitLength(text) * 2;
}

std::uint32_t UStr_CharCount(const UTF16Char* text) {
    return UStr_CharCountN(text, kUStrNoLimit);
}

std::uint32_t UStr_CharCountN(const UTF16Char* text, std::uint32_t byteCount) {
    std::uint32_t chars = 0;
    const std::uint64_t maxUnits = byteCount / 2;
    for (std::uint64_t i = 0; text != nullptr && i < maxUnits && text[i] != 0;) {
        unsigned n;
        Decode(text + i, &n);
        if (i + n > maxUnits) {
            break;
        }
        i += n;
        ++chars;
    }
    return chars;
}

std::uint32_t UStr_OffsetOfChar(const UTF16Char* text, std::uint32_t n) {
    std::uint32_t i = 0;
    for (std::uint32_t c = 0; text != nullptr && c < n && text[i] != 0; ++c) {
        unsigned units;
        Decode(text + i, &units);
        i += units;
    }
    return i * 2;
}

std::uint32_t UStr_CharAt(const UTF16Char* text, std::uint32_t index) {
    if (text == nullptr) {
        return 0;
    }
    const UTF16Char* p = text + UStr_OffsetOfChar(text, index) / 2;
    unsigned n;
    return *p == 0 ? 0 : Decode(p, &n);
}

UTF16Char* UStr_Duplicate(const UTF16Char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::uint32_t bytes = UStr_ByteLength(text) + 2;
    auto* copy = reinterpret_cast<UTF16Char*>(Ptr_New(static_cast<std::int32_t>(bytes)));
    if (copy != nullptr) {
        Mem_Copy(copy, text, bytes);
    }
    return copy;
}

UTF16Char* UStr_Copy(UTF16Char* destination, const UTF16Char* source) {
    Mem_Move(destination, source, UStr_ByteLength(source) + 2);
    return destination;
}

UTF16Char* UStr_Append(UTF16Char* destination, const UTF16Char* source) {
    UStr_Copy(destination + UnitLength(destination), source);
    return destination;
}

UTF16Char* UStr_CopyBounded(UTF16Char* destination, const UTF16Char* source, std::uint32_t capacity,
                            std::uint32_t limit) {
    return CopyMapped(destination, source, capacity, limit, Identity);
}

UTF16Char* UStr_AppendBounded(UTF16Char* destination, const UTF16Char* source,
                              std::uint32_t capacity, std::uint32_t limit) {
    AppendPoint at = FindAppendPoint(destination, capacity, limit);
    if (at.end != nullptr) {
        UStr_CopyBounded(at.end, source, at.capacity, at.limit);
    }
    return destination;
}

int UStr_Compare(const UTF16Char* a, const UTF16Char* b) {
    return CompareCodePoints(a, kUStrNoLimit, b, kUStrNoLimit, kUStrNoLimit);
}

int UStr_CompareN(const UTF16Char* a, const UTF16Char* b, std::uint32_t n) {
    return CompareCodePoints(a, kUStrNoLimit, b, kUStrNoLimit, n);
}

int UStr_CompareLen(const UTF16Char* a, std::uint32_t lengthA, const UTF16Char* b,
                    std::uint32_t lengthB) {
    if (lengthA == kUStrNoLimit) {
        lengthA = UnitLength(a);
    }
    if (lengthB == kUStrNoLimit) {
        lengthB = UnitLength(b);
    }
    // Explicit lengths may run over 0 units, so the end is the length alone.
    return CompareCodePoints(a, lengthA, b, lengthB, kUStrNoLimit, false);
}

UTF16Char* UStr_NextToken(UTF16Char* text, std::uint32_t delimiter, UTF16Char** position) {
    UTF16Char* start = (position != nullptr && *position != nullptr) ? *position : text;
    if (position != nullptr) {
        *position = const_cast<UTF16Char*>(kEmptyText);
    }
    if (start == nullptr || *start == 0) {
        return nullptr;
    }
    for (UTF16Char* p = start; *p != 0;) {
        unsigned n;
        if (Decode(p, &n) == delimiter) {
            *p = 0;
            if (position != nullptr) {
                *position = p + n;
            }
            break;
        }
        p += n;
    }
    return start;
}

UTF16Char* UStr_TokenizeSet(UTF16Char* text, const UTF16Char* set, UTF16Char** position) {
    UTF16Char* p = text;
    if (text != nullptr) {
        if (position != nullptr) {
            *position = text;
        }
    } else {
        p = position != nullptr ? *position : nullptr;
    }
    if (p == nullptr) {
        return nullptr;
    }
    unsigned n;
    while (*p != 0 && InSet(Decode(p, &n), set)) {
        p += n;
    }
    if (*p == 0) {
        if (position != nullptr) {
            *position = nullptr;
        }
        return nullptr;
    }
    UTF16Char* token = p;
    while (*p != 0 && !InSet(Decode(p, &n), set)) {
        p += n;
    }
    UTF16Char* next = nullptr;
    if (*p != 0) {
        Decode(p, &n);
        *p = 0;
        next = p + n;
    }
    if (position != nullptr) {
        *position = next;
    }
    return token;
}

UTF16Char* UStr_FindAnyOf(const UTF16Char* text, const UTF16Char* set) {
    for (const UTF16Char* p = text; p != nullptr && *p != 0;) {
        unsigned n;
        if (InSet(Decode(p, &n), set)) {
            return const_cast<UTF16Char*>(p);
        }
        p += n;
    }
    return nullptr;
}

std::uint32_t UStr_Span(const UTF16Char* text, const UTF16Char* set, int inSet) {
    std::uint32_t i = 0;
    while (text != nullptr && text[i] != 0) {
        unsigned n;
        if (InSet(Decode(text + i, &n), set) == (inSet != 0)) {
            return i;
        }
        i += n;
    }
    return ~i;
}

std::uint32_t UStr_SpanIn(const UTF16Char* text, const UTF16Char* set) {
    std::uint32_t i = UStr_Span(text, set, 0);
    return (i & 0x80000000u) ? ~i : i;
}

std::uint32_t UStr_SpanNotIn(const UTF16Char* text, const UTF16Char* set) {
    std::uint32_t i = UStr_Span(text, set, 1);
    return (i & 0x80000000u) ? ~i : i;
}

int UStr_ForEach(const UTF16Char* text, UStrForEachProc callback, void* reference) {
    std::uint32_t index = 0;
    for (const UTF16Char* p = text; p != nullptr && callback != nullptr && *p != 0; ++index) {
        unsigned n;
        std::uint32_t cp = Decode(p, &n);
        if (callback(text, reference, cp, index, n) <= 0) {
            return 1;
        }
        p += n;
    }
    return 0;
}

std::uint32_t UStr_ToUpperChar(std::uint32_t cp) {
    if (cp < 128) {
        return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    }
    if (MapsToItself(cp)) {
        return cp;
    }
    if (cp <= 0xFFFF) {
        return MapCase(cp, kUpperRanges);
    }
    return (cp >= 0x10428 && cp <= 0x1044F) ? cp - 40 : cp;
}

std::uint32_t UStr_ToLowerChar(std::uint32_t cp) {
    if (cp < 128) {
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    }
    if (MapsToItself(cp)) {
        return cp;
    }
    if (cp <= 0xFFFF) {
        return MapCase(cp, kLowerRanges);
    }
    return (cp >= 0x10400 && cp <= 0x10427) ? cp + 40 : cp;
}

UTF16Char* UStr_CopyUpper(UTF16Char* destination, const UTF16Char* source, std::uint32_t capacity,
                          std::uint32_t limit) {
    return CopyMapped(destination, source, capacity, limit, UStr_ToUpperChar);
}

UTF16Char* UStr_CopyLower(UTF16Char* destination, const UTF16Char* source, std::uint32_t capacity,
                          std::uint32_t limit) {
    return CopyMapped(destination, source, capacity, limit, UStr_ToLowerChar);
}

bool UStr_IsDigit(std::uint32_t cp) {
    return cp >= '0' && cp <= '9';
}

std::uint32_t UStr_DigitValue(std::uint32_t cp) {
    return UStr_IsDigit(cp) ? cp - '0' : 0;
}

UTF16Char UStr_DigitChar(std::uint32_t value, std::uint32_t base) {
    if (base > 36 || value >= base) {
        return 0;
    }
    return static_cast<UTF16Char>(value < 10 ? '0' + value : 'A' + value - 10);
}

UTF16Char* UStr_Format(UTF16Char* buffer, const UTF16Char* format, ...) {
    va_list args;
    va_start(args, format);
    UStr_VFormat(buffer, 0xFFFFFFFF, kUStrNoLimit, format, args);
    va_end(args);
    return buffer;
}

UTF16Char* UStr_FormatN(UTF16Char* buffer, std::uint32_t capacity, std::uint32_t limit,
                        const UTF16Char* format, ...) {
    va_list args;
    va_start(args, format);
    UStr_VFormat(buffer, capacity, limit, format, args);
    va_end(args);
    return buffer;
}

UTF16Char* UStr_VFormat(UTF16Char* buffer, std::uint32_t capacity, std::uint32_t limit,
                        const UTF16Char* format, va_list args) {
    const std::int64_t room = RoomBeforeTerminator(capacity);
    if (buffer == nullptr || room < 0) {
        return buffer;
    }
    va_list ap;
    va_copy(ap, args);
    Out out{buffer, std::uint64_t(room), limit};
    const UTF16Char* f = format;
    while (f != nullptr && *f != 0 && !out.full) {
        if (*f != '%') {
            unsigned n;
            out.Put(Decode(f, &n));
            f += n;
            continue;
        }
        const UTF16Char* start = f++;
        if (*f == '%') {
            out.Put('%');
            ++f;
            continue;
        }
        FormatConversion::Conversion c;
        FormatConversion::readConversion(f, ap, c);
        if (*f != 0 && Convert(out, *f, c, ap)) {
            ++f;
            continue;
        }
        // Not a conversion: the text from '%' to this character is copied as it stands.
        const UTF16Char* stop = *f != 0 ? f + 1 : f;
        for (const UTF16Char* p = start; p < stop && !out.full; ++p) {
            out.Put(*p);
        }
        f = stop;
    }
    va_end(ap);
    *out.end = 0;
    return buffer;
}

UTF16Char* UStr_FromMacRoman(UTF16Char* destination, const char* text, std::uint32_t capacity,
                             std::uint32_t limit) {
    return WidenMac(destination, text, capacity, limit);
}

UTF16Char* UStr_AppendMacRoman(UTF16Char* destination, const char* text, std::uint32_t capacity,
                               std::uint32_t limit) {
    AppendPoint at = FindAppendPoint(destination, capacity, limit);
    if (at.end != nullptr) {
        WidenMac(at.end, text, at.capacity, at.limit);
    }
    return destination;
}

char* UStr_ToMacRoman(char* destination, const UTF16Char* text, std::uint32_t size,
                      std::uint32_t limit) {
    if (destination == nullptr || size == 0) {
        return destination;
    }
    std::uint32_t n =
        text == nullptr ? 0 : NarrowToMac(destination, size - 1, text, kUStrNoLimit, limit);
    destination[n] = 0;
    return destination;
}

char* CStr_AppendUStrAsMac(char* destination, const UTF16Char* text, std::uint32_t size,
                           std::uint32_t limit) {
    if (destination == nullptr) {
        return destination;
    }
    std::uint32_t length = 0;
    while (length < size && destination[length] != 0) {
        ++length;
    }
    if (length < size) {
        UStr_ToMacRoman(destination + length, text, size - length, limit);
    }
    return destination;
}

std::uint32_t UStr_ByteSizeOfCStr(const char* text) {
    return MacLength(text) * 2;
}

UTF16Char* UStr_FromUTF8(UTF16Char* destination, const char* source, std::uint32_t capacity,
                         std::uint32_t limit) {
    return UTF8_CopyAsUTF16(destination, reinterpret_cast<const UTF8Char*>(source), capacity & ~1u,
                            limit, true);
}

char* UStr_ToUTF8(char* destination, const UTF16Char* source, std::uint32_t capacity,
                  std::uint32_t limit) {
    UTF16_CopyAsUTF8(reinterpret_cast<UTF8Char*>(destination), source, capacity, limit, true);
    return destination;
}

UTF16Char* UStr_FromUTF32(UTF16Char* destination, const UTF32Char* source, std::uint32_t capacity,
                          std::uint32_t limit) {
    return UTF32_CopyAsUTF16(destination, source, capacity & ~1u, limit, true);
}

UTF32Char* UStr_ToUTF32(UTF32Char* destination, const UTF16Char* source, std::uint32_t capacity,
                        std::uint32_t limit) {
    return UTF16_CopyAsUTF32(destination, source, capacity & ~3u, limit, true);
}

UTF16Char* UStr_AppendUTF32(UTF16Char* destination, const UTF32Char* source, std::uint32_t capacity,
                            std::uint32_t limit) {
    AppendPoint at = FindAppendPoint(destination, capacity, limit);
    if (at.end != nullptr) {
        UStr_FromUTF32(at.end, source, at.capacity, at.limit);
    }
    return destination;
}

const UTF16Char* UStr_Literal(const wchar_t* literal) {
    if (literal == nullptr) {
        return kEmptyText;
    }
    const std::uint32_t keyLength =
        static_cast<std::uint32_t>((std::wcslen(literal) + 1) * sizeof(wchar_t));
    return CachedLiteral(
        gWideLiterals, literal, keyLength, [&](UTF16Char* buffer, std::uint32_t size) {
            UStr_FromUTF32(buffer, reinterpret_cast<const UTF32Char*>(literal), size, kUStrNoLimit);
        });
}

const UTF16Char* UStr_LiteralFromC(const char* literal) {
    if (literal == nullptr) {
        return kEmptyText;
    }
    return CachedLiteral(gNarrowLiterals, literal, MacLength(literal) + 1,
                         [&](UTF16Char* buffer, std::uint32_t size) {
                             UStr_FromMacRoman(buffer, literal, size, kUStrNoLimit);
                         });
}

Handle Handle_UTF16ToMac(Handle source) {
    Handle result = Handle_New(0);
    if (result != nullptr && Handle_SetMacFromUTF16(result, source) != kLibNoErr) {
        Handle_Dispose(result);
        return nullptr;
    }
    return result;
}

Handle Handle_MacToUTF16(Handle source, bool withBOM) {
    Handle result = Handle_New(0);
    if (result != nullptr && Handle_SetUTF16FromMac(result, source, withBOM) != kLibNoErr) {
        Handle_Dispose(result);
        return nullptr;
    }
    return result;
}

OSStatus Handle_SetMacFromUTF16(Handle destination, Handle source) {
    if (destination == nullptr || source == nullptr) {
        return kLibErrBadArgument;
    }
    if (Handle_IsLocked(destination)) {
        return kLibErrBadState;
    }
    std::uint32_t units;
    const UTF16Char* text = UTF16Contents(source, &units);
    // At most one byte per unit.
    OSStatus status = Handle_SetSize(destination, units);
    if (status != kLibNoErr) {
        return status;
    }
    text = UTF16Contents(source, &units);
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < units;) {
        unsigned step = 1;
        std::uint32_t cp = (i + 1 < units) ? Decode(text + i, &step) : text[i];
        (*destination)[n++] = static_cast<char>(TextEnc_UnicodeToMac(cp));
        i += step;
    }
    return Handle_SetSize(destination, n);
}

OSStatus Handle_SetUTF16FromMac(Handle destination, Handle source, bool withBOM) {
    if (destination == nullptr || source == nullptr) {
        return kLibErrBadArgument;
    }
    if (Handle_IsLocked(destination)) {
        return kLibErrBadState;
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(Handle_GetSize(source));
    const std::uint32_t lead = withBOM ? 1 : 0;
    OSStatus status = Handle_SetSize(destination, (bytes + lead) * 2);
    if (status != kLibNoErr) {
        return status;
    }
    auto* out = reinterpret_cast<UTF16Char*>(*destination);
    const auto* in = reinterpret_cast<const unsigned char*>(*source);
    if (withBOM) {
        out[0] = 0xFEFF;
    }
    for (std::uint32_t i = 0; i < bytes; ++i) {
        out[lead + i] = TextEnc_MacToUnicode(in[i]);
    }
    return kLibNoErr;
}
