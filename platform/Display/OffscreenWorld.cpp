#include "Display/OffscreenWorld.h"

#include "Display/DisplayBackend.h"
#include "Display/PixelFormats.h"

#include <cstring>
#include <new>
#include <vector>

struct OpaqueGWorldPtr {
    PixMap pixMap;
    PixMapPtr pixMapPointer; // what the handle points at
    ScreenServer::AlignedBytes memory;
};

namespace {

bool supportedDepth(std::uint32_t depth) {
    return depth == 8 || depth == 16 || depth == 32;
}

QDErr makeWorld(GWorldPtr* offscreen, std::uint32_t depth, const Rect* bounds, Ptr buffer,
                long rowBytes) {
    if (!offscreen)
        return paramErr;
    *offscreen = nullptr;
    if (!bounds || EmptyRect(bounds) || !supportedDepth(depth))
        return paramErr;
    const auto width = std::uint32_t(bounds->right - bounds->left);
    const auto height = std::uint32_t(bounds->bottom - bounds->top);
    if (buffer && rowBytes < long(width * (depth / 8)))
        return paramErr;
    auto* world = new (std::nothrow) OpaqueGWorldPtr;
    if (!world)
        return memFullErr;
    if (!buffer) {
        rowBytes = ScreenServer::PaddedRowBytes(width, depth);
        world->memory.reset(std::size_t(rowBytes) * height);
        if (!world->memory.data()) {
            delete world;
            return memFullErr;
        }
        buffer = reinterpret_cast<Ptr>(world->memory.data());
    }
    world->pixMap = PixMap{buffer, std::int32_t(rowBytes), *bounds, std::int16_t(depth)};
    world->pixMapPointer = &world->pixMap;
    *offscreen = world;
    return noErr;
}

std::uint8_t* pixelAt(const BitMap* map, int x, int y) {
    return reinterpret_cast<std::uint8_t*>(map->baseAddr) +
           std::ptrdiff_t(y - map->bounds.top) * map->rowBytes +
           std::ptrdiff_t(x - map->bounds.left) * (map->pixelSize / 8);
}

OSStatus collectRect(std::uint16_t message, RgnHandle, const Rect* rect, void* refCon) {
    if (message == kQDRegionToRectsMsgParse)
        static_cast<std::vector<Rect>*>(refCon)->push_back(*rect);
    return noErr;
}

// The destination areas to paint: dstRect within dst, cut by the mask's rectangles.
std::vector<Rect> paintAreas(const BitMap* dst, const Rect* dstRect, RgnHandle mask) {
    Rect clip;
    std::vector<Rect> out;
    if (!SectRect(dstRect, &dst->bounds, &clip))
        return out;
    if (!mask) {
        out.push_back(clip);
        return out;
    }
    std::vector<Rect> pieces;
    QDRegionToRects(mask, kQDParseRegionFromTopLeft, collectRect, &pieces);
    for (const Rect& piece : pieces) {
        Rect part;
        if (SectRect(&piece, &clip, &part))
            out.push_back(part);
    }
    return out;
}

// Same depth and size: whole rows at a time, safe when both are the same memory.
void copyRows(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect,
              const Rect& area) {
    const int dh = srcRect->left - dstRect->left, dv = srcRect->top - dstRect->top;
    Rect from{std::int16_t(area.top + dv), std::int16_t(area.left + dh),
              std::int16_t(area.bottom + dv), std::int16_t(area.right + dh)};
    Rect inside;
    if (!SectRect(&from, &src->bounds, &inside))
        return;
    const std::size_t bytes = std::size_t(inside.right - inside.left) * (src->pixelSize / 8);
    const bool upwards = dv < 0; // destination below the source: go bottom-up
    for (int i = 0; i < inside.bottom - inside.top; ++i) {
        const int y = upwards ? inside.bottom - 1 - i : inside.top + i;
        std::memmove(pixelAt(dst, inside.left - dh, y - dv), pixelAt(src, inside.left, y), bytes);
    }
}

void copyPixels(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect,
                const Rect& area) {
    const int srcWidth = srcRect->right - srcRect->left, srcHeight = srcRect->bottom - srcRect->top;
    const int dstWidth = dstRect->right - dstRect->left, dstHeight = dstRect->bottom - dstRect->top;
    for (int y = area.top; y < area.bottom; ++y) {
        const int sy = srcRect->top + int(std::int64_t(y - dstRect->top) * srcHeight / dstHeight);
        if (sy < src->bounds.top || sy >= src->bounds.bottom)
            continue;
        for (int x = area.left; x < area.right; ++x) {
            const int sx =
                srcRect->left + int(std::int64_t(x - dstRect->left) * srcWidth / dstWidth);
            if (sx < src->bounds.left || sx >= src->bounds.right)
                continue;
            const std::uint32_t rgb = ScreenServer::ReadRGB(pixelAt(src, sx, sy), src->pixelSize);
            ScreenServer::WriteRGB(pixelAt(dst, x, y), dst->pixelSize, rgb);
        }
    }
}

} // namespace

QDErr NewGWorld(GWorldPtr* offscreen, short pixelDepth, const Rect* bounds, CTabHandle, GDHandle,
                GWorldFlags) {
    return makeWorld(offscreen, pixelDepth == 0 ? 32u : std::uint32_t(pixelDepth), bounds, nullptr,
                     0);
}

QDErr NewGWorldFromPtr(GWorldPtr* offscreen, std::uint32_t pixelFormat, const Rect* bounds,
                       CTabHandle, GDHandle, GWorldFlags, Ptr buffer, long rowBytes) {
    if (!buffer) {
        if (offscreen)
            *offscreen = nullptr;
        return paramErr;
    }
    return makeWorld(offscreen, pixelFormat, bounds, buffer, rowBytes);
}

void DisposeGWorld(GWorldPtr offscreen) {
    delete offscreen;
}

PixMapHandle GetGWorldPixMap(GWorldPtr offscreen) {
    return offscreen ? &offscreen->pixMapPointer : nullptr;
}

Boolean LockPixels(PixMapHandle pm) {
    return pm != nullptr;
}

void UnlockPixels(PixMapHandle) {}

Ptr GetPixBaseAddr(PixMapHandle pm) {
    return pm ? (*pm)->baseAddr : nullptr;
}

long GetPixRowBytes(PixMapHandle pm) {
    return pm ? (*pm)->rowBytes : 0;
}

short GetPixDepth(PixMapHandle pm) {
    return pm ? (*pm)->pixelSize : 0;
}

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
    if (port && rect)
        *rect = port->pixMap.bounds;
    return rect;
}

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
    return port ? &port->pixMap : nullptr;
}

void CopyBits(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect, short,
              RgnHandle maskRgn) {
    if (!src || !dst || !srcRect || !dstRect || EmptyRect(srcRect) || EmptyRect(dstRect))
        return;
    if (!supportedDepth(std::uint32_t(src->pixelSize)) ||
        !supportedDepth(std::uint32_t(dst->pixelSize)))
        return;
    const bool sameSize = srcRect->right - srcRect->left == dstRect->right - dstRect->left &&
                          srcRect->bottom - srcRect->top == dstRect->bottom - dstRect->top;
    const bool rowsAtOnce = sameSize && src->pixelSize == dst->pixelSize;
    for (const Rect& area : paintAreas(dst, dstRect, maskRgn)) {
        if (rowsAtOnce)
            copyRows(src, dst, srcRect, dstRect, area);
        else
            copyPixels(src, dst, srcRect, dstRect, area);
    }
}
