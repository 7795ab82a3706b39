#pragma once
// Rectangles and points of the two coordinate systems the capture code meets: 16-bit QuickDraw
// rectangles (top, left, bottom, right) and floating-point display rectangles (origin and size),
// both in global pixels with y growing downwards.

#include "Carbon/MacTypes.h"

#include <cstdint>

struct Point {
    std::int16_t v;
    std::int16_t h;
};

struct Rect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

using CGFloat = double;

struct CGPoint {
    CGFloat x;
    CGFloat y;
};

struct CGSize {
    CGFloat width;
    CGFloat height;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height);

void SetRect(Rect* r, short left, short top, short right, short bottom);
void OffsetRect(Rect* r, short dh, short dv);
// The common part of a and b into dst; an empty dst (all zero) and false when they do not meet.
Boolean SectRect(const Rect* a, const Rect* b, Rect* dst);
// The smallest rectangle holding both; an empty one adds nothing.
void UnionRect(const Rect* a, const Rect* b, Rect* dst);
Boolean EqualRect(const Rect* a, const Rect* b);
// True when the rectangle holds no pixel (bottom <= top or right <= left).
Boolean EmptyRect(const Rect* r);
// True when the pixel at pt (its top-left corner) lies inside r.
Boolean PtInRect(Point pt, const Rect* r);
