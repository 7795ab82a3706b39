#pragma once
// Offscreen pictures: pixel memory of 8, 16 or 32 bits per pixel over a rectangle, with
// copying between pictures of any of those depths. Pixel formats are those of PixelFormats.h.
// A picture belongs to whoever made it and is given back with DisposeGWorld; one made over
// caller memory (NewGWorldFromPtr) leaves that memory to the caller. One thread at a time.

#include "Display/Regions.h"

using QDErr = OSErr;
using GWorldFlags = std::uint32_t;

// The pixels of a picture: pixel (bounds.left, bounds.top) is at baseAddr.
struct PixMap {
    Ptr baseAddr;
    std::int32_t rowBytes;
    Rect bounds;
    std::int16_t pixelSize;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMap**;
using BitMap = PixMap;

struct OpaqueGWorldPtr;
using GWorldPtr = OpaqueGWorldPtr*;
using CGrafPtr = GWorldPtr;
struct OpaqueCTabHandle;
using CTabHandle = OpaqueCTabHandle*;
struct OpaqueGDHandle;
using GDHandle = OpaqueGDHandle*;

constexpr short srcCopy = 0;

// depth 8, 16 or 32 (0: 32); the pixels start zeroed, rows in whole 32-byte blocks.
// paramErr for another depth, a missing output or an empty rectangle; memFullErr when
// the memory cannot be had. The colour table and device are not used.
QDErr NewGWorld(GWorldPtr* offscreen, short pixelDepth, const Rect* bounds, CTabHandle cTable,
                GDHandle device, GWorldFlags flags);
// The same over the caller's memory (rowBytes per row); pixelFormat is the depth 8, 16 or 32.
QDErr NewGWorldFromPtr(GWorldPtr* offscreen, std::uint32_t pixelFormat, const Rect* bounds,
                       CTabHandle cTable, GDHandle device, GWorldFlags flags, Ptr buffer,
                       long rowBytes);
void DisposeGWorld(GWorldPtr offscreen);
PixMapHandle GetGWorldPixMap(GWorldPtr offscreen);
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
Ptr GetPixBaseAddr(PixMapHandle pm);
long GetPixRowBytes(PixMapHandle pm);
short GetPixDepth(PixMapHandle pm);
Rect* GetPortBounds(CGrafPtr port, Rect* rect);
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);

// Copies srcRect of src (in src's coordinates) onto dstRect of dst, converting the pixel
// format and scaling to the nearest pixel when the two sizes differ; only pixels inside both
// pictures (and inside maskRgn, in dst's coordinates, when given) are touched. Every mode
// copies (srcCopy).
void CopyBits(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect,
              short mode, RgnHandle maskRgn);
