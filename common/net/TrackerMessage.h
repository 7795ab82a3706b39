#pragma once
// The tracker's message layer: one-line key/value messages (extended record syntax), their
// framing on UDP (one zlib stream per datagram, or plain text) and on TCP (a 2-byte big-endian
// length before each piece of a persistent deflate stream ended by a sync flush), the cutting of
// received text into messages, the record helpers the feature requests use and the conversion
// of time values. Main thread; the frame length hook may run on the notifier thread.

#include "Carbon/MacTypes.h"
#include "core/Compression.h"
#include "core/Record.h"
#include "net/FramedStream.h"

// The word that opens every message of the tracker's protocol.
inline constexpr char kTrackerProtocolWord[] = "TOLVAK";

// Datagram block size of the tracker's UDP pools; stream block size of its TCP pools.
constexpr UInt32 kTrackerDatagramBytes = 2048;
constexpr UInt32 kTrackerStreamBlockBytes = 4096;
// A stream frame is its 2-byte prefix and at most this many compressed bytes, so that it fits
// one stream block.
constexpr UInt32 kTrackerStreamPayloadMax = kTrackerStreamBlockBytes - 2;
// Decoded text of one datagram or frame never exceeds this; more is refused.
constexpr UInt32 kTrackerTextMax = 256u * 1024u;
// Formatted messages hold at most this many characters.
constexpr UInt32 kTrackerFormatMax = 4095;

// Encoding. The text handle becomes the bytes to send, in place; on failure it is unchanged
// or (for the stream, whose compressor has then moved on) the caller must drop the connection.
// A datagram whose compressed form exceeds capacity is refused with -7001, as is a stream piece
// beyond kTrackerStreamPayloadMax.
OSStatus Tracker_EncodeDatagram(Handle text, UInt32 capacity);
OSStatus Tracker_EncodeStreamFrame(Handle text, ZHandleRecord* deflate);

// Decoding of received bytes into text (a new handle in *textOut). With inflate (TCP) the
// bytes are one frame: the 2-byte prefix must announce exactly the bytes that follow. Without
// it (UDP) a datagram longer than 5 bytes that begins with "TOLVAK" is plain text, any other is
// one zlib stream. NUL bytes of the text become blanks.
OSStatus Tracker_DecodeBlock(const UInt8* data, UInt32 length, ZHandleRecord* inflate,
                             Handle* textOut);
// Cuts the first line (and the CR and LF bytes after it) off the text and parses it; blank
// lines are skipped. *recordOut is null when no message is left. -7004 when a line cannot be
// parsed.
OSStatus Tracker_NextMessage(Handle text, Record** recordOut);

// Record helpers.
void Tracker_KeepDollarKeys(Record* record);
void Tracker_DropDollarKeys(Record* record);
OSStatus Tracker_PrependNumber(Record* record, const char* key, UInt32 value);
OSStatus Tracker_AppendNumber(Record* record, const char* key, UInt32 value);
UInt32 Tracker_GetNumber(const Record* record, const char* key);
// A first-in first-out list of records in a resizable handle (*list null when empty).
OSStatus Tracker_ListAppend(Handle* list, Record* record);
Record* Tracker_ListPop(Handle* list);
// destination: 256 bytes.
void Tracker_FoldName(char* destination, const char* source);
// Converts "$TIME" and "$TIME$..." values: outward subtracts offset, inward adds it; "=" values
// are rounded to the minute. Entry order is kept.
OSStatus Tracker_ConvertTimes(Record* record, bool inward, SInt32 offset);

// The framed stream's frame length for tracker frames: 2 + the announced length, cut to the
// block's capacity; incomplete with fewer than 2 bytes.
SInt32 Tracker_FrameLength(void* refcon, NetStreamBlock* block, bool expedited);
