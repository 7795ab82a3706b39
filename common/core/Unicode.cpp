#include "core/Unicode.h"

#include <cstddef>

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
bool IsSurrogate(uint32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// Continuation bytes after a UTF-8 lead byte, or -1 for a byte that cannot lead.
int TrailingBytes(UTF8Char lead) {
    if (lead < 0x80) {
        return 0;
    }
    if (lead < 0xC2 || lead > 0xF4) {
        return -1;
    }
    if (lead < 0xE0) {
        return 1;
    }
    return lead < 0xF0 ? 2 : 3;
}

// Whether byte b may stand at position index (1 to 3) of a sequence led by lead.
bool IsLegalContinuation(UTF8Char lead, int index, UTF8Char b) {
    UTF8Char low = 0x80;
    UTF8Char high = 0xBF;
    if (index == 1) {
        switch (lead) {
        case 0xE0:
            low = 0xA0;
            break;
        case 0xED:
            high = 0x9F;
            break;
        case 0xF0:
            low = 0x90;
            break;
        case 0xF4:
            high = 0x8F;
            break;
        default:
            break;
        }
    }
    return b >= low && b <= high;
}

struct Decoded {
    int stop;      // -1 when a character was decoded, else the step result
    uint32_t cp;   // the code point
    unsigned used; // source units it took
};

constexpr int kDecodedOk = -1;

Decoded Decode(const UTF32Char* src, const UTF32Char*, uint32_t flags) {
    uint32_t cp = src[0];
    if ((flags & kUnicodeStrict) && (IsSurrogate(cp) || cp > kMaxCodePoint)) {
        return {kUnicodeStopIllegal, 0, 0};
    }
    if (cp > kMaxCodePoint) {
        cp = kReplacementCharacter;
    }
    return {kDecodedOk, cp, 1};
}

Decoded Decode(const UTF16Char* src, const UTF16Char* end, uint32_t flags) {
    uint32_t u = src[0];
    if (IsHighSurrogate(u)) {
        // Without an end the text is 0-terminated, so the next unit can be read.
        bool haveNext = end == nullptr || src + 1 < end;
        if (haveNext && IsLowSurrogate(src[1])) {
            return {kDecodedOk, (u << 10) + src[1] - 0x35FDC00u, 2};
        }
    }
    if ((flags & kUnicodeStrict) && IsSurrogate(u)) {
        return {kUnicodeStopIllegal, 0, 0};
    }
    return {kDecodedOk, u, 1};
}

Decoded Decode(const UTF8Char* src, const UTF8Char* end, uint32_t) {
    UTF8Char lead = src[0];
    int extra = TrailingBytes(lead);
    if (extra < 0) {
        return {kUnicodeStopIllegal, 0, 0};
    }
    // Byte by byte, so a 0-terminated text is never read past its terminator (0 is never a
    // continuation byte).
    uint32_t cp = extra == 0 ? lead : (lead & (0x3F >> extra));
    for (int i = 1; i <= extra; ++i) {
        if (end != nullptr && src + i >= end) {
            return {kUnicodeStopPartial, 0, 0};
        }
        if (!IsLegalContinuation(lead, i, src[i])) {
            return {kUnicodeStopIllegal, 0, 0};
        }
        cp = (cp << 6) | (src[i] & 0x3F);
    }
    return {kDecodedOk, cp, static_cast<unsigned>(extra + 1)};
}

unsigned Encode(uint32_t cp, UTF32Char* out) {
    out[0] = cp;
    return 1;
}

unsigned Encode(uint32_t cp, UTF16Char* out) {
    if (cp < 0x10000) {
        out[0] = static_cast<UTF16Char>(cp);
        return 1;
    }
    out[0] = static_cast<UTF16Char>((cp >> 10) + 0xD7C0);
    out[1] = static_cast<UTF16Char>((cp & 0x3FF) | 0xDC00);
    return 2;
}

unsigned Encode(uint32_t cp, UTF8Char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<UTF8Char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<UTF8Char>(0xC0 | (cp >> 6));
        out[1] = static_cast<UTF8Char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<UTF8Char>(0xE0 | (cp >> 12));
        out[1] = static_cast<UTF8Char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<UTF8Char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<UTF8Char>(0xF0 | (cp >> 18));
    out[1] = static_cast<UTF8Char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<UTF8Char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<UTF8Char>(0x80 | (cp & 0x3F));
    return 4;
}

template <class S, class T>
int Step(const S** source, const S* sourceEnd, T** target, T* targetEnd, uint32_t* budget,
         uint32_t flags) {
    const S* src = *source;
    T* dst = *target;
    const bool counting = dst == nullptr;
    uintptr_t counted = 0;
    int result;
    for (;;) {
        if (sourceEnd != nullptr && src >= sourceEnd) {
            result = kUnicodeStopSourceEnd;
            break;
        }
        if (*budget == 0) {
            result = kUnicodeStopBudget;
            break;
        }
        if (*src == 0 && !(flags & kUnicodeNulIsText)) {
            result = kUnicodeStopNul;
            break;
        }
        Decoded d = Decode(src, sourceEnd, flags);
        if (d.stop != kDecodedOk) {
            result = d.stop;
            break;
        }
        T units[4];
        unsigned n = Encode(d.cp, units);
        if (counting) {
            counted += n;
        } else {
            if (targetEnd != nullptr && static_cast<size_t>(targetEnd - dst) < n) {
                result = kUnicodeStopTargetFull;
                break;
            }
            for (unsigned i = 0; i < n; ++i) {
                *dst++ = units[i];
            }
        }
        src += d.used;
        --*budget;
    }
    *source = src;
    // A counting step reports its count as an address from 0; it is never dereferenced.
    *target = counting ? reinterpret_cast<T*>(counted * sizeof(T)) : dst;
    return result;
}

// The forgiving loop of the wrappers: strict steps, and each unit that stops one with an illegal
// sequence becomes one replacement unit. Returns the units written (or counted when dest is
// null). A null sourceEnd means the text ends with its 0 unit; with an end, a sequence cut by
// the end is replaced like an illegal one.
template <class S, class T>
uint32_t ConvertLoosely(const S* text, const S* sourceEnd, T* dest, T* destEnd, uint32_t limit) {
    const S* src = text;
    T* dst = dest;
    uint32_t count = 0;
    uint32_t budget = limit;
    for (;;) {
        T* out = dst;
        int r = Step(&src, sourceEnd, &out, destEnd, &budget, kUnicodeStrict);
        uint32_t n = dest != nullptr
                         ? static_cast<uint32_t>(out - dst)
                         : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out) / sizeof(T));
        count += n;
        if (dest != nullptr) {
            dst += n;
        }
        if ((r != kUnicodeStopIllegal && r != kUnicodeStopPartial) || budget == 0) {
            break;
        }
        if (dest != nullptr) {
            if (destEnd != nullptr && dst >= destEnd) {
                break;
            }
            *dst++ = static_cast<T>(kUnicodeReplacementUnit);
        }
        ++count;
        ++src;
        --budget;
    }
    return count;
}

template <class S, class T> uint32_t SizeAs(const S* text) {
    if (text == nullptr) {
        return 0;
    }
    return ConvertLoosely<S, T>(text, nullptr, nullptr, nullptr, kUnicodeNoBound) *
           static_cast<uint32_t>(sizeof(T));
}

template <class S, class T>
T* CopyAs(T* destination, const S* text, uint32_t capacity, uint32_t limit, bool terminate) {
    if (destination == nullptr) {
        return destination;
    }
    T* end = nullptr;
    if (capacity != kUnicodeNoBound) {
        uint32_t units = capacity / static_cast<uint32_t>(sizeof(T));
        if (terminate) {
            if (units == 0) {
                return destination;
            }
            --units;
        }
        end = destination + units;
    }
    uint32_t n = text == nullptr ? 0 : ConvertLoosely<S, T>(text, nullptr, destination, end, limit);
    if (terminate) {
        destination[n] = 0;
    }
    return destination;
}

template <class S, class T>
uint32_t ConvertCounted(const S* source, uint32_t sourceBytes, T* destination,
                        uint32_t destinationBytes) {
    if (source == nullptr || sourceBytes < sizeof(S)) {
        return 0;
    }
    const S* end = source + sourceBytes / sizeof(S);
    T* destEnd = destination == nullptr ? nullptr : destination + destinationBytes / sizeof(T);
    return ConvertLoosely<S, T>(source, end, destination, destEnd, kUnicodeNoBound) *
           static_cast<uint32_t>(sizeof(T));
}

} // namespace

uint32_t UTF8_CountedToUTF16(const UTF8Char* source, uint32_t sourceBytes, UTF16Char* destination,
                             uint32_t destinationBytes) {
    return ConvertCounted(source, sourceBytes, destination, destinationBytes);
}

uint32_t UTF16_CountedToUTF8(const UTF16Char* source, uint32_t sourceBytes, UTF8Char* destination,
                             uint32_t destinationBytes) {
    return ConvertCounted(source, sourceBytes, destination, destinationBytes);
}

uint32_t UTF32_CountedToUTF16(const UTF32Char* source, uint32_t sourceBytes, UTF16Char* destination,
                              uint32_t destinationBytes) {
    return ConvertCounted(source, sourceBytes, destination, destinationBytes);
}

int UTF32_StepToUTF16(const UTF32Char** source, const UTF32Char* sourceEnd, UTF16Char** target,
                      UTF16Char* targetEnd, uint32_t* budget, uint32_t flags) {
    return Step(source, sourceEnd, target, targetEnd, budget, flags);
}

int UTF16_StepToUTF32(const UTF16Char** source, const UTF16Char* sourceEnd, UTF32Char** target,
                      UTF32Char* targetEnd, uint32_t* budget, uint32_t flags) {
    return Step(source, sourceEnd, target, targetEnd, budget, flags);
}

int UTF16_StepToUTF8(const UTF16Char** source, const UTF16Char* sourceEnd, UTF8Char** target,
                     UTF8Char* targetEnd, uint32_t* budget, uint32_t flags) {
    return Step(source, sourceEnd, target, targetEnd, budget, flags);
}

int UTF8_StepToUTF16(const UTF8Char** source, const UTF8Char* sourceEnd, UTF16Char** target,
                     UTF16Char* targetEnd, uint32_t* budget, uint32_t flags) {
    return Step(source, sourceEnd, target, targetEnd, budget, flags);
}

int UTF8_StepToUTF32(const UTF8Char** source, const UTF8Char* sourceEnd, UTF32Char** target,
                     UTF32Char* targetEnd, uint32_t* budget, uint32_t flags) {
    return Step(source, sourceEnd, target, targetEnd, budget, flags);
}

bool UTF8_IsLegal(const UTF8Char* bytes, uint32_t length) {
    if (bytes == nullptr || length < 1 || length > 4) {
        return false;
    }
    int extra = TrailingBytes(bytes[0]);
    if (extra < 0 || static_cast<uint32_t>(extra) + 1 != length) {
        return false;
    }
    for (int i = 1; i <= extra; ++i) {
        if (!IsLegalContinuation(bytes[0], i, bytes[i])) {
            return false;
        }
    }
    return true;
}

uint32_t UTF8_SizeAsUTF16(const UTF8Char* text, uint32_t) {
    return SizeAs<UTF8Char, UTF16Char>(text);
}
uint32_t UTF16_SizeAsUTF8(const UTF16Char* text, uint32_t) {
    return SizeAs<UTF16Char, UTF8Char>(text);
}
uint32_t UTF32_SizeAsUTF16(const UTF32Char* text, uint32_t) {
    return SizeAs<UTF32Char, UTF16Char>(text);
}
uint32_t UTF16_SizeAsUTF32(const UTF16Char* text, uint32_t) {
    return SizeAs<UTF16Char, UTF32Char>(text);
}

UTF16Char* UTF8_CopyAsUTF16(UTF16Char* destination, const UTF8Char* text, uint32_t capacity,
                            uint32_t limit, bool terminate) {
    return CopyAs(destination, text, capacity, limit, terminate);
}

UTF8Char* UTF16_CopyAsUTF8(UTF8Char* destination, const UTF16Char* text, uint32_t capacity,
                           uint32_t limit, bool terminate) {
    return CopyAs(destination, text, capacity, limit, terminate);
}

UTF16Char* UTF32_CopyAsUTF16(UTF16Char* destination, const UTF32Char* text, uint32_t capacity,
                             uint32_t limit, bool terminate) {
    return CopyAs(destination, text, capacity, limit, terminate);
}

UTF32Char* UTF16_CopyAsUTF32(UTF32Char* destination, const UTF16Char* text, uint32_t capacity,
                             uint32_t limit, bool terminate) {
    return CopyAs(destination, text, capacity, limit, terminate);
}
