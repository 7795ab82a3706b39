#include "core/Record.h"

#include "core/CString.h"
#include "core/Memory.h"
#include "core/RecordText.h"
#include "core/UString.h"

#include <cstddef>
#include <mutex>
#include <string>

namespace {

constexpr std::uint32_t kSmallBuckets = 23;
constexpr std::uint32_t kLargeBuckets = 997;

// Every live record, newest first.
std::mutex gRecordsMutex;
Record* gRecords = nullptr;

RecordEntry** Buckets(const Record* record) {
    return reinterpret_cast<RecordEntry**>(const_cast<Record*>(record) + 1);
}

std::uint32_t KeyKindOf(const Record* record) {
    return record->flags & kRecordKeyKindMask;
}

std::uint32_t Mix(std::uint32_t h, std::uint32_t c) {
    return (h << 2) ^ (h >> 29) ^ c;
}

std::uint8_t UpperAscii(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

// The next code point of a UTF-16 text, a high surrogate combining with the unit after it.
std::uint32_t NextCodePoint(const UTF16Char*& p) {
    std::uint32_t u = *p++;
    if (u >= 0xD800 && u <= 0xDBFF && *p != 0) {
        u = (u << 10) + *p++ - 0x35FDC00u;
    }
    return u;
}

template <class MapFn> std::uint32_t HashUTF16(const void* key, MapFn map) {
    std::uint32_t h = 0;
    for (auto* p = static_cast<const UTF16Char*>(key); *p != 0;) {
        h = Mix(h, map(NextCodePoint(p)));
    }
    return h;
}

std::size_t Padded4(std::size_t n) {
    return (n + 3) & ~std::size_t(3);
}

std::size_t ValueOffset() {
    return Padded4(sizeof(RecordEntry));
}

std::uint32_t Measure(const void* text, std::uint32_t kind) {
    if (text == nullptr) {
        return 0;
    }
    return kind == kRecordKeyUTF16 ? UStr_ByteLength(static_cast<const UTF16Char*>(text))
                                   : CStr_Length(static_cast<const char*>(text));
}

bool KeyInClass(const Record* record, const void* key, std::uint32_t keyLength) {
    auto* bytes = static_cast<const unsigned char*>(key);
    for (std::uint32_t i = 0; i < keyLength; ++i) {
        if (bytes[i] == 0 || (RecordText_CharClass(bytes[i]) & record->keyClassMask) == 0) {
            return false;
        }
    }
    return true;
}

// Upper-cases a stored UTF-16 key in place, code point by code point (pairs stay pairs).
void UpperUTF16InPlace(UTF16Char* units, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count;) {
        std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            std::uint32_t upper = UStr_ToUpperChar((u << 10) + units[i + 1] - 0x35FDC00u);
            if (upper > 0xFFFF) {
                units[i] = static_cast<UTF16Char>((upper >> 10) + 0xD7C0);
                units[i + 1] = static_cast<UTF16Char>((upper & 0x3FF) | 0xDC00);
            }
            i += 2;
            continue;
        }
        std::uint32_t upper = UStr_ToUpperChar(u);
        if (upper <= 0xFFFF) {
            units[i] = static_cast<UTF16Char>(upper);
        }
        ++i;
    }
}

// Copies the key behind the value, upper-cased when the record ignores case.
void StoreKey(const Record* record, unsigned char* at, const void* key, std::uint32_t keyLength,
              bool utf16) {
    if (keyLength == 0) {
        return;
    }
    Mem_Copy(at, key, keyLength);
    if (!(record->flags & kRecordIgnoreCase)) {
        return;
    }
    if (utf16) {
        UpperUTF16InPlace(reinterpret_cast<UTF16Char*>(at), keyLength / 2);
        return;
    }
    for (std::uint32_t i = 0; i < keyLength; ++i) {
        at[i] = UpperAscii(at[i]);
    }
}

// terminator: 2 bytes for keys and values of the UTF-16 kind, else 1. utf16Case: the key is
// upper-cased as UTF-16 (a UTF-16 record) rather than byte by byte.
RecordEntry* NewEntry(const Record* record, const void* key, std::uint32_t keyLength,
                      const void* value, std::uint32_t valueLength, std::uint8_t op,
                      std::uint32_t terminator, bool utf16Case) {
    const std::size_t valueSpace = Padded4(std::size_t(valueLength) + terminator);
    const std::size_t total = ValueOffset() + valueSpace + keyLength + terminator;
    if (total > 0x7FFFFFFF) {
        return nullptr;
    }
    auto* block = reinterpret_cast<unsigned char*>(Ptr_NewClear(static_cast<std::int32_t>(total)));
    if (block == nullptr) {
        return nullptr;
    }
    auto* entry = reinterpret_cast<RecordEntry*>(block);
    unsigned char* valueAt = block + ValueOffset();
    if (valueLength != 0) {
        Mem_Copy(valueAt, value, valueLength);
    }
    unsigned char* keyAt = valueAt + valueSpace;
    StoreKey(record, keyAt, key, keyLength, utf16Case);
    entry->key = keyAt;
    entry->keyLength = keyLength;
    entry->valueLength = valueLength;
    entry->op = op;
    return entry;
}

std::uint32_t BucketOf(const Record* record, const void* key, std::uint32_t keyLength) {
    return record->hash(key, keyLength) % record->bucketCount;
}

void Unlink(Record* record, RecordEntry* entry) {
    RecordEntry** link = &Buckets(record)[BucketOf(record, entry->key, entry->keyLength)];
    while (*link != nullptr && *link != entry) {
        link = &(*link)->chainNext;
    }
    if (*link == entry) {
        *link = entry->chainNext;
    }
    (entry->orderPrev ? entry->orderPrev->orderNext : record->first) = entry->orderNext;
    (entry->orderNext ? entry->orderNext->orderPrev : record->last) = entry->orderPrev;
}

void FreeEntries(Record* record) {
    RecordEntry* entry = record->first;
    while (entry != nullptr) {
        RecordEntry* next = entry->orderNext;
        Ptr_Dispose(entry);
        entry = next;
    }
    Mem_Zero(Buckets(record), record->bucketCount * sizeof(RecordEntry*));
    record->first = nullptr;
    record->last = nullptr;
    record->cursorEntry = nullptr;
    record->cursorIndex = 0;
}

// Byte keys ignoring case compare as text ignoring case: up to the first 0 byte. These forms also
// stop at the length, so a counted probe without a terminator is never read past its end.
std::uint32_t TextLength(const void* key, std::uint32_t length) {
    auto* p = static_cast<const unsigned char*>(key);
    std::uint32_t n = 0;
    while (n < length && p[n] != 0) {
        ++n;
    }
    return n;
}

std::uint32_t HashBytesAsText(const void* key, std::uint32_t length) {
    std::uint32_t h = 0;
    auto* p = static_cast<const unsigned char*>(key);
    for (std::uint32_t i = 0, n = TextLength(key, length); i < n; ++i) {
        h = Mix(h, UpperAscii(p[i]));
    }
    return h;
}

bool EqualBytesAsText(const void* stored, std::uint32_t storedLength, const void* probe,
                      std::uint32_t probeLength) {
    const std::uint32_t n = TextLength(stored, storedLength);
    if (TextLength(probe, probeLength) != n) {
        return false;
    }
    auto* a = static_cast<const unsigned char*>(stored);
    auto* b = static_cast<const unsigned char*>(probe);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (a[i] != UpperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

void ChooseProcedures(Record* record) {
    const std::uint32_t kind = KeyKindOf(record);
    const bool noCase = record->flags & kRecordIgnoreCase;
    if (kind == kRecordKeyUTF16) {
        record->hash = noCase ? Record_HashUTF16NoCase : Record_HashUTF16;
        record->equal = noCase ? Record_EqualUTF16NoCase : Record_EqualUTF16;
    } else if (kind == kRecordKeyBytes) {
        record->hash = noCase ? HashBytesAsText : Record_HashBytes;
        record->equal = noCase ? EqualBytesAsText : Record_EqualBytes;
    } else {
        record->hash = noCase ? Record_HashCStringNoCase : Record_HashCString;
        record->equal = noCase ? Record_EqualCStringNoCase : Record_EqualCString;
    }
}

// Under gRecordsMutex.
bool IsLiveLocked(const void* pointer) {
    for (Record* r = gRecords; r != nullptr; r = r->nextRecord) {
        if (r == pointer) {
            return true;
        }
    }
    return false;
}

// The entry that holds value, searched in the chain of key so that a foreign pointer is harmless.
RecordEntry* EntryOfValue(RecordEntry* chain, const void* value) {
    for (RecordEntry* e = chain; e != nullptr; e = e->chainNext) {
        if (RecordEntry_Value(e) == value) {
            return e;
        }
    }
    return nullptr;
}

OSStatus AddText(Record* record, const char* key, const void* value, std::uint32_t length,
                 bool atFront) {
    std::uint8_t op = length != 0 ? '=' : 0;
    return Record_AddEntry(record, key, Measure(key, kRecordKeyText), value, length, op, atFront,
                           kRecordKeyText);
}

OSStatus AddUTF16(Record* record, const UTF16Char* key, const void* value, std::uint32_t length,
                  bool atFront) {
    std::uint8_t op = length != 0 ? '=' : 0;
    return Record_AddEntry(record, key, Measure(key, kRecordKeyUTF16), value, length, op, atFront,
                           kRecordKeyUTF16);
}

} // namespace

const char* RecordEntry_Value(const RecordEntry* entry) {
    return entry == nullptr ? nullptr : reinterpret_cast<const char*>(entry) + ValueOffset();
}

std::uint32_t Record_HashCString(const void* key, std::uint32_t) {
    std::uint32_t h = 0;
    for (auto* p = static_cast<const unsigned char*>(key); *p != 0; ++p) {
        h = Mix(h, *p);
    }
    return h;
}

std::uint32_t Record_HashCStringNoCase(const void* key, std::uint32_t) {
    std::uint32_t h = 0;
    for (auto* p = static_cast<const unsigned char*>(key); *p != 0; ++p) {
        h = Mix(h, UpperAscii(*p));
    }
    return h;
}

std::uint32_t Record_HashUTF16(const void* key, std::uint32_t) {
    return HashUTF16(key, [](std::uint32_t cp) { return cp; });
}

std::uint32_t Record_HashUTF16NoCase(const void* key, std::uint32_t) {
    return HashUTF16(key, UStr_ToUpperChar);
}

std::uint32_t Record_HashBytes(const void* key, std::uint32_t length) {
    std::uint32_t h = 0;
    auto* p = static_cast<const unsigned char*>(key);
    for (std::uint32_t i = 0; i < length; ++i) {
        h = Mix(h, p[i]);
    }
    return h;
}

bool Record_EqualCString(const void* stored, std::uint32_t, const void* probe, std::uint32_t) {
    return CStr_Compare(static_cast<const char*>(stored), static_cast<const char*>(probe)) == 0;
}

bool Record_EqualCStringNoCase(const void* stored, std::uint32_t, const void* probe,
                               std::uint32_t) {
    auto* a = static_cast<const unsigned char*>(stored);
    auto* b = static_cast<const unsigned char*>(probe);
    while (*a != 0 && *a == UpperAscii(*b)) {
        ++a;
        ++b;
    }
    return *a == 0 && *b == 0;
}

bool Record_EqualUTF16(const void* stored, std::uint32_t, const void* probe, std::uint32_t) {
    return UStr_Compare(static_cast<const UTF16Char*>(stored),
                        static_cast<const UTF16Char*>(probe)) == 0;
}

bool Record_EqualUTF16NoCase(const void* stored, std::uint32_t, const void* probe, std::uint32_t) {
    auto* a = static_cast<const UTF16Char*>(stored);
    auto* b = static_cast<const UTF16Char*>(probe);
    while (*a != 0) {
        if (*b == 0 || NextCodePoint(a) != UStr_ToUpperChar(NextCodePoint(b))) {
            return false;
        }
    }
    return *b == 0;
}

bool Record_EqualBytes(const void* stored, std::uint32_t storedLength, const void* probe,
                       std::uint32_t probeLength) {
    if (storedLength != probeLength) {
        return false;
    }
    auto* a = static_cast<const unsigned char*>(stored);
    auto* b = static_cast<const unsigned char*>(probe);
    for (std::uint32_t i = 0; i < storedLength; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

Record* Record_Create(std::uint32_t flags) {
    if (flags & kRecordExtended) {
        flags |= kRecordIgnoreCase;
    }
    const std::uint32_t buckets = (flags & kRecordLarge) ? kLargeBuckets : kSmallBuckets;
    const std::size_t size = sizeof(Record) + buckets * sizeof(RecordEntry*);
    auto* record = reinterpret_cast<Record*>(Ptr_NewClear(static_cast<std::int32_t>(size)));
    if (record == nullptr) {
        return nullptr;
    }
    record->bucketCount = buckets;
    record->flags = flags;
    record->keyClassMask = (flags & kRecordExtended) ? 3 : 2;
    ChooseProcedures(record);
    std::lock_guard<std::mutex> lock(gRecordsMutex);
    record->nextRecord = gRecords;
    gRecords = record;
    return record;
}

Record* Record_Copy(const Record* record) {
    if (!Record_IsValid(record)) {
        return nullptr;
    }
    Record* copy = Record_Create(record->flags);
    if (copy == nullptr) {
        return nullptr;
    }
    const std::uint32_t kind = KeyKindOf(record);
    for (RecordEntry* e = record->first; e != nullptr; e = e->orderNext) {
        if (Record_AddEntry(copy, e->key, e->keyLength, RecordEntry_Value(e), e->valueLength, e->op,
                            false, kind) != kLibNoErr) {
            Record_Dispose(copy);
            return nullptr;
        }
    }
    return copy;
}

void Record_Dispose(Record* record) {
    {
        std::lock_guard<std::mutex> lock(gRecordsMutex);
        Record** link = &gRecords;
        while (*link != nullptr && *link != record) {
            link = &(*link)->nextRecord;
        }
        if (record == nullptr || *link != record) {
            return;
        }
        *link = record->nextRecord;
    }
    FreeEntries(record);
    Ptr_Dispose(record);
}

void Record_Clear(Record* record) {
    if (record != nullptr) {
        FreeEntries(record);
    }
}

bool Record_IsEmpty(const Record* record) {
    return record == nullptr || record->first == nullptr;
}

bool Record_IsValid(const void* pointer) {
    if (pointer == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(gRecordsMutex);
    return IsLiveLocked(pointer);
}

std::uint32_t Record_GetFlags(const Record* record) {
    return record ? record->flags : 0;
}

OSStatus Record_AddEntry(Record* record, const void* key, std::uint32_t keyLength,
                         const void* value, std::uint32_t valueLength, std::uint8_t op,
                         bool atFront, std::uint32_t keyKind) {
    if (record == nullptr || (key == nullptr && keyLength != 0 && keyLength != kRecordMeasure)) {
        return kLibErrBadArgument;
    }
    std::uint32_t kind = keyKind & kRecordKeyKindMask;
    // A UTF-16 record hashes its keys by 16-bit units: only UTF-16 keys may enter it.
    if (KeyKindOf(record) == kRecordKeyUTF16 && kind != kRecordKeyUTF16) {
        return kLibErrBadArgument;
    }
    if (keyLength == kRecordMeasure) {
        keyLength = Measure(key, kind);
    }
    if (valueLength == kRecordMeasure) {
        valueLength = Measure(value, kind);
    }
    if (value == nullptr) {
        valueLength = 0;
    }
    // In a byte-key record every key is counted bytes; one passed as UTF-16 keeps its 2-byte
    // terminator.
    const std::uint32_t terminator = kind == kRecordKeyUTF16 ? 2 : 1;
    const bool utf16Case = KeyKindOf(record) == kRecordKeyUTF16 && kind == kRecordKeyUTF16;
    if (atFront) {
        record->cursorEntry = nullptr;
        record->cursorIndex = 0;
    }
    if (KeyKindOf(record) == kRecordKeyText && !KeyInClass(record, key, keyLength)) {
        return kLibErrBadState;
    }
    RecordEntry* entry =
        NewEntry(record, key, keyLength, value, valueLength, op, terminator, utf16Case);
    if (entry == nullptr) {
        return kLibErrNoMemory;
    }
    RecordEntry** link = &Buckets(record)[BucketOf(record, entry->key, entry->keyLength)];
    if (record->flags & kRecordUnique) {
        for (RecordEntry* e = *link; e != nullptr; e = e->chainNext) {
            if (record->equal(e->key, e->keyLength, entry->key, entry->keyLength)) {
                Ptr_Dispose(entry);
                return kLibErrExists;
            }
        }
    }
    if (atFront) {
        entry->chainNext = *link;
        *link = entry;
        entry->orderNext = record->first;
        (record->first ? record->first->orderPrev : record->last) = entry;
        record->first = entry;
    } else {
        while (*link != nullptr) {
            link = &(*link)->chainNext;
        }
        *link = entry;
        entry->orderPrev = record->last;
        (record->last ? record->last->orderNext : record->first) = entry;
        record->last = entry;
    }
    return kLibNoErr;
}

OSStatus Record_AppendCString(Record* record, const char* key, const char* value) {
    return AddText(record, key, value, Measure(value, kRecordKeyText), false);
}

OSStatus Record_PrependCString(Record* record, const char* key, const char* value) {
    return AddText(record, key, value, Measure(value, kRecordKeyText), true);
}

OSStatus Record_AppendCStringData(Record* record, const char* key, const void* value,
                                  std::uint32_t length) {
    return AddText(record, key, value, length, false);
}

OSStatus Record_PrependCStringData(Record* record, const char* key, const void* value,
                                   std::uint32_t length) {
    return AddText(record, key, value, length, true);
}

OSStatus Record_PrependBinary(Record* record, const void* key, std::uint32_t keyLength,
                              const void* value, std::uint32_t valueLength) {
    return Record_AddEntry(record, key, keyLength, value, valueLength, valueLength ? '=' : 0, true,
                           kRecordKeyBytes);
}

OSStatus Record_AppendUTF16(Record* record, const UTF16Char* key, const UTF16Char* value) {
    return AddUTF16(record, key, value, Measure(value, kRecordKeyUTF16), false);
}

OSStatus Record_PrependUTF16(Record* record, const UTF16Char* key, const UTF16Char* value) {
    return AddUTF16(record, key, value, Measure(value, kRecordKeyUTF16), true);
}

OSStatus Record_AppendUTF16Data(Record* record, const UTF16Char* key, const void* value,
                                std::uint32_t length) {
    return AddUTF16(record, key, value, length, false);
}

OSStatus Record_PrependUTF16Data(Record* record, const UTF16Char* key, const void* value,
                                 std::uint32_t length) {
    return AddUTF16(record, key, value, length, true);
}

RecordEntry* Record_FindEntry(const Record* record, const void* key, std::uint32_t keyLength,
                              const void* previous, std::uint32_t keyKind) {
    if (record == nullptr || key == nullptr) {
        return nullptr;
    }
    if (KeyKindOf(record) == kRecordKeyUTF16 && (keyKind & kRecordKeyKindMask) != kRecordKeyUTF16) {
        return nullptr;
    }
    // A text record hashes and compares up to the terminator: a counted probe is read as text
    // of at most its length, never past its end.
    std::string terminated;
    if (keyLength == kRecordMeasure) {
        keyLength = Measure(key, keyKind & kRecordKeyKindMask);
    } else if (KeyKindOf(record) == kRecordKeyText) {
        terminated.assign(static_cast<const char*>(key), TextLength(key, keyLength));
        key = terminated.c_str();
        keyLength = std::uint32_t(terminated.size());
    }
    RecordEntry* entry = Buckets(record)[BucketOf(record, key, keyLength)];
    if (previous != nullptr) {
        RecordEntry* held = EntryOfValue(entry, previous);
        entry = held ? held->chainNext : nullptr;
    }
    for (; entry != nullptr; entry = entry->chainNext) {
        if (record->equal(entry->key, entry->keyLength, key, keyLength)) {
            return entry;
        }
    }
    return nullptr;
}

const char* Record_GetValue(const Record* record, const char* key, const char* previous) {
    return RecordEntry_Value(
        Record_FindEntry(record, key, kRecordMeasure, previous, kRecordKeyText));
}

const void* Record_GetBinaryValue(const Record* record, const void* key, std::uint32_t keyLength,
                                  std::uint32_t* valueLength, const void* previous) {
    RecordEntry* entry = Record_FindEntry(record, key, keyLength, previous, kRecordKeyBytes);
    if (valueLength != nullptr) {
        *valueLength = entry ? entry->valueLength : 0;
    }
    return RecordEntry_Value(entry);
}

const UTF16Char* Record_GetUTF16Value(const Record* record, const UTF16Char* key,
                                      const UTF16Char* previous) {
    return reinterpret_cast<const UTF16Char*>(RecordEntry_Value(
        Record_FindEntry(record, key, kRecordMeasure, previous, kRecordKeyUTF16)));
}

const void* Record_GetIndexedEntry(Record* record, std::uint32_t index, const void** key,
                                   std::uint32_t* keyLength, const void** value,
                                   std::uint32_t* valueLength, std::uint32_t) {
    RecordEntry* entry = nullptr;
    if (record != nullptr) {
        std::uint32_t at = 0;
        entry = record->first;
        if (record->cursorEntry != nullptr && record->cursorIndex <= index) {
            at = record->cursorIndex;
            entry = record->cursorEntry;
        }
        while (entry != nullptr && at < index) {
            entry = entry->orderNext;
            ++at;
        }
        record->cursorEntry = entry;
        record->cursorIndex = entry ? index : 0;
    }
    if (key != nullptr) {
        *key = entry ? entry->key : nullptr;
    }
    if (keyLength != nullptr) {
        *keyLength = entry ? entry->keyLength : 0;
    }
    if (value != nullptr) {
        *value = RecordEntry_Value(entry);
    }
    if (valueLength != nullptr) {
        *valueLength = entry ? entry->valueLength : 0;
    }
    return RecordEntry_Value(entry);
}

const char* Record_GetIndexed(Record* record, std::uint32_t index, const char** key,
                              const char** value) {
    return static_cast<const char*>(
        Record_GetIndexedEntry(record, index, reinterpret_cast<const void**>(key), nullptr,
                               reinterpret_cast<const void**>(value), nullptr, kRecordKeyText));
}

const UTF16Char* Record_GetIndexedUTF16(Record* record, std::uint32_t index, const UTF16Char** key,
                                        const UTF16Char** value) {
    return static_cast<const UTF16Char*>(
        Record_GetIndexedEntry(record, index, reinterpret_cast<const void**>(key), nullptr,
                               reinterpret_cast<const void**>(value), nullptr, kRecordKeyUTF16));
}

int Record_RemoveEntry(Record* record, const void* key, std::uint32_t keyLength,
                       std::uint32_t keyKind) {
    if (record == nullptr) {
        return 0;
    }
    record->cursorEntry = nullptr;
    record->cursorIndex = 0;
    RecordEntry* entry = Record_FindEntry(record, key, keyLength, nullptr, keyKind);
    if (entry == nullptr) {
        return 0;
    }
    Unlink(record, entry);
    Ptr_Dispose(entry);
    return 1;
}

int Record_Remove(Record* record, const char* key) {
    return Record_RemoveEntry(record, key, kRecordMeasure, kRecordKeyText);
}

int Record_RemoveBinary(Record* record, const void* key, std::uint32_t keyLength) {
    return Record_RemoveEntry(record, key, keyLength, kRecordKeyBytes);
}

int Record_RemoveUTF16(Record* record, const UTF16Char* key) {
    return Record_RemoveEntry(record, key, kRecordMeasure, kRecordKeyUTF16);
}
