#include "Display/Regions.h"

#include <pixman.h>

#include <algorithm>
#include <new>
#include <vector>

struct OpaqueRgnHandle {
    pixman_region32_t region;
};

namespace {

std::int16_t clamp16(std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
}

Rect toRect(const pixman_box32_t& b) {
    return Rect{clamp16(b.y1), clamp16(b.x1), clamp16(b.y2), clamp16(b.x2)};
}

// pixman keeps its rectangles in bands from the top, each band from the left; the other
// directions reorder a copy.
std::vector<pixman_box32_t> boxesInOrder(RgnHandle rgn, QDRegionParseDirection dir) {
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&rgn->region, &count);
    std::vector<pixman_box32_t> out(boxes, boxes + count);
    const bool fromBottom = (dir & kQDParseRegionFromBottom) != 0;
    const bool fromRight = (dir & kQDParseRegionFromRight) != 0;
    std::stable_sort(out.begin(), out.end(), [&](const pixman_box32_t& a, const pixman_box32_t& b) {
        if (a.y1 != b.y1)
            return fromBottom ? a.y1 > b.y1 : a.y1 < b.y1;
        return fromRight ? a.x1 > b.x1 : a.x1 < b.x1;
    });
    return out;
}

} // namespace

RgnHandle NewRgn() {
    auto* rgn = new (std::nothrow) OpaqueRgnHandle;
    if (rgn)
        pixman_region32_init(&rgn->region);
    return rgn;
}

void DisposeRgn(RgnHandle rgn) {
    if (!rgn)
        return;
    pixman_region32_fini(&rgn->region);
    delete rgn;
}

void CopyRgn(RgnHandle src, RgnHandle dst) {
    if (src && dst && src != dst)
        pixman_region32_copy(&dst->region, &src->region);
}

void SetEmptyRgn(RgnHandle rgn) {
    if (rgn)
        pixman_region32_clear(&rgn->region);
}

void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom) {
    if (!rgn)
        return;
    pixman_region32_fini(&rgn->region);
    if (right <= left || bottom <= top)
        pixman_region32_init(&rgn->region);
    else
        pixman_region32_init_rect(&rgn->region, left, top, static_cast<unsigned>(right - left),
                                  static_cast<unsigned>(bottom - top));
}

void RectRgn(RgnHandle rgn, const Rect* r) {
    if (r)
        SetRectRgn(rgn, r->left, r->top, r->right, r->bottom);
}

void OffsetRgn(RgnHandle rgn, short dh, short dv) {
    if (rgn)
        pixman_region32_translate(&rgn->region, dh, dv);
}

void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    if (a && b && dst)
        pixman_region32_union(&dst->region, &a->region, &b->region);
}

void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    if (a && b && dst)
        pixman_region32_intersect(&dst->region, &a->region, &b->region);
}

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
    if (a && b && dst)
        pixman_region32_subtract(&dst->region, &a->region, &b->region);
}

Boolean EmptyRgn(RgnHandle rgn) {
    return !rgn || !pixman_region32_not_empty(&rgn->region);
}

Boolean EqualRgn(RgnHandle a, RgnHandle b) {
    if (!a || !b)
        return a == b;
    return pixman_region32_equal(&a->region, &b->region);
}

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds) {
    if (!bounds)
        return bounds;
    if (EmptyRgn(rgn))
        *bounds = Rect{0, 0, 0, 0};
    else
        *bounds = toRect(*pixman_region32_extents(&rgn->region));
    return bounds;
}

RegionToRectsUPP NewRegionToRectsUPP(RegionToRectsProcPtr proc) {
    return proc;
}

void DisposeRegionToRectsUPP(RegionToRectsUPP) {}

OSStatus QDRegionToRects(RgnHandle rgn, QDRegionParseDirection dir, RegionToRectsUPP proc,
                         void* data) {
    const bool bothVertical = (dir & kQDParseRegionFromTop) && (dir & kQDParseRegionFromBottom);
    const bool bothHorizontal = (dir & kQDParseRegionFromLeft) && (dir & kQDParseRegionFromRight);
    if (!rgn || !proc || bothVertical || bothHorizontal)
        return paramErr;
    OSStatus status = proc(kQDRegionToRectsMsgInit, rgn, nullptr, data);
    if (status != noErr)
        return status;
    for (const pixman_box32_t& box : boxesInOrder(rgn, dir)) {
        const Rect r = toRect(box);
        status = proc(kQDRegionToRectsMsgParse, rgn, &r, data);
        if (status != noErr)
            return status;
    }
    return proc(kQDRegionToRectsMsgTerminate, rgn, nullptr, data);
}
