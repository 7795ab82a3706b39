#pragma once
// The five character sets the library knows by name (US-ASCII, Mac OS Roman, Windows-1252,
// ISO-8859-1, UTF-8), HTML-style entity names, detection of a text's encoding, and conversion of
// 8-bit text to Mac OS Roman or to UTF-16. Built by TextEnc_Init at library start-up on the main
// thread; the lookups and conversions may then run on any thread.

#include "Carbon/MacTypes.h"
#include "core/Status.h"

#include <cstdint>

struct Record;

// Encoding codes.
constexpr std::uint32_t kTextEncUTF8 = FourCharCodeOf("UTF8");
constexpr std::uint32_t kTextEncUTF16 = FourCharCodeOf("UT16");
constexpr std::uint32_t kTextEncUTF32 = FourCharCodeOf("UT32");
constexpr std::uint32_t kTextEncISOLatin1 = FourCharCodeOf("ISO ");
constexpr std::uint32_t kTextEncWindows1252 = FourCharCodeOf("WIN ");
constexpr std::uint32_t kTextEncMacRoman = FourCharCodeOf("MAC ");
constexpr std::uint32_t kTextEncASCII = 0;
constexpr std::uint32_t kTextEncUndetermined = 0xFFFFFFFF;

// Byte-order markers reported with a detection.
constexpr std::uint32_t kBOMUTF8 = 0xEFBBBFFF;
constexpr std::uint32_t kBOMUTF16BE = 0xFEFFFFFF;
constexpr std::uint32_t kBOMUTF16LE = 0xFFFEFFFF;
constexpr std::uint32_t kBOMUTF32BE = 0x0000FEFF;
constexpr std::uint32_t kBOMUTF32LE = 0xFFFE0000;
constexpr std::uint32_t kBOMUTF32MixedA = 0x0000FFFE;
constexpr std::uint32_t kBOMUTF32MixedB = 0xFEFF0000;
// The UTF-16 marker of texts in memory: the host's byte order.
constexpr std::uint32_t kBOMUTF16Native =
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? kBOMUTF16BE : kBOMUTF16LE;

// The character written for one that has no code in the target set.
constexpr std::uint8_t kTextEncDefaultChar = 0x1A;

// One character of the master table: its Unicode value, its code in each 8-bit set (0 where it
// has none) and its entity name (may be empty).
struct CharEntity {
    std::uint16_t unicode;
    std::uint8_t iso;
    std::uint8_t win;
    std::uint8_t mac;
    char entity[7];
};

// A charset of the dictionary. table is null for UTF-8. kind: 3 a Unicode text with a
// byte-order mark, 2 an 8-bit text to be widened through table.
struct CharsetInfo {
    char name[256];
    std::uint32_t code;
    std::uint32_t kind;
    const CharEntity* table;
};

// Builds the charset and entity dictionaries and the derived tables once and registers
// TextEnc_Exit as an exit procedure. -7004 when a dictionary cannot be made.
OSStatus TextEnc_Init();
// Disposes the dictionaries and marks the tables unbuilt.
void TextEnc_Exit();
// Fills the derived tables, and the entity dictionary when one is given.
OSStatus TextEnc_BuildTables(Record* entities);

// The charset of that name (case ignored, '-' read as '_'), or null.
const CharsetInfo* TextEnc_FindCharset(const char* name);
// The 256-row table of 'ISO ' or 'WIN ', else null (also for 'MAC ', the conversions' target).
const CharEntity* TextEnc_TableForCode(std::uint32_t code);

// "&name;" to the character's Mac OS Roman code / Unicode value (the default character when the
// row has none); 0 when the entity is unknown.
std::uint8_t TextEnc_EntityToMac(const char* entityKey);
std::uint16_t TextEnc_EntityToUnicode(const char* entityKey);
// Unicode value of a Mac OS Roman code.
std::uint16_t TextEnc_MacToUnicode(std::uint8_t macCode);
// Mac OS Roman code of a code point: itself below 128, else from the reverse table, else the
// default character.
std::uint8_t TextEnc_UnicodeToMac(std::uint32_t codePoint);

// The encoding named by a byte-order mark (or a leading '<' in a wide form): "UTF-8", "UTF-16",
// "UTF-32", or null (code undetermined, marker 0). Out parameters may be null.
const char* TextEnc_DetectBOM(Handle h, std::uint32_t* code, std::uint32_t* marker);
// The encoding code of the handle's text; name receives at most 256 bytes. Confidence: 0 plain
// ASCII, 2 judged from high bytes, 3 marked or declared. Out parameters may be null.
std::uint32_t TextEnc_Detect(Handle h, char* name, std::uint32_t* confidence,
                             std::uint32_t* marker);
bool TextEnc_HasBOM(Handle h, char* name);
bool TextEnc_IsUTF16BE(Handle h);
// Whether the text needs no conversion for the library: ASCII, Mac OS Roman, or UTF-16 marked in
// host byte order.
bool TextEnc_IsNative(Handle h);

// In-place conversions to Mac OS Roman; -7009 for a Unicode or unknown encoding.
OSStatus TextEnc_CStringToMacRoman(char* text, std::uint32_t maxLength, const char* charset);
OSStatus TextEnc_HandleToMacRoman(Handle h, const char* charset);
// Converts the handle's text in place to UTF-16 in host byte order, led by the unit 0xFEFF.
// -7002 for a locked handle, -7009 for an encoding it cannot tell or convert.
OSStatus TextEnc_ToUTF16(Handle h, const char* charset);
// Prepends the unit 0xFEFF in host order; -7002 when the handle already begins with it.
OSStatus TextEnc_AddUTF16BOM(Handle h);
// Removes a leading UTF-16 byte-order mark of either order; -7009 when there is none.
OSStatus TextEnc_RemoveUTF16BOM(Handle h);
