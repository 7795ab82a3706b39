#pragma once
// Regions: sets of pixels made of rectangles, as the capture code keeps its refreshed and
// changed screen areas. Coordinates are 16-bit global pixels. A region is owned by whoever
// made it with NewRgn and given back with DisposeRgn; no call keeps a region it is passed.
// A region is not locked: one thread at a time.

#include "Display/Geometry.h"

struct OpaqueRgnHandle;
using RgnHandle = OpaqueRgnHandle*;

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
void OffsetRgn(RgnHandle rgn, short dh, short dv);
// dst may be either source.
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
Boolean EmptyRgn(RgnHandle rgn);
Boolean EqualRgn(RgnHandle a, RgnHandle b);
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);

// Walking a region's rectangles. The callback gets Init once, Parse for each rectangle in the
// chosen order, Terminate once; a non-zero status from it ends the walk and is returned.
using QDRegionParseDirection = std::int32_t;
enum : QDRegionParseDirection {
    kQDParseRegionFromTop = 1 << 0,
    kQDParseRegionFromBottom = 1 << 1,
    kQDParseRegionFromLeft = 1 << 2,
    kQDParseRegionFromRight = 1 << 3,
    kQDParseRegionFromTopLeft = kQDParseRegionFromTop | kQDParseRegionFromLeft,
    kQDParseRegionFromBottomRight = kQDParseRegionFromBottom | kQDParseRegionFromRight,
};
enum : std::uint16_t {
    kQDRegionToRectsMsgInit = 1,
    kQDRegionToRectsMsgParse = 2,
    kQDRegionToRectsMsgTerminate = 3,
};
using RegionToRectsProcPtr = OSStatus (*)(std::uint16_t message, RgnHandle rgn, const Rect* rect,
                                          void* refCon);
using RegionToRectsUPP = RegionToRectsProcPtr;

RegionToRectsUPP NewRegionToRectsUPP(RegionToRectsProcPtr proc);
void DisposeRegionToRectsUPP(RegionToRectsUPP upp);
// paramErr for a missing region or callback, or for a direction that names both top and
// bottom (or left and right).
OSStatus QDRegionToRects(RgnHandle rgn, QDRegionParseDirection dir, RegionToRectsUPP proc,
                         void* data);
