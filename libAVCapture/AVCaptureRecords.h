#pragma once
// The record stream of a capture store: every record opens with a 16-byte header (the marker
// "----", a two-character type, a 16-bit display index, 8 type-specific bytes). All integers
// are big-endian; these helpers read and write them at any alignment.

#include "Carbon/MacTypes.h"

#include "Display/Geometry.h"
#include "libAVCapture/AVCaptureTypes.h"

constexpr UInt32 kRecordHeaderBytes = 16;
constexpr UInt32 kRecordMarker = FourCharCodeOf("----");

// Record types: the two characters as a big-endian 16-bit value.
constexpr UInt16 RecordType(const char (&t)[3]) {
    return UInt16((UInt8(t[0]) << 8) | UInt8(t[1]));
}
constexpr UInt16 kRecordBoundsUpdate = RecordType("bU");
constexpr UInt16 kRecordBuffersUpdated = RecordType("bu");
constexpr UInt16 kRecordBuffersFlipped = RecordType("bf");
constexpr UInt16 kRecordCursorData = RecordType("cd");
constexpr UInt16 kRecordAudioSamples = RecordType("as");
constexpr UInt16 kRecordDisplayBounds = RecordType("du");
constexpr UInt16 kRecordDisplayFrame = RecordType("df");
constexpr UInt16 kRecordFrameDone = RecordType("fd");
constexpr UInt16 kRecordFrameDuration = RecordType("fD");
constexpr UInt16 kRecordEnd = RecordType("dn");

constexpr UInt32 kDisplayBoundsRecordBytes = 40;
constexpr UInt32 kDisplayFrameHeaderBytes = 32;
constexpr UInt32 kCursorRecordHeadBytes = 48;
constexpr UInt32 kAudioRecordHeadBytes = 32;

inline void PutBE16(UInt8* p, UInt16 v) {
    p[0] = UInt8(v >> 8);
    p[1] = UInt8(v);
}
inline void PutBE32(UInt8* p, UInt32 v) {
    PutBE16(p, UInt16(v >> 16));
    PutBE16(p + 2, UInt16(v));
}
inline void PutBE64(UInt8* p, UInt64 v) {
    PutBE32(p, UInt32(v >> 32));
    PutBE32(p + 4, UInt32(v));
}
inline UInt16 GetBE16(const UInt8* p) {
    return UInt16((p[0] << 8) | p[1]);
}
inline UInt32 GetBE32(const UInt8* p) {
    return (UInt32(GetBE16(p)) << 16) | GetBE16(p + 2);
}
inline UInt64 GetBE64(const UInt8* p) {
    return (UInt64(GetBE32(p)) << 32) | GetBE32(p + 4);
}
inline void PutRect(UInt8* p, const Rect& r) {
    PutBE16(p, UInt16(r.top));
    PutBE16(p + 2, UInt16(r.left));
    PutBE16(p + 4, UInt16(r.bottom));
    PutBE16(p + 6, UInt16(r.right));
}
inline Rect GetRect(const UInt8* p) {
    return Rect{SInt16(GetBE16(p)), SInt16(GetBE16(p + 2)), SInt16(GetBE16(p + 4)),
                SInt16(GetBE16(p + 6))};
}

// Fills a record header: marker, type, display index and 8 zero bytes.
inline void PutRecordHeader(UInt8* p, UInt16 type, UInt16 index = 0) {
    PutBE32(p, kRecordMarker);
    PutBE16(p + 4, type);
    PutBE16(p + 6, index);
    PutBE64(p + 8, 0);
}

// Length of a record of head bytes followed by n payload bytes, in whole 16-byte units.
inline UInt32 PaddedRecordLength(UInt32 head, UInt32 n) {
    return (head + n + 15) & ~15u;
}

// The trailer at the end of a detached store file.
constexpr UInt32 kTrailerBytes = 0x70;
constexpr UInt32 kTrailerMagic = FourCharCodeOf("vorn");
constexpr UInt16 kTrailerVersion = 1;

struct AVCaptureTrailer {
    AVCaptureInfo info;
    UInt32 userDataLength;
    UInt16 displayCount;
    bool changedRects;
    UInt16 version;
    UInt32 magic;
};

void PutTrailer(UInt8* p, const AVCaptureTrailer& trailer);
AVCaptureTrailer GetTrailer(const UInt8* p);
