#pragma once
// Compression of handle contents in place by a named method (zlib deflate, PackBits on bytes or
// 16-bit units), long-lived zlib streams that carry one message after another with a sync flush
// after each, and CRC-32. Any thread; one handle and one stream record at a time per thread.

#include "Carbon/MacTypes.h"
#include "core/Status.h"

#include <cstdint>

// Methods.
constexpr OSType kSquishZlib = FourCharCodeOf("zlib");   // zlib deflate at the default level
constexpr OSType kSquishPack = FourCharCodeOf("pack");   // PackBits on bytes
constexpr OSType kSquishPack16 = FourCharCodeOf("PACK"); // PackBits on 16-bit units
constexpr OSType kSquishNone = FourCharCodeOf("none");
// Aliases accepted when compressing only: '****' and 'best' mean 'zlib', 'fast' means 'pack'.
constexpr OSType kSquishAny = FourCharCodeOf("****");
constexpr OSType kSquishBest = FourCharCodeOf("best");
constexpr OSType kSquishFast = FourCharCodeOf("fast");

constexpr std::uint32_t kSquishInfoTag = FourCharCodeOf("sqsh");

// What a compression or expansion did. For 'none' the compressed size and CRC equal the
// uncompressed ones.
struct SquishInfo {
    std::uint32_t tag; // 'sqsh'
    std::uint32_t method;
    std::uint32_t uncompressedSize;
    std::uint32_t uncompressedCRC;
    std::uint32_t compressedSize;
    std::uint32_t compressedCRC;
};

// Magic words of a stream record.
constexpr std::uint32_t kZStreamUnused = 0;
constexpr std::uint32_t kZStreamDeflate = 0x87654321;
constexpr std::uint32_t kZStreamInflate = 0x23456789;
constexpr std::uint32_t kZStreamFailed = 0x1BE50BAD;

// A zlib stream kept across calls, owned by the caller and zeroed before first use. After a
// failure the record refuses every call (-7001) until the caller zeroes it again.
struct ZHandleRecord {
    std::uint32_t magic;
    void* stream;
};
static_assert(sizeof(void*) != 8 || sizeof(ZHandleRecord) == 16, "callers reserve 16 bytes");

// Expansion never produces more than this many bytes (per call for the streams): a stream that
// would expand further fails with -7002 instead of exhausting memory.
constexpr std::uint32_t kInflateMaxBytes = 64u * 1024u * 1024u;

// zlib's CRC-32 of the bytes; 0 for length 0.
std::uint32_t Data_CRC32(const void* address, std::uint32_t length);

// Compresses the handle in place. -7002 for a locked handle or 'PACK' of an odd size, -7003 for an
// unknown method, -7004 without memory; the handle is unchanged on failure. info may be null.
OSStatus Handle_Compress(Handle h, OSType method, SquishInfo* info);
// Expands the handle in place. 'zlib' needs one whole zlib stream (a truncated one is -7002);
// -7002 also for a locked handle, bad PackBits data or output beyond kInflateMaxBytes; -7003 for
// the aliases and unknown methods. The handle is unchanged on failure.
OSStatus Handle_Decompress(Handle h, OSType method, SquishInfo* info);

// Replaces the handle with the next compressed piece of the record's deflate stream (made on
// first use), ending with a sync flush so that the peer can expand it at once.
OSStatus Handle_Deflate(Handle h, ZHandleRecord* record);
// Replaces the handle with the expansion of the next piece of the record's inflate stream.
OSStatus Handle_Inflate(Handle h, ZHandleRecord* record);
// Ends and frees the record's stream and zeroes the record.
void Handle_EndZStream(ZHandleRecord* record);
