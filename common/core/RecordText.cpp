#include "core/RecordText.h"

#include "core/CString.h"
#include "core/FormatConversion.h"
#include "core/Memory.h"
#include "core/UString.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<std::uint8_t, 256> MakeClasses() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        t[c] = 0x30;
    }
    for (int c = '0'; c <= '9'; ++c) {
        t[c] = kRecordClassKey;
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        t[c] = kRecordClassKey;
        t[c + 32] = kRecordClassKey;
    }
    t['_'] = kRecordClassKey;
    for (unsigned char c : {'#', '(', ')', '*', '+', ',', '-', '.', '/', ';', '?', '@'}) {
        t[c] = kRecordClassNotKey;
    }
    t['$'] = kRecordClassNotKey | kRecordClassDollar;
    t[' '] = kRecordClassNotKey | kRecordClassSpace;
    for (unsigned char c : {'\t', '\n', '\r'}) {
        t[c] = kRecordClassEscaped | kRecordClassSpace;
    }
    for (unsigned char c : {'!', ':', '<', '=', '>', '~'}) {
        t[c] = kRecordClassNotKey | kRecordClassOperator;
    }
    for (unsigned char c : {'[', '\\', ']', '^', '{', '|', '}', '`'}) {
        t[c] = kRecordClassNotKey | kRecordClassBracket;
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

// Class bits of a unit of the text form: UTF-16 characters above 127 count as key characters.
template <class Unit> std::uint8_t ClassOf(std::uint32_t u) {
    return (sizeof(Unit) == 2 && u > 127) ? kRecordClassKey : kClasses[u & 0xFF];
}

int HexValue(std::uint32_t c) {
    if (c >= '0' && c <= '9') {
        return int(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return int(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return int(c - 'a' + 10);
    }
    return -1;
}

// Unescapes n bytes in place; returns the new length.
std::uint32_t UnescapeBytes(unsigned char* p, std::uint32_t n) {
    if (n < 3) {
        return n;
    }
    std::uint32_t out = 0;
    std::uint32_t i = 0;
    while (i < n) {
        if (p[i] == '%' && i + 2 < n && HexValue(p[i + 1]) >= 0 && HexValue(p[i + 2]) >= 0) {
            int value = HexValue(p[i + 1]) * 16 + HexValue(p[i + 2]);
            p[out++] = value == 0 ? ' ' : static_cast<unsigned char>(value);
            i += 3;
        } else {
            p[out++] = p[i++];
        }
    }
    return out;
}

// The parser's view of its text: units, their count, and how a value becomes an entry.
template <class Unit> struct Source {
    const Unit* units;
    std::uint32_t count;
};

// Adds key and value to the record; values are unescaped first (8-bit directly, UTF-16 through
// UTF-8). Returns false when the record must be given up.
template <class Unit>
bool AddParsed(Record* record, Handle scratch, const Unit* key, std::uint32_t keyUnits,
               const Unit* value, std::uint32_t valueUnits, bool hasValue, std::uint8_t op) {
    const void* valueBytes = nullptr;
    std::uint32_t valueLength = 0;
    if (hasValue) {
        if (Handle_SetData(scratch, value, valueUnits * sizeof(Unit)) != kLibNoErr) {
            return false;
        }
        if constexpr (sizeof(Unit) == 1) {
            std::uint32_t n = UnescapeBytes(reinterpret_cast<unsigned char*>(*scratch), valueUnits);
            if (Handle_SetSize(scratch, n) != kLibNoErr) {
                return false;
            }
        } else if (Handle_PercentCodeUTF16(scratch, false) != kLibNoErr) {
            return false;
        }
        valueBytes = *scratch;
        valueLength = static_cast<std::uint32_t>(Handle_GetSize(scratch));
    }
    const std::uint32_t kind =
        sizeof(Unit) == 2 ? kRecordKeyUTF16 : (Record_GetFlags(record) & kRecordKeyKindMask);
    OSStatus status = Record_AddEntry(record, key, keyUnits * sizeof(Unit), valueBytes, valueLength,
                                      op, false, kind);
    return status == kLibNoErr || status == kLibErrExists;
}

enum class State { Between, Key, AfterKey, AfterOperator, BeforeValue, Bare, Quoted };

template <class Unit> bool Parse(Record* record, Source<Unit> text) {
    Handle scratch = Handle_New(0);
    if (scratch == nullptr) {
        return false;
    }
    const bool extended = Record_GetFlags(record) & kRecordExtended;
    const std::uint32_t keyMask = record->keyClassMask;
    State state = State::Between;
    std::uint8_t op = 0;
    std::uint32_t keyStart = 0;
    std::uint32_t keyEnd = 0;
    std::uint32_t valueStart = 0;
    std::uint32_t quote = 0;
    bool ok = true;
    auto addKeyOnly = [&]() {
        return AddParsed<Unit>(record, scratch, text.units + keyStart, keyEnd - keyStart, nullptr,
                               0, false, op);
    };
    // Positions run to the length inclusive; the end reads as 0. A 0 unit inside the text is
    // just an unexpected character.
    for (std::uint32_t i = 0; ok && i <= text.count; ++i) {
        const bool atEnd = i == text.count;
        const std::uint32_t c = atEnd ? 0 : text.units[i];
        const std::uint8_t cls = atEnd ? 0 : ClassOf<Unit>(c);
        const bool isKey = (cls & keyMask) != 0;
        const bool isSpace = (cls & kRecordClassSpace) != 0;
        const bool isOperator = c <= 127 && (extended ? (cls & kRecordClassOperator) : c == '=');
        switch (state) {
        case State::Between:
            if (isKey) {
                keyStart = i;
                state = State::Key;
            }
            break;
        case State::Key:
            if (isKey) {
                break;
            }
            keyEnd = i;
            if (atEnd) {
                op = 0;
                ok = addKeyOnly();
            } else if (isOperator) {
                op = static_cast<std::uint8_t>(c);
                state = State::AfterOperator;
            } else {
                op = 0;
                state = State::AfterKey;
            }
            break;
        case State::AfterKey:
            if (isOperator) {
                op = static_cast<std::uint8_t>(c);
                state = State::AfterOperator;
            } else if (atEnd || isKey) {
                ok = addKeyOnly();
                op = 0;
                keyStart = i;
                state = State::Key;
            }
            break;
        case State::AfterOperator:
            if (c == '=') {
                break;
            }
            if (atEnd) {
                ok = addKeyOnly();
                break;
            }
            if (isOperator || isSpace) {
                state = State::BeforeValue;
                break;
            }
            [[fallthrough]];
        case State::BeforeValue:
            if (atEnd) {
                ok = addKeyOnly();
            } else if (c == '"' || c == '\'' || c == '`') {
                quote = c;
                valueStart = i + 1;
                state = State::Quoted;
            } else if (!isSpace) {
                valueStart = i;
                state = State::Bare;
            }
            break;
        case State::Bare:
        case State::Quoted:
            if (atEnd || (state == State::Bare ? isSpace : c == quote)) {
                ok = AddParsed<Unit>(record, scratch, text.units + keyStart, keyEnd - keyStart,
                                     text.units + valueStart, i - valueStart, true, op);
                op = 0;
                state = State::Between;
            }
            break;
        }
    }
    Handle_Dispose(scratch);
    return ok;
}

template <class Unit> Record* ParseHandleAs(std::uint32_t flags, Handle text) {
    Record* record = Record_Create(flags);
    if (record == nullptr) {
        return nullptr;
    }
    const bool wasLocked = Handle_SetLock(text, true);
    Source<Unit> source{reinterpret_cast<const Unit*>(*text),
                        static_cast<std::uint32_t>(Handle_GetSize(text)) /
                            static_cast<std::uint32_t>(sizeof(Unit))};
    const bool ok = Parse(record, source);
    if (!wasLocked) {
        Handle_SetLock(text, false);
    }
    if (!ok) {
        Record_Dispose(record);
        return nullptr;
    }
    return record;
}

// Appends to the output handle, remembering the first failure.
template <class Unit> struct TextOut {
    Handle h;
    bool ok = true;
    void Put(const void* data, std::uint32_t units) {
        if (ok && units != 0) {
            ok = Handle_AppendData(h, data, units * sizeof(Unit)) == kLibNoErr;
        }
    }
    void PutChar(std::uint32_t c) {
        Unit u = static_cast<Unit>(c);
        Put(&u, 1);
    }
};

template <class Unit>
bool KeyIsWritable(const Unit* key, std::uint32_t units, std::uint32_t keyMask) {
    if (units == 0) {
        return false;
    }
    for (std::uint32_t i = 0; i < units; ++i) {
        std::uint32_t c = key[i];
        if (c == 0 || (c <= 126 && !(kClasses[c] & keyMask))) {
            return false;
        }
        if (sizeof(Unit) == 1 && c > 126 && !(kClasses[c] & keyMask)) {
            return false;
        }
    }
    return true;
}

enum class ValueForm { Bare, DoubleQuoted, SingleQuoted, Escaped };

template <class Unit> ValueForm FormOf(const Unit* value, std::uint32_t units) {
    bool allKey = units != 0;
    bool digitsThenPercent = units != 0 && value[units - 1] == '%';
    bool doubleOk = true;
    bool singleOk = true;
    for (std::uint32_t i = 0; i < units; ++i) {
        const std::uint32_t c = value[i];
        if (sizeof(Unit) == 2 && c > 126) {
            return ValueForm::Escaped;
        }
        const std::uint8_t cls = kClasses[c];
        allKey = allKey && (cls & kRecordClassKey);
        if (i + 1 < units && !(c >= '0' && c <= '9')) {
            digitsThenPercent = false;
        }
        if (c == '"' || ((cls & kRecordClassEscaped) && c != '\'')) {
            doubleOk = false;
        }
        if (c == '\'' || ((cls & kRecordClassEscaped) && c != '"')) {
            singleOk = false;
        }
    }
    if (allKey || digitsThenPercent) {
        return ValueForm::Bare;
    }
    if (doubleOk) {
        return ValueForm::DoubleQuoted;
    }
    return singleOk ? ValueForm::SingleQuoted : ValueForm::Escaped;
}

template <class Unit>
bool WriteValue(TextOut<Unit>& out, Handle scratch, const Unit* value, std::uint32_t units) {
    const ValueForm form = FormOf(value, units);
    out.PutChar('=');
    if (form == ValueForm::Bare) {
        out.Put(value, units);
        out.PutChar(' ');
        return out.ok;
    }
    if (form != ValueForm::Escaped) {
        const std::uint32_t q = form == ValueForm::DoubleQuoted ? '"' : '\'';
        out.PutChar(q);
        out.Put(value, units);
        out.PutChar(q);
        out.PutChar(' ');
        return out.ok;
    }
    if (Handle_SetData(scratch, value, units * sizeof(Unit)) != kLibNoErr) {
        return false;
    }
    OSStatus status =
        sizeof(Unit) == 1 ? Handle_PercentEscape(scratch) : Handle_PercentCodeUTF16(scratch, true);
    if (status != kLibNoErr) {
        return false;
    }
    out.PutChar('"');
    out.Put(*scratch, static_cast<std::uint32_t>(Handle_GetSize(scratch)) / sizeof(Unit));
    out.PutChar('"');
    out.PutChar(' ');
    return out.ok;
}

template <class Unit> Handle WriteRecord(Record* record) {
    Handle result = Handle_New(0);
    Handle scratch = Handle_New(0);
    bool ok = result != nullptr && scratch != nullptr;
    TextOut<Unit> out{result};
    for (RecordEntry* e = ok ? record->first : nullptr; ok && e != nullptr; e = e->orderNext) {
        const auto* key = static_cast<const Unit*>(e->key);
        const std::uint32_t keyUnits = e->keyLength / sizeof(Unit);
        if (!KeyIsWritable(key, keyUnits, record->keyClassMask)) {
            continue;
        }
        out.Put(key, keyUnits);
        if (e->op != 0 && e->op != '=') {
            out.PutChar(e->op);
        }
        const auto* value = reinterpret_cast<const Unit*>(RecordEntry_Value(e));
        const std::uint32_t valueUnits = e->valueLength / sizeof(Unit);
        if ((e->op == 0 || e->op == '=') && (valueUnits == 0 || value[0] == 0)) {
            out.PutChar(' ');
        } else {
            ok = WriteValue(out, scratch, value, valueUnits);
        }
        ok = ok && out.ok;
    }
    Handle_Dispose(scratch);
    if (!ok) {
        Handle_Dispose(result);
        return nullptr;
    }
    return result;
}

std::uint32_t KeyKind(std::uint32_t flags) {
    return flags & kRecordKeyKindMask;
}

} // namespace

std::uint8_t RecordText_CharClass(unsigned char c) {
    return kClasses[c];
}

Record* Record_FromHandle(std::uint32_t flags, Handle text) {
    if (text == nullptr || *text == nullptr) {
        return nullptr;
    }
    if (flags & kRecordExtended) {
        flags |= kRecordIgnoreCase;
    }
    if (KeyKind(flags) == kRecordKeyUTF16) {
        return ParseHandleAs<UTF16Char>(flags, text);
    }
    return ParseHandleAs<unsigned char>(flags, text);
}

Record* Record_FromCString(std::uint32_t flags, const char* text) {
    if (text == nullptr || KeyKind(flags) == kRecordKeyUTF16) {
        return nullptr;
    }
    Handle h = Handle_FromData(text, static_cast<std::int32_t>(CStr_Length(text)));
    if (h == nullptr) {
        return nullptr;
    }
    Record* record = Record_FromHandle(flags, h);
    Handle_Dispose(h);
    return record;
}

Record* Record_FromUTF16(std::uint32_t flags, const UTF16Char* text) {
    if (text == nullptr || KeyKind(flags) == kRecordKeyBytes) {
        return nullptr;
    }
    Handle h = Handle_FromData(text, static_cast<std::int32_t>(UStr_ByteLength(text)));
    if (h == nullptr) {
        return nullptr;
    }
    Record* record = Record_FromHandle(flags | kRecordUTF16, h);
    Handle_Dispose(h);
    return record;
}

Handle Record_ToHandle(Record* record) {
    if (!Record_IsValid(record)) {
        return nullptr;
    }
    return KeyKind(record->flags) == kRecordKeyUTF16 ? Record_ToUTF16Text(record)
                                                     : Record_ToText(record);
}

Handle Record_ToText(Record* record) {
    if (record == nullptr || KeyKind(record->flags) == kRecordKeyUTF16) {
        return nullptr;
    }
    return WriteRecord<unsigned char>(record);
}

Handle Record_ToUTF16Text(Record* record) {
    if (record == nullptr || KeyKind(record->flags) != kRecordKeyUTF16) {
        return nullptr;
    }
    return WriteRecord<UTF16Char>(record);
}

OSStatus Handle_PercentEscape(Handle h) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    const std::uint32_t n = static_cast<std::uint32_t>(Handle_GetSize(h));
    auto* p = reinterpret_cast<unsigned char*>(*h);
    std::uint32_t escapes = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        escapes += (kClasses[p[i]] & kRecordClassEscaped) ? 1 : 0;
    }
    // A final '%' stays when nothing before it is escaped ("50%", "abc%").
    const bool finalPercentStays = n != 0 && p[n - 1] == '%' && escapes == 1;
    if (finalPercentStays) {
        escapes = 0;
    }
    if (escapes == 0) {
        return kLibNoErr;
    }
    // Resized once up front, so a failure leaves the contents as they were.
    OSStatus status = Handle_SetSize(h, n + 2 * escapes);
    if (status != kLibNoErr) {
        return status;
    }
    p = reinterpret_cast<unsigned char*>(*h);
    std::uint32_t out = n + 2 * escapes;
    for (std::uint32_t i = n; i-- > 0;) {
        const unsigned char c = p[i];
        if (kClasses[c] & kRecordClassEscaped) {
            p[--out] = static_cast<unsigned char>(FormatConversion::kUpperDigits[c & 0xF]);
            p[--out] = static_cast<unsigned char>(FormatConversion::kUpperDigits[c >> 4]);
            p[--out] = '%';
        } else {
            p[--out] = c;
        }
    }
    return kLibNoErr;
}

OSStatus Handle_PercentUnescape(Handle h) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    const std::uint32_t n = static_cast<std::uint32_t>(Handle_GetSize(h));
    if (n < 3) {
        return kLibNoErr;
    }
    if (Handle_IsLocked(h)) {
        return kLibErrBadState;
    }
    // Decoded aside: a shrink that fails must leave the handle as it was.
    std::vector<unsigned char> bytes(reinterpret_cast<unsigned char*>(*h),
                                     reinterpret_cast<unsigned char*>(*h) + n);
    const std::uint32_t size = UnescapeBytes(bytes.data(), n);
    if (OSStatus status = Handle_SetSize(h, size); status != kLibNoErr) {
        return status;
    }
    std::memcpy(*h, bytes.data(), size);
    return kLibNoErr;
}

OSStatus Handle_PercentCodeUTF16(Handle h, bool escape) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(Handle_GetSize(h));
    const auto* units = reinterpret_cast<const UTF16Char*>(*h);
    const std::uint32_t utf8Size = UTF16_CountedToUTF8(units, size, nullptr, 0);
    Handle utf8 = Handle_New(static_cast<std::int32_t>(utf8Size));
    if (utf8 == nullptr) {
        return kLibErrNoMemory;
    }
    UTF16_CountedToUTF8(units, size, reinterpret_cast<UTF8Char*>(*utf8), utf8Size);
    OSStatus status = escape ? Handle_PercentEscape(utf8) : Handle_PercentUnescape(utf8);
    if (status == kLibNoErr) {
        const auto* bytes = reinterpret_cast<const UTF8Char*>(*utf8);
        const std::uint32_t n = static_cast<std::uint32_t>(Handle_GetSize(utf8));
        const std::uint32_t wide = UTF8_CountedToUTF16(bytes, n, nullptr, 0);
        status = Handle_SetSize(h, wide);
        if (status == kLibNoErr) {
            UTF8_CountedToUTF16(bytes, n, reinterpret_cast<UTF16Char*>(*h), wide);
        }
    }
    Handle_Dispose(utf8);
    return status;
}
