#pragma once
// The library's dictionary: a hashed set of entries (key, value of any bytes, one-byte operator)
// kept besides in insertion order, so that it can be walked by index and written back as text.
// Keys are 8-bit text, UTF-16 text or counted bytes, chosen when the record is made. A record is
// used by one thread at a time; creation, copy and disposal belong to the main thread.

#include "Carbon/MacTypes.h"
#include "core/Status.h"
#include "core/Unicode.h"

#include <cstdint>

// Record flags, fixed at creation.
constexpr std::uint32_t kRecordIgnoreCase = 0x00000001;
constexpr std::uint32_t kRecordLarge = 0x00000002;    // 997 buckets, else 23
constexpr std::uint32_t kRecordUnique = 0x00000004;   // adding a present key fails with -7006
constexpr std::uint32_t kRecordExtended = 0x00000008; // extended text syntax; implies 0x1
constexpr std::uint32_t kRecordUTF16 = 0x01000000;
constexpr std::uint32_t kRecordBytes = 0x02000000;

// Key kinds (the flags' top byte).
constexpr std::uint32_t kRecordKeyText = 0;
constexpr std::uint32_t kRecordKeyUTF16 = kRecordUTF16;
constexpr std::uint32_t kRecordKeyBytes = kRecordBytes;
constexpr std::uint32_t kRecordKeyKindMask = 0xFF000000;

// A length that asks for measuring.
constexpr std::uint32_t kRecordMeasure = 0xFFFFFFFF;

using RecordHashProc = std::uint32_t (*)(const void* key, std::uint32_t length);
using RecordEqualProc = bool (*)(const void* stored, std::uint32_t storedLength, const void* probe,
                                 std::uint32_t probeLength);

// One entry: these fields, then the value with a terminator padded to 4 bytes, then the key with
// a terminator, all in one pointer block.
struct RecordEntry {
    RecordEntry* chainNext;
    RecordEntry* orderPrev;
    RecordEntry* orderNext;
    const void* key;
    std::uint32_t keyLength;
    std::uint32_t valueLength;
    std::uint8_t op; // 0, '=' or (extended syntax) one of ! : < > ~
};

// The record header; bucketCount chain heads follow it in the same block.
struct Record {
    Record* nextRecord;
    std::uint32_t bucketCount;
    std::uint32_t flags;
    RecordHashProc hash;
    RecordEqualProc equal;
    std::uint32_t keyClassMask;
    std::uint32_t cursorIndex;
    RecordEntry* cursorEntry;
    RecordEntry* first;
    RecordEntry* last;
};

// The value inside an entry.
const char* RecordEntry_Value(const RecordEntry* entry);

// Hash and equality procedures of the key kinds. The text procedures ignore the lengths.
std::uint32_t Record_HashCString(const void* key, std::uint32_t length);
std::uint32_t Record_HashCStringNoCase(const void* key, std::uint32_t length);
std::uint32_t Record_HashUTF16(const void* key, std::uint32_t length);
std::uint32_t Record_HashUTF16NoCase(const void* key, std::uint32_t length);
std::uint32_t Record_HashBytes(const void* key, std::uint32_t length);
bool Record_EqualCString(const void* stored, std::uint32_t, const void* probe, std::uint32_t);
bool Record_EqualCStringNoCase(const void* stored, std::uint32_t, const void* probe, std::uint32_t);
bool Record_EqualUTF16(const void* stored, std::uint32_t, const void* probe, std::uint32_t);
bool Record_EqualUTF16NoCase(const void* stored, std::uint32_t, const void* probe, std::uint32_t);
bool Record_EqualBytes(const void* stored, std::uint32_t storedLength, const void* probe,
                       std::uint32_t probeLength);

// Creation and life. Null when memory is short.
Record* Record_Create(std::uint32_t flags);
// Same flags and entries in order with their operators; null on failure.
Record* Record_Copy(const Record* record);
// A pointer that is not a live record is ignored.
void Record_Dispose(Record* record);
void Record_Clear(Record* record);
bool Record_IsEmpty(const Record* record);
bool Record_IsValid(const void* pointer);
std::uint32_t Record_GetFlags(const Record* record);

// Adds an entry. -7002 for a key character outside the key class (8-bit records), -7004 without
// memory, -7006 for a present key in a unique record; the record is unchanged on failure.
OSStatus Record_AddEntry(Record* record, const void* key, std::uint32_t keyLength,
                         const void* value, std::uint32_t valueLength, std::uint8_t op,
                         bool atFront, std::uint32_t keyKind);
// Operator '=' when the value is not empty, else 0.
OSStatus Record_AppendCString(Record* record, const char* key, const char* value);
OSStatus Record_PrependCString(Record* record, const char* key, const char* value);
OSStatus Record_AppendCStringData(Record* record, const char* key, const void* value,
                                  std::uint32_t length);
OSStatus Record_PrependCStringData(Record* record, const char* key, const void* value,
                                   std::uint32_t length);
OSStatus Record_PrependBinary(Record* record, const void* key, std::uint32_t keyLength,
                              const void* value, std::uint32_t valueLength);
OSStatus Record_AppendUTF16(Record* record, const UTF16Char* key, const UTF16Char* value);
OSStatus Record_PrependUTF16(Record* record, const UTF16Char* key, const UTF16Char* value);
OSStatus Record_AppendUTF16Data(Record* record, const UTF16Char* key, const void* value,
                                std::uint32_t length);
OSStatus Record_PrependUTF16Data(Record* record, const UTF16Char* key, const void* value,
                                 std::uint32_t length);

// The first entry whose key matches, or with previous (a value an earlier search returned) the
// next one with the same key; null when there is none.
RecordEntry* Record_FindEntry(const Record* record, const void* key, std::uint32_t keyLength,
                              const void* previous, std::uint32_t keyKind);
// The value (owned by the record; an empty text for an entry without value) or null.
const char* Record_GetValue(const Record* record, const char* key, const char* previous);
const void* Record_GetBinaryValue(const Record* record, const void* key, std::uint32_t keyLength,
                                  std::uint32_t* valueLength, const void* previous);
const UTF16Char* Record_GetUTF16Value(const Record* record, const UTF16Char* key,
                                      const UTF16Char* previous);
// The value of the entry at index in order, or null; out parameters may be null and receive 0
// when there is no such entry. Walking increasing indexes costs one step each.
const void* Record_GetIndexedEntry(Record* record, std::uint32_t index, const void** key,
                                   std::uint32_t* keyLength, const void** value,
                                   std::uint32_t* valueLength, std::uint32_t keyKind);
const char* Record_GetIndexed(Record* record, std::uint32_t index, const char** key,
                              const char** value);
const UTF16Char* Record_GetIndexedUTF16(Record* record, std::uint32_t index, const UTF16Char** key,
                                        const UTF16Char** value);

// 1 when an entry (the first that the lookup meets) was removed, else 0.
int Record_RemoveEntry(Record* record, const void* key, std::uint32_t keyLength,
                       std::uint32_t keyKind);
int Record_Remove(Record* record, const char* key);
int Record_RemoveBinary(Record* record, const void* key, std::uint32_t keyLength);
int Record_RemoveUTF16(Record* record, const UTF16Char* key);
