#include "core/TextEncoding.h"

#include "core/CString.h"
#include "core/Memory.h"
#include "core/Record.h"
#include "core/RuntimeState.h"
#include "core/Status.h"
#include "core/Unicode.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

#include "core/TextEncodingTable.inc"

constexpr std::size_t kMasterRows = sizeof(kMasterTable) / sizeof(kMasterTable[0]);
static_assert(kMasterRows == 153, "the master table has 153 rows");

constexpr std::uint32_t kCharsetFlags = kRecordIgnoreCase | kRecordUnique;
constexpr std::uint32_t kEntityFlags = kRecordBytes | kRecordLarge | kRecordUnique;
constexpr std::uint32_t kNameSize = 256;

// The derived tables, built once from the master table (and again after TextEnc_Exit).
struct DerivedTables {
    CharEntity iso[256];
    CharEntity win[256];
    CharEntity mac[256];
    std::uint8_t validity[256];
    struct Pair {
        std::uint16_t unicode;
        std::uint8_t mac;
    } reverse[256];
    std::uint32_t reverseCount;
};

DerivedTables gTables;
std::atomic<bool> gTablesBuilt{false};
std::mutex gTablesMutex;
// Read without a lock by any thread. The exit procedure may run on the signal watcher while
// other threads still read them, so it retires them instead of freeing them.
std::atomic<Record*> gCharsets{nullptr};
std::atomic<Record*> gEntities{nullptr};
std::vector<Record*> gRetired; // under gTablesMutex

const DerivedTables& Tables() {
    if (!gTablesBuilt.load(std::memory_order_acquire)) {
        TextEnc_BuildTables(nullptr);
    }
    return gTables;
}

CharEntity DefaultRow() {
    return CharEntity{kTextEncDefaultChar, kTextEncDefaultChar, kTextEncDefaultChar,
                      kTextEncDefaultChar, ""};
}

CharEntity AsciiRow(std::uint8_t c) {
    return CharEntity{c, c, c, c, ""};
}

void FillDerived(DerivedTables& t) {
    for (int c = 0; c < 256; ++c) {
        CharEntity row = (c == 0 || c >= 128) ? DefaultRow() : AsciiRow(std::uint8_t(c));
        t.iso[c] = row;
        t.win[c] = row;
        t.mac[c] = row;
        t.validity[c] = (c >= 1 && c <= 127) ? 255 : 0;
    }
    t.reverseCount = 0;
    for (const CharEntity& row : kMasterTable) {
        if (row.iso != 0) {
            t.iso[row.iso] = row;
            t.validity[row.iso] |= 0x04;
        }
        if (row.win != 0) {
            t.win[row.win] = row;
            t.validity[row.win] |= 0x02;
        }
        if (row.mac != 0) {
            t.mac[row.mac] = row;
            t.validity[row.mac] |= 0x01;
            if (row.unicode >= 0x80 && t.reverseCount < 256) {
                t.reverse[t.reverseCount++] = {row.unicode, row.mac};
            }
        }
    }
}

OSStatus FillEntities(Record* entities) {
    for (std::size_t i = 0; i < kMasterRows; ++i) {
        const CharEntity& row = kMasterTable[i];
        if (row.entity[0] == 0) {
            continue;
        }
        char key[16];
        CStr_FormatN(key, sizeof key, "&%s;", row.entity);
        const std::uint8_t index = static_cast<std::uint8_t>(i);
        OSStatus status = Record_AddEntry(entities, key, CStr_Length(key), &index, 1, '=', false,
                                          kRecordKeyBytes);
        if (status != kLibNoErr) {
            return status;
        }
    }
    return kLibNoErr;
}

struct CharsetKey {
    const char* key;
    const char* display;
    std::uint32_t code;
    std::uint32_t kind;
    const CharEntity* table;
};

OSStatus FillCharsets(Record* charsets) {
    const CharsetKey keys[] = {
        {"US_ASCII", "Unknown", kTextEncASCII, 2, gTables.iso},
        {"ASCII", "Unknown", kTextEncASCII, 2, gTables.iso},
        {"MacRoman", "MacRoman", kTextEncMacRoman, 2, gTables.mac},
        {"Windows_1252", "Windows-1252", kTextEncWindows1252, 2, gTables.win},
        {"MS_ANSI", "Windows-1252", kTextEncWindows1252, 2, gTables.win},
        {"CP1252", "Windows-1252", kTextEncWindows1252, 2, gTables.win},
        {"ISO_8859_1", "ISO-8859-1", kTextEncISOLatin1, 2, gTables.iso},
        {"Latin_1", "ISO-8859-1", kTextEncISOLatin1, 2, gTables.iso},
        {"Latin1", "ISO-8859-1", kTextEncISOLatin1, 2, gTables.iso},
        {"CP819", "ISO-8859-1", kTextEncISOLatin1, 2, gTables.iso},
        {"UTF_8", "UTF-8", kTextEncUTF8, 3, nullptr},
    };
    for (const CharsetKey& k : keys) {
        CharsetInfo info{};
        CStr_CopyBounded(info.name, k.display, sizeof info.name);
        info.code = k.code;
        info.kind = k.kind;
        info.table = k.table;
        OSStatus status = Record_AppendCStringData(charsets, k.key, &info, sizeof info);
        if (status != kLibNoErr) {
            return status;
        }
    }
    return kLibNoErr;
}

const CharEntity* EntityRow(const char* key) {
    Record* entities = gEntities.load(std::memory_order_acquire);
    if (entities == nullptr || key == nullptr) {
        return nullptr;
    }
    auto find = [entities](const char* text) -> const CharEntity* {
        auto* value = static_cast<const std::uint8_t*>(
            Record_GetBinaryValue(entities, text, CStr_Length(text), nullptr, nullptr));
        return value != nullptr && *value < kMasterRows ? &kMasterTable[*value] : nullptr;
    };
    if (const CharEntity* row = find(key)) {
        return row;
    }
    char mapped[32];
    if (key[0] != 0 && key[1] >= 'A' && key[1] <= 'Z') {
        if (const CharEntity* row = find(CStr_CopyUpper(mapped, key, sizeof mapped))) {
            return row;
        }
    }
    return find(CStr_CopyLower(mapped, key, sizeof mapped));
}

std::uint32_t HandleSize(Handle h) {
    return (h == nullptr || *h == nullptr) ? 0 : static_cast<std::uint32_t>(Handle_GetSize(h));
}

bool IsUnicodeCode(std::uint32_t code) {
    return code == kTextEncUndetermined || code == kTextEncUTF8 || code == kTextEncUTF16 ||
           code == kTextEncUTF32;
}

// The "ENCODING=name" declaration of the first line, upper-cased; false when there is none.
bool DeclaredName(const unsigned char* p, std::uint32_t n, char* name) {
    char line[1024];
    std::uint32_t length = 0;
    while (length < n && length + 1 < sizeof line && p[length] != '\r' && p[length] != '\n') {
        line[length] = static_cast<char>(p[length]);
        ++length;
    }
    line[length] = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (line[i] == 0) {
            line[i] = ' ';
        }
    }
    CStr_ToUpper(line);
    const char* at = CStr_Find(line, "ENCODING");
    if (at == nullptr) {
        return false;
    }
    at += 8;
    auto skipBlanks = [&] {
        while (*at == ' ' || *at == '\t') {
            ++at;
        }
    };
    skipBlanks();
    if (*at != '=') {
        return false;
    }
    ++at;
    skipBlanks();
    if (*at == '"' || *at == '\'') {
        ++at;
    }
    std::uint32_t k = 0;
    while (k < kNameSize - 1 &&
           ((*at >= 'A' && *at <= 'Z') || (*at >= '0' && *at <= '9') || *at == '-')) {
        name[k++] = *at++;
    }
    name[k] = 0;
    return k != 0;
}

// The validity mask over the high bytes; a 0 byte clears it.
std::uint32_t HighByteMask(const unsigned char* p, std::uint32_t n) {
    const DerivedTables& t = Tables();
    std::uint32_t mask = 255;
    for (std::uint32_t i = 0; i < n && mask != 0; ++i) {
        if (p[i] == 0) {
            mask = 0;
        } else if (p[i] >= 0x80) {
            mask &= t.validity[p[i]];
        }
    }
    return mask;
}

void SwapUnits(unsigned char* p, std::uint32_t n) {
    for (std::uint32_t i = 0; i + 1 < n; i += 2) {
        unsigned char c = p[i];
        p[i] = p[i + 1];
        p[i + 1] = c;
    }
}

// The table that converts 8-bit text of a code; ASCII and Mac OS Roman are widened too.
const CharEntity* WideningTable(std::uint32_t code) {
    if (code == kTextEncMacRoman) {
        return Tables().mac;
    }
    if (code == kTextEncASCII) {
        return Tables().iso;
    }
    return TextEnc_TableForCode(code);
}

// Replaces the handle's contents with count bytes of UTF-16 made by convert into a temporary
// handle of size bytes.
template <class ConvertFn>
OSStatus ReplaceWithConverted(Handle h, std::uint32_t size, ConvertFn convert) {
    Handle temp = Handle_New(static_cast<std::int32_t>(size));
    if (temp == nullptr) {
        return kLibErrNoMemory;
    }
    const std::uint32_t produced = convert(reinterpret_cast<UTF16Char*>(*temp), size);
    OSStatus status = Handle_SetData(h, *temp, produced);
    Handle_Dispose(temp);
    return status;
}

OSStatus Utf8ToUtf16(Handle h) {
    const auto* bytes = reinterpret_cast<const UTF8Char*>(*h);
    const std::uint32_t n = HandleSize(h);
    const std::uint32_t size = UTF8_CountedToUTF16(bytes, n, nullptr, 0);
    return ReplaceWithConverted(h, size, [&](UTF16Char* out, std::uint32_t room) {
        return UTF8_CountedToUTF16(reinterpret_cast<const UTF8Char*>(*h), n, out, room);
    });
}

// Reads every 32-bit word in the byte order of its marker and converts to UTF-16.
OSStatus Utf32ToUtf16(Handle h, std::uint32_t marker) {
    // Position of the most significant byte first.
    static const unsigned kBE[4] = {0, 1, 2, 3};
    static const unsigned kLE[4] = {3, 2, 1, 0};
    static const unsigned kMixedA[4] = {1, 0, 3, 2};
    static const unsigned kMixedB[4] = {2, 3, 0, 1};
    const unsigned* order = marker == kBOMUTF32BE       ? kBE
                            : marker == kBOMUTF32LE     ? kLE
                            : marker == kBOMUTF32MixedA ? kMixedA
                                                        : kMixedB;
    const std::uint32_t words = HandleSize(h) / 4;
    auto* p = reinterpret_cast<unsigned char*>(*h);
    for (std::uint32_t w = 0; w < words; ++w) {
        unsigned char* q = p + 4 * w;
        UTF32Char cp = (UTF32Char(q[order[0]]) << 24) | (UTF32Char(q[order[1]]) << 16) |
                       (UTF32Char(q[order[2]]) << 8) | UTF32Char(q[order[3]]);
        Mem_Copy(q, &cp, 4);
    }
    const auto* text = reinterpret_cast<const UTF32Char*>(*h);
    const std::uint32_t size = UTF32_CountedToUTF16(text, words * 4, nullptr, 0);
    return ReplaceWithConverted(h, size, [&](UTF16Char* out, std::uint32_t room) {
        return UTF32_CountedToUTF16(reinterpret_cast<const UTF32Char*>(*h), words * 4, out, room);
    });
}

OSStatus EnsureLeadingMark(Handle h) {
    const std::uint32_t n = HandleSize(h);
    UTF16Char first = 0;
    if (n >= 2) {
        Mem_Copy(&first, *h, 2);
    }
    return first == 0xFEFF ? kLibNoErr : TextEnc_AddUTF16BOM(h);
}

OSStatus UnicodeToUtf16(Handle h, std::uint32_t marker) {
    OSStatus status;
    if (marker == kBOMUTF16BE || marker == kBOMUTF16LE) {
        if (marker != kBOMUTF16Native) {
            SwapUnits(reinterpret_cast<unsigned char*>(*h), HandleSize(h));
        }
        status = kLibNoErr;
    } else if (marker == kBOMUTF8) {
        status = Utf8ToUtf16(h);
    } else if (marker == kBOMUTF32BE || marker == kBOMUTF32LE || marker == kBOMUTF32MixedA ||
               marker == kBOMUTF32MixedB) {
        status = Utf32ToUtf16(h, marker);
    } else {
        return kLibErrBadTextEncoding;
    }
    return status == kLibNoErr ? EnsureLeadingMark(h) : status;
}

OSStatus WidenToUtf16(Handle h, const CharEntity* table) {
    const std::uint32_t n = HandleSize(h);
    OSStatus status = Handle_SetSize(h, 2 * n + 2);
    if (status != kLibNoErr) {
        return status;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(*h);
    // From the end backwards, so each byte is read before its unit overwrites it.
    for (std::uint32_t i = n; i-- > 0;) {
        UTF16Char u = table[bytes[i]].unicode;
        Mem_Copy(bytes + 2 + 2 * i, &u, 2);
    }
    UTF16Char bom = 0xFEFF;
    Mem_Copy(bytes, &bom, 2);
    return kLibNoErr;
}

// The table for an in-place conversion to Mac OS Roman; null (status 0) when nothing is to do.
OSStatus MacRomanTable(Handle detectFrom, const char* charset, const CharEntity** table) {
    *table = nullptr;
    std::uint32_t code;
    if (charset != nullptr) {
        const CharsetInfo* info = TextEnc_FindCharset(charset);
        if (info == nullptr || IsUnicodeCode(info->code)) {
            return kLibErrBadTextEncoding;
        }
        code = info->code;
        *table = code == kTextEncASCII ? nullptr : info->table;
    } else {
        std::uint32_t confidence = 0;
        code = TextEnc_Detect(detectFrom, nullptr, &confidence, nullptr);
        if (IsUnicodeCode(code)) {
            return kLibErrBadTextEncoding;
        }
        *table = TextEnc_TableForCode(code);
    }
    Tables();
    return kLibNoErr;
}

unsigned char MacCodeOfRow(const CharEntity& row) {
    return row.mac != 0 ? row.mac : kTextEncDefaultChar;
}

} // namespace

// Makes a record, fills it and only then publishes it, so that readers never see it half made.
template <typename Fill>
OSStatus Publish(std::atomic<Record*>& slot, std::uint32_t flags, Fill fill) {
    if (slot.load(std::memory_order_acquire) != nullptr) {
        return kLibNoErr;
    }
    Record* record = Record_Create(flags);
    OSStatus status = record == nullptr ? kLibErrNoMemory : fill(record);
    if (status != kLibNoErr) {
        Record_Dispose(record);
        return status;
    }
    slot.store(record, std::memory_order_release);
    return kLibNoErr;
}

OSStatus TextEnc_Init() {
    OSStatus status = TextEnc_BuildTables(nullptr);
    if (status == kLibNoErr) {
        status = Publish(gCharsets, kCharsetFlags, FillCharsets);
    }
    if (status == kLibNoErr) {
        status = Publish(gEntities, kEntityFlags, TextEnc_BuildTables);
    }
    if (status != kLibNoErr) {
        TextEnc_Exit();
        return status;
    }
    Library_AddExitProc(TextEnc_Exit);
    return kLibNoErr;
}

void TextEnc_Exit() {
    std::lock_guard<std::mutex> lock(gTablesMutex);
    for (std::atomic<Record*>* slot : {&gCharsets, &gEntities}) {
        if (Record* record = slot->exchange(nullptr)) {
            gRetired.push_back(record); // a reader may still hold a value inside it
        }
    }
    gTablesBuilt.store(false, std::memory_order_release);
}

OSStatus TextEnc_BuildTables(Record* entities) {
    std::lock_guard<std::mutex> lock(gTablesMutex);
    if (!gTablesBuilt.load(std::memory_order_relaxed)) {
        FillDerived(gTables);
    }
    OSStatus status = entities != nullptr ? FillEntities(entities) : kLibNoErr;
    gTablesBuilt.store(true, std::memory_order_release);
    return status;
}

const CharsetInfo* TextEnc_FindCharset(const char* name) {
    Record* charsets = gCharsets.load(std::memory_order_acquire);
    if (name == nullptr || charsets == nullptr) {
        return nullptr;
    }
    char key[kNameSize];
    CStr_CopyUpper(key, name, sizeof key);
    for (char* p = key; *p != 0; ++p) {
        if (*p == '-') {
            *p = '_';
        }
    }
    return reinterpret_cast<const CharsetInfo*>(Record_GetValue(charsets, key, nullptr));
}

const CharEntity* TextEnc_TableForCode(std::uint32_t code) {
    if (code == kTextEncISOLatin1) {
        return Tables().iso;
    }
    if (code == kTextEncWindows1252) {
        return Tables().win;
    }
    return nullptr;
}

std::uint8_t TextEnc_EntityToMac(const char* entityKey) {
    const CharEntity* row = EntityRow(entityKey);
    return row == nullptr ? 0 : MacCodeOfRow(*row);
}

std::uint16_t TextEnc_EntityToUnicode(const char* entityKey) {
    const CharEntity* row = EntityRow(entityKey);
    if (row == nullptr) {
        return 0;
    }
    return row->unicode != 0 ? row->unicode : kTextEncDefaultChar;
}

std::uint16_t TextEnc_MacToUnicode(std::uint8_t macCode) {
    return Tables().mac[macCode].unicode;
}

std::uint8_t TextEnc_UnicodeToMac(std::uint32_t codePoint) {
    if (codePoint < 128) {
        return static_cast<std::uint8_t>(codePoint);
    }
    const DerivedTables& t = Tables();
    for (std::uint32_t i = 0; i < t.reverseCount; ++i) {
        if (t.reverse[i].unicode == codePoint) {
            return t.reverse[i].mac;
        }
    }
    return kTextEncDefaultChar;
}

const char* TextEnc_DetectBOM(Handle h, std::uint32_t* code, std::uint32_t* marker) {
    struct Mark {
        unsigned char bytes[4];
        std::uint32_t length;
        bool notTwoZeros; // the two bytes after the mark must not both be 0
        std::uint32_t code;
        std::uint32_t marker;
        const char* name;
    };
    static const Mark kMarks[] = {
        {{0xEF, 0xBB, 0xBF, 0}, 3, false, kTextEncUTF8, kBOMUTF8, "UTF-8"},
        {{0x00, 0x00, 0xFE, 0xFF}, 4, false, kTextEncUTF32, kBOMUTF32BE, "UTF-32"},
        {{0xFF, 0xFE, 0x00, 0x00}, 4, false, kTextEncUTF32, kBOMUTF32LE, "UTF-32"},
        {{0x00, 0x00, 0xFF, 0xFE}, 4, false, kTextEncUTF32, kBOMUTF32MixedA, "UTF-32"},
        {{0xFE, 0xFF, 0x00, 0x00}, 4, false, kTextEncUTF32, kBOMUTF32MixedB, "UTF-32"},
        {{0xFE, 0xFF, 0, 0}, 2, false, kTextEncUTF16, kBOMUTF16BE, "UTF-16"},
        {{0xFF, 0xFE, 0, 0}, 2, false, kTextEncUTF16, kBOMUTF16LE, "UTF-16"},
        {{0x00, 0x3C, 0, 0}, 2, true, kTextEncUTF16, kBOMUTF16BE, "UTF-16"},
        {{0x3C, 0x00, 0, 0}, 2, true, kTextEncUTF16, kBOMUTF16LE, "UTF-16"},
        {{0x00, 0x00, 0x00, 0x3C}, 4, false, kTextEncUTF32, kBOMUTF32BE, "UTF-32"},
        {{0x3C, 0x00, 0x00, 0x00}, 4, false, kTextEncUTF32, kBOMUTF32LE, "UTF-32"},
        {{0x00, 0x00, 0x3C, 0x00}, 4, false, kTextEncUTF32, kBOMUTF32MixedA, "UTF-32"},
        {{0x00, 0x3C, 0x00, 0x00}, 4, false, kTextEncUTF32, kBOMUTF32MixedB, "UTF-32"},
    };
    const std::uint32_t n = HandleSize(h);
    const auto* p = n != 0 ? reinterpret_cast<const unsigned char*>(*h) : nullptr;
    const Mark* found = nullptr;
    for (const Mark& m : kMarks) {
        const std::uint32_t need = m.notTwoZeros ? 4 : m.length;
        if (n < need) {
            continue;
        }
        bool match = true;
        for (std::uint32_t i = 0; i < m.length; ++i) {
            match = match && p[i] == m.bytes[i];
        }
        if (match && m.notTwoZeros && p[2] == 0 && p[3] == 0) {
            match = false;
        }
        // A '<' in a 16-bit form: UTF-32 candidates were tried first.
        if (match) {
            found = &m;
            break;
        }
    }
    if (code != nullptr) {
        *code = found ? found->code : kTextEncUndetermined;
    }
    if (marker != nullptr) {
        *marker = found ? found->marker : 0;
    }
    return found ? found->name : nullptr;
}

std::uint32_t TextEnc_Detect(Handle h, char* name, std::uint32_t* confidence,
                             std::uint32_t* marker) {
    std::uint32_t code = kTextEncUndetermined;
    std::uint32_t conf = 0xFFFFFFFF;
    std::uint32_t mark = 0;
    char found[kNameSize] = "";
    const std::uint32_t n = HandleSize(h);
    const auto* p = n != 0 ? reinterpret_cast<const unsigned char*>(*h) : nullptr;
    if (n == 0) {
        code = kTextEncASCII;
        CStr_Copy(found, "US-ASCII");
        conf = 0;
    } else if (const char* bom = TextEnc_DetectBOM(h, &code, &mark)) {
        CStr_Copy(found, bom);
        conf = 3;
    } else if (n >= 4 && DeclaredName(p, n, found)) {
        if (const CharsetInfo* info = TextEnc_FindCharset(found)) {
            if (info->code == kTextEncASCII) {
                code = kTextEncASCII;
                conf = 0;
                CStr_Copy(found, "US-ASCII");
            } else {
                CStr_CopyBounded(found, info->name, sizeof found);
                if (info->code == kTextEncUTF8) {
                    code = kTextEncUTF8;
                    conf = 3;
                } else if (info->table != nullptr) {
                    code = info->code;
                }
            }
        }
    }
    if (confidence != nullptr && conf == 0xFFFFFFFF) {
        const std::uint32_t mask = HighByteMask(p, n);
        if (mask > 127) {
            code = kTextEncASCII;
            CStr_Copy(found, "US-ASCII");
            conf = 0;
        } else {
            conf = 2;
            if (code == kTextEncUndetermined) {
                switch (mask & ~0x40u) {
                case 6:
                    code = kTextEncISOLatin1;
                    CStr_Copy(found, "ISO-8859-1");
                    break;
                case 2:
                    code = kTextEncWindows1252;
                    CStr_Copy(found, "Windows-1252");
                    break;
                case 1:
                    code = kTextEncMacRoman;
                    CStr_Copy(found, "MacRoman");
                    break;
                default:
                    CStr_Copy(found, "Unknown");
                    break;
                }
            }
        }
    }
    if (name != nullptr) {
        CStr_CopyBounded(name, found[0] != 0 ? found : "Unknown", kNameSize);
    }
    if (confidence != nullptr) {
        *confidence = conf;
    }
    if (marker != nullptr) {
        *marker = mark;
    }
    return code;
}

bool TextEnc_HasBOM(Handle h, char* name) {
    const char* found = TextEnc_DetectBOM(h, nullptr, nullptr);
    if (name != nullptr) {
        CStr_Copy(name, found != nullptr ? found : "");
    }
    return found != nullptr;
}

bool TextEnc_IsUTF16BE(Handle h) {
    std::uint32_t marker = 0;
    TextEnc_DetectBOM(h, nullptr, &marker);
    return marker == kBOMUTF16BE;
}

bool TextEnc_IsNative(Handle h) {
    std::uint32_t confidence = 0;
    std::uint32_t marker = 0;
    const std::uint32_t code = TextEnc_Detect(h, nullptr, &confidence, &marker);
    return confidence == 0 || ((confidence == 1 || confidence == 2) && code == kTextEncMacRoman) ||
           (confidence == 3 && marker == kBOMUTF16Native);
}

OSStatus TextEnc_CStringToMacRoman(char* text, std::uint32_t maxLength, const char* charset) {
    if (text == nullptr) {
        return kLibErrBadArgument;
    }
    std::uint32_t length = 0;
    while (length < maxLength && text[length] != 0) {
        ++length;
    }
    const CharEntity* table = nullptr;
    OSStatus status;
    if (charset == nullptr) {
        Handle h = Handle_FromData(text, static_cast<std::int32_t>(length));
        if (h == nullptr) {
            return kLibErrNoMemory;
        }
        status = MacRomanTable(h, nullptr, &table);
        Handle_Dispose(h);
    } else {
        status = MacRomanTable(nullptr, charset, &table);
    }
    for (std::uint32_t i = 0; status == kLibNoErr && table != nullptr && i < length; ++i) {
        text[i] = static_cast<char>(MacCodeOfRow(table[static_cast<unsigned char>(text[i])]));
    }
    return status;
}

OSStatus TextEnc_HandleToMacRoman(Handle h, const char* charset) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    const CharEntity* table = nullptr;
    OSStatus status = MacRomanTable(h, charset, &table);
    const std::uint32_t n = HandleSize(h);
    auto* p = reinterpret_cast<unsigned char*>(n != 0 ? *h : nullptr);
    for (std::uint32_t i = 0; status == kLibNoErr && table != nullptr && i < n; ++i) {
        p[i] = MacCodeOfRow(table[p[i]]);
    }
    return status;
}

OSStatus TextEnc_ToUTF16(Handle h, const char* charset) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    if (Handle_IsLocked(h)) {
        return kLibErrBadState;
    }
    std::uint32_t code;
    std::uint32_t kind;
    std::uint32_t marker = 0;
    const CharEntity* table = nullptr;
    if (charset != nullptr && charset[0] != 0) {
        const CharsetInfo* info = TextEnc_FindCharset(charset);
        if (info == nullptr || info->code == kTextEncUndetermined) {
            return kLibErrBadTextEncoding;
        }
        code = info->code;
        kind = info->kind;
        table = info->table;
        TextEnc_DetectBOM(h, nullptr, &marker);
    } else {
        code = TextEnc_Detect(h, nullptr, &kind, &marker);
        if (code == kTextEncUndetermined) {
            return kLibErrBadTextEncoding;
        }
        table = WideningTable(code);
        if (kind == 0) {
            kind = 2;
        }
    }
    if (kind == 3) {
        // UTF-8 named or declared without a byte-order mark.
        if (marker == 0 && code == kTextEncUTF8) {
            marker = kBOMUTF8;
        }
        return UnicodeToUtf16(h, marker);
    }
    if (kind == 2 && table != nullptr) {
        return WidenToUtf16(h, table);
    }
    return kLibErrBadTextEncoding;
}

OSStatus TextEnc_AddUTF16BOM(Handle h) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    UTF16Char first = 0;
    if (HandleSize(h) >= 2) {
        Mem_Copy(&first, *h, 2);
    }
    if (first == 0xFEFF) {
        return kLibErrBadState;
    }
    const UTF16Char bom = 0xFEFF;
    return Handle_PrependData(h, &bom, 2);
}

OSStatus TextEnc_RemoveUTF16BOM(Handle h) {
    std::uint32_t marker = 0;
    TextEnc_DetectBOM(h, nullptr, &marker);
    const bool marked = HandleSize(h) >= 2 && (marker == kBOMUTF16BE || marker == kBOMUTF16LE);
    // A leading '<' in a 16-bit form is reported with the same markers but is no mark.
    const auto* p = marked ? reinterpret_cast<const unsigned char*>(*h) : nullptr;
    if (p == nullptr || !((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
        return kLibErrBadTextEncoding;
    }
    return Handle_ReplaceWithData(h, 0, 2, nullptr, 0);
}
