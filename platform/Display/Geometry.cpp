#include "Display/Geometry.h"

#include <algorithm>

CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return CGRect{{x, y}, {width, height}};
}

void SetRect(Rect* r, short left, short top, short right, short bottom) {
    r->top = top;
    r->left = left;
    r->bottom = bottom;
    r->right = right;
}

void OffsetRect(Rect* r, short dh, short dv) {
    r->top = static_cast<std::int16_t>(r->top + dv);
    r->bottom = static_cast<std::int16_t>(r->bottom + dv);
    r->left = static_cast<std::int16_t>(r->left + dh);
    r->right = static_cast<std::int16_t>(r->right + dh);
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* dst) {
    Rect out{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
             std::min(a->right, b->right)};
    if (EmptyRect(&out)) {
        *dst = Rect{0, 0, 0, 0};
        return false;
    }
    *dst = out;
    return true;
}

void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
    if (EmptyRect(a)) {
        *dst = *b;
        return;
    }
    if (EmptyRect(b)) {
        *dst = *a;
        return;
    }
    *dst = Rect{std::min(a->top, b->top), std::min(a->left, b->left),
                std::max(a->bottom, b->bottom), std::max(a->right, b->right)};
}

Boolean EqualRect(const Rect* a, const Rect* b) {
    return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

Boolean EmptyRect(const Rect* r) {
    return r->bottom <= r->top || r->right <= r->left;
}

Boolean PtInRect(Point pt, const Rect* r) {
    return pt.v >= r->top && pt.v < r->bottom && pt.h >= r->left && pt.h < r->right;
}
