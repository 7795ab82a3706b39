#include "Display/Cursor.h"

#include "Display/DisplayLock.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace ScreenServer {

namespace {

struct CursorState {
    int hideCount = 0;
    // The image that the size query saw, so that the data call that follows hands out the
    // same image even when the cursor changes in between.
    std::optional<CursorImage> pending;
};

CursorState& state() {
    static CursorState s;
    return s;
}

constexpr CGSConnectionID kConnection = 1;

bool fetchCursor(CursorImage* image) {
    return CurrentBackend()->cursorImage(image) && image->width > 0 && image->height > 0 &&
           image->pixels.size() == std::size_t(image->width) * image->height;
}

// The checks every query makes of its connection and its output.
CGError checkQuery(CGSConnectionID cid, const void* out) {
    if (cid != kConnection)
        return kCGErrorInvalidConnection;
    return out ? kCGErrorSuccess : kCGErrorIllegalArgument;
}

std::int32_t imageBytes(const CursorImage& image) {
    return static_cast<std::int32_t>(image.width * 4 * image.height);
}

} // namespace

void ResetCursorState() {
    state() = CursorState{};
}

} // namespace ScreenServer

using namespace ScreenServer;

CGSConnectionID CGSMainConnectionID() {
    return kConnection;
}

std::int32_t CGSCurrentCursorSeed() {
    std::lock_guard<std::mutex> lock(DisplayLock());
    return static_cast<std::int32_t>(CurrentBackend()->cursorSeed());
}

CGError CGSGetCurrentCursorLocation(CGSConnectionID cid, CGPoint* location) {
    if (const CGError error = checkQuery(cid, location); error != kCGErrorSuccess)
        return error;
    std::lock_guard<std::mutex> lock(DisplayLock());
    std::int32_t x = 0, y = 0;
    if (!CurrentBackend()->cursorLocation(&x, &y))
        return kCGErrorFailure;
    *location = CGPoint{double(x), double(y)};
    return kCGErrorSuccess;
}

CGError CGSGetGlobalCursorDataSize(CGSConnectionID cid, std::int32_t* dataSize) {
    if (const CGError error = checkQuery(cid, dataSize); error != kCGErrorSuccess)
        return error;
    std::lock_guard<std::mutex> lock(DisplayLock());
    CursorImage image;
    if (!fetchCursor(&image))
        return kCGErrorFailure;
    *dataSize = imageBytes(image);
    state().pending = std::move(image);
    return kCGErrorSuccess;
}

CGError CGSGetGlobalCursorData(CGSConnectionID cid, void* data, std::int32_t* dataSize,
                               std::int32_t* rowBytes, CGRect* rect, CGPoint* hotSpot,
                               std::int32_t* depth, std::int32_t* components,
                               std::int32_t* bitsPerComponent) {
    if (cid != kConnection)
        return kCGErrorInvalidConnection;
    if (!data || !dataSize || !rowBytes || !rect || !hotSpot || !depth || !components ||
        !bitsPerComponent)
        return kCGErrorIllegalArgument;
    std::lock_guard<std::mutex> lock(DisplayLock());
    CursorImage image;
    if (state().pending) {
        image = std::move(*state().pending);
        state().pending.reset();
    } else if (!fetchCursor(&image)) {
        return kCGErrorFailure;
    }
    const std::int32_t size = imageBytes(image);
    if (*dataSize < size)
        return kCGErrorRangeCheck;
    std::int32_t x = 0, y = 0;
    CurrentBackend()->cursorLocation(&x, &y);
    std::memcpy(data, image.pixels.data(), std::size_t(size));
    *dataSize = size;
    *rowBytes = static_cast<std::int32_t>(image.width * 4);
    *rect = CGRect{{double(x - image.hotX), double(y - image.hotY)},
                   {double(image.width), double(image.height)}};
    *hotSpot = CGPoint{double(image.hotX), double(image.hotY)};
    *depth = 32;
    *components = 4;
    *bitsPerComponent = 8;
    return kCGErrorSuccess;
}

CGError CGSGetCursorVisible(CGSConnectionID cid, bool* visible) {
    if (const CGError error = checkQuery(cid, visible); error != kCGErrorSuccess)
        return error;
    std::lock_guard<std::mutex> lock(DisplayLock());
    if (state().hideCount > 0) {
        *visible = false;
        return kCGErrorSuccess;
    }
    CursorImage image;
    if (!fetchCursor(&image))
        return kCGErrorFailure;
    // Premultiplied: a pixel covers something exactly when its alpha is not 0.
    *visible = std::any_of(image.pixels.begin(), image.pixels.end(),
                           [](std::uint32_t pixel) { return (pixel >> 24) != 0; });
    return kCGErrorSuccess;
}

CGError CGSGetCursorDrawnInFramebuffer(CGSConnectionID cid, bool* drawn) {
    if (const CGError error = checkQuery(cid, drawn); error != kCGErrorSuccess)
        return error;
    std::lock_guard<std::mutex> lock(DisplayLock());
    const std::optional<bool> answer = CurrentBackend()->cursorInFrameBuffer();
    if (!answer)
        return kCGErrorFailure;
    *drawn = *answer;
    return kCGErrorSuccess;
}

CGError CGDisplayHideCursor(CGDirectDisplayID display) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    Monitor m;
    if (!FindMonitor(display, &m))
        return kCGErrorIllegalArgument;
    if (state().hideCount++ == 0)
        CurrentBackend()->setCursorHidden(true);
    return kCGErrorSuccess;
}

CGError CGDisplayShowCursor(CGDirectDisplayID display) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    Monitor m;
    if (!FindMonitor(display, &m))
        return kCGErrorIllegalArgument;
    if (state().hideCount == 0)
        return kCGErrorSuccess;
    if (--state().hideCount == 0)
        CurrentBackend()->setCursorHidden(false);
    return kCGErrorSuccess;
}
