#pragma once
// The one-line text form of a Record: entries separated by white space, each a key with an
// optional operator and value; values bare, quoted or percent-escaped. The tracker messages are
// parsed and written with it, so the writer's output is byte-exact. Parsing outside text never
// fails on bad characters (an unexpected character counts as a space). Any thread; the record
// creation rules of Record.h apply.

#include "Carbon/MacTypes.h"
#include "core/Record.h"
#include "core/Status.h"
#include "core/Unicode.h"

#include <cstdint>

// Character class bits of the text form.
constexpr std::uint8_t kRecordClassDollar = 0x01;   // a key character with the extended syntax
constexpr std::uint8_t kRecordClassKey = 0x02;      // 0-9 A-Z a-z _
constexpr std::uint8_t kRecordClassSpace = 0x04;    // space, tab, line feed, carriage return
constexpr std::uint8_t kRecordClassOperator = 0x08; // ! : < = > ~
constexpr std::uint8_t kRecordClassNotKey = 0x10;   // every byte that is not a key character
constexpr std::uint8_t kRecordClassEscaped = 0x20;  // replaced by percent escaping
constexpr std::uint8_t kRecordClassBracket = 0x40;  // [ \ ] ^ { | } `

std::uint8_t RecordText_CharClass(unsigned char c);

// A new record parsed from the handle's text (UTF-16 when flags ask for it), or null. The
// handle is not consumed. Flag 0x8 adds 0x1.
Record* Record_FromHandle(std::uint32_t flags, Handle text);
// Null when flags ask for UTF-16.
Record* Record_FromCString(std::uint32_t flags, const char* text);
// Adds the UTF-16 flag; null when flags ask for byte keys.
Record* Record_FromUTF16(std::uint32_t flags, const UTF16Char* text);

// A new handle with the text form (UTF-16 for UTF-16 records), or null. Every entry is
// followed by one space; entries whose key is empty or not made of key characters are skipped.
Handle Record_ToHandle(Record* record);
Handle Record_ToText(Record* record);
Handle Record_ToUTF16Text(Record* record);

// Percent escaping in place of the bytes of class 0x20 (a '%' at the very end stays while nothing
// before it was escaped). On failure the handle is unchanged and the status returned.
OSStatus Handle_PercentEscape(Handle h);
// "%XX" (either case) becomes its byte, "%00" a space; other '%' stay.
OSStatus Handle_PercentUnescape(Handle h);
// The same on UTF-16 contents through UTF-8.
OSStatus Handle_PercentCodeUTF16(Handle h, bool escape);
