#include "net/TrackerMessage.h"

#include "core/CString.h"
#include "core/Memory.h"
#include "core/RecordText.h"

#include <cstring>

namespace {

constexpr UInt32 kProtocolWordLength = 6;

void BlanksForNuls(Handle h) {
    UInt32 size = UInt32(Handle_GetSize(h));
    for (UInt32 i = 0; i < size; ++i) {
        if ((*h)[i] == '\0') {
            (*h)[i] = ' ';
        }
    }
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool IsDollarKey(const RecordEntry* entry) {
    return entry->keyLength > 0 && static_cast<const char*>(entry->key)[0] == '$';
}

// Removes the entries whose key class (dollar or not) matches removeDollar.
void RemoveByClass(Record* record, bool removeDollar) {
    if (record == nullptr) {
        return;
    }
    RecordEntry* entry = record->first;
    while (entry != nullptr) {
        RecordEntry* next = entry->orderNext;
        if (IsDollarKey(entry) == removeDollar) {
            // Removal by key meets the oldest entry of that key first, which is this one: every
            // earlier entry of the same key has already been looked at and kept or removed.
            char key[kNetNameBytes];
            UInt32 length = entry->keyLength < sizeof key - 1 ? entry->keyLength : sizeof key - 1;
            std::memcpy(key, entry->key, length);
            key[length] = '\0';
            Record_RemoveEntry(record, key, length, kRecordKeyText);
        }
        entry = next;
    }
}

OSStatus AddNumber(Record* record, const char* key, UInt32 value, bool atFront) {
    char digits[11];
    UInt32_To_Decimal(digits, value);
    return atFront ? Record_PrependCString(record, key, digits)
                   : Record_AppendCString(record, key, digits);
}

bool IsTimeKey(const RecordEntry* entry) {
    const char* key = static_cast<const char*>(entry->key);
    if (entry->keyLength < 5 || std::memcmp(key, "$TIME", 5) != 0) {
        return false;
    }
    return entry->keyLength == 5 || key[5] == '$';
}

} // namespace

OSStatus Tracker_EncodeDatagram(Handle text, UInt32 capacity) {
    Handle copy = Handle_Duplicate(text);
    if (copy == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = Handle_Compress(copy, kSquishZlib, nullptr);
    if (status == kLibNoErr && UInt32(Handle_GetSize(copy)) > capacity) {
        status = kLibErrBadArgument;
    }
    if (status == kLibNoErr) {
        status = Handle_SetData(text, *copy, UInt32(Handle_GetSize(copy)));
    }
    Handle_Dispose(copy);
    return status;
}

OSStatus Tracker_EncodeStreamFrame(Handle text, ZHandleRecord* deflate) {
    OSStatus status = Handle_Deflate(text, deflate);
    if (status != kLibNoErr) {
        return status;
    }
    UInt32 size = UInt32(Handle_GetSize(text));
    // A longer piece would not fit its receiver's block, and its prefix could wrap.
    if (size > kTrackerStreamPayloadMax) {
        return kLibErrBadArgument;
    }
    UInt8 prefix[2] = {UInt8(size >> 8), UInt8(size & 0xFF)};
    return Handle_PrependData(text, prefix, 2);
}

OSStatus Tracker_DecodeBlock(const UInt8* data, UInt32 length, ZHandleRecord* inflate,
                             Handle* textOut) {
    *textOut = nullptr;
    if (data == nullptr && length != 0) {
        return kLibErrBadArgument;
    }
    Handle text = nullptr;
    OSStatus status = kLibNoErr;
    if (inflate != nullptr) {
        if (length < 2 || (UInt32(data[0]) << 8 | data[1]) != length - 2) {
            return kLibErrBadState;
        }
        text = Handle_FromData(data + 2, std::int32_t(length - 2));
        if (text == nullptr) {
            return kLibErrNoMemory;
        }
        status = Handle_Inflate(text, inflate);
    } else {
        text = Handle_FromData(data, std::int32_t(length));
        if (text == nullptr) {
            return kLibErrNoMemory;
        }
        bool plain =
            length > 5 && std::memcmp(data, kTrackerProtocolWord, kProtocolWordLength) == 0;
        if (!plain) {
            status = Handle_Decompress(text, kSquishZlib, nullptr);
        }
    }
    if (status == kLibNoErr && UInt32(Handle_GetSize(text)) > kTrackerTextMax) {
        status = kLibErrBadState;
    }
    if (status != kLibNoErr) {
        Handle_Dispose(text);
        return status;
    }
    BlanksForNuls(text);
    *textOut = text;
    return kLibNoErr;
}

OSStatus Tracker_NextMessage(Handle text, Record** recordOut) {
    *recordOut = nullptr;
    while (text != nullptr && Handle_GetSize(text) > 0) {
        UInt32 size = UInt32(Handle_GetSize(text));
        UInt32 lineEnd = 0;
        while (lineEnd < size && !IsLineEnd((*text)[lineEnd])) {
            ++lineEnd;
        }
        UInt32 next = lineEnd;
        while (next < size && IsLineEnd((*text)[next])) {
            ++next;
        }
        Handle line = Handle_FromData(*text, std::int32_t(lineEnd));
        if (line == nullptr) {
            return kLibErrNoMemory;
        }
        OSStatus status = Handle_ReplaceWithData(text, 0, next, nullptr, 0);
        if (status != kLibNoErr) {
            Handle_Dispose(line);
            return status;
        }
        Record* record = Record_FromHandle(kRecordExtended, line);
        Handle_Dispose(line);
        if (record == nullptr) {
            return kLibErrNoMemory;
        }
        if (!Record_IsEmpty(record)) {
            *recordOut = record;
            return kLibNoErr;
        }
        Record_Dispose(record);
    }
    return kLibNoErr;
}

void Tracker_KeepDollarKeys(Record* record) {
    RemoveByClass(record, false);
}
void Tracker_DropDollarKeys(Record* record) {
    RemoveByClass(record, true);
}

OSStatus Tracker_PrependNumber(Record* record, const char* key, UInt32 value) {
    return AddNumber(record, key, value, true);
}

OSStatus Tracker_AppendNumber(Record* record, const char* key, UInt32 value) {
    return AddNumber(record, key, value, false);
}

UInt32 Tracker_GetNumber(const Record* record, const char* key) {
    const char* value = Record_GetValue(record, key, nullptr);
    return value == nullptr ? 0 : Decimal_To_UInt32(value);
}

OSStatus Tracker_ListAppend(Handle* list, Record* record) {
    if (*list == nullptr) {
        *list = Handle_New(0);
        if (*list == nullptr) {
            return kLibErrNoMemory;
        }
    }
    return Handle_AppendData(*list, &record, sizeof record);
}

Record* Tracker_ListPop(Handle* list) {
    if (*list == nullptr || UInt32(Handle_GetSize(*list)) < sizeof(Record*)) {
        return nullptr;
    }
    Record* first = nullptr;
    std::memcpy(&first, **list, sizeof first);
    Handle_ReplaceWithData(*list, 0, sizeof first, nullptr, 0);
    if (Handle_GetSize(*list) == 0) {
        Handle_Dispose(*list);
        *list = nullptr;
    }
    return first;
}

void Tracker_FoldName(char* destination, const char* source) {
    UInt32 i = 0;
    for (; source[i] != '\0' && i < 255; ++i) {
        char c = source[i];
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
        bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        destination[i] = keep ? c : '_';
    }
    destination[i] = '\0';
}

OSStatus Tracker_ConvertTimes(Record* record, bool inward, SInt32 offset) {
    if (record == nullptr) {
        return kLibErrBadArgument;
    }
    UInt32 count = 0;
    for (RecordEntry* entry = record->first; entry != nullptr; entry = entry->orderNext) {
        ++count;
    }
    for (UInt32 i = 0; i < count; ++i) {
        RecordEntry* entry = record->first;
        char key[kNetNameBytes];
        UInt32 keyLength = entry->keyLength < sizeof key - 1 ? entry->keyLength : sizeof key - 1;
        std::memcpy(key, entry->key, keyLength);
        key[keyLength] = '\0';
        std::uint8_t op = entry->op;
        const char* value = RecordEntry_Value(entry);
        UInt32 valueLength = entry->valueLength;
        char converted[12];
        UInt32 number = Decimal_To_UInt32(value);
        bool convert = IsTimeKey(entry) && value[0] >= '0' && value[0] <= '9' && number != 0;
        Handle kept = nullptr;
        if (convert) {
            std::int64_t result =
                inward ? std::int64_t(number) + offset : std::int64_t(number) - offset;
            if (op == '=' || op == 0) {
                result = (result + 30) / 60 * 60;
            }
            UInt32_To_Decimal(converted, UInt32(result));
            value = converted;
            valueLength = CStr_Length(converted);
        } else {
            kept = Handle_FromData(value, std::int32_t(valueLength));
            if (kept == nullptr) {
                return kLibErrNoMemory;
            }
            value = *kept;
        }
        // The entry moves to the end; its copy is made before the original goes.
        OSStatus status =
            Record_AddEntry(record, key, keyLength, value, valueLength, op, false, kRecordKeyText);
        Handle_Dispose(kept);
        if (status != kLibNoErr) {
            return status;
        }
        Record_RemoveEntry(record, key, keyLength, kRecordKeyText);
    }
    return kLibNoErr;
}

SInt32 Tracker_FrameLength(void*, NetStreamBlock* block, bool) {
    if (block->length < 2) {
        return -1;
    }
    const UInt8* data = NetBlock_Data(block);
    UInt32 length = 2 + (UInt32(data[0]) << 8 | data[1]);
    return SInt32(length > block->capacity ? block->capacity : length);
}
