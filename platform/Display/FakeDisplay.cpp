#include "Display/FakeDisplay.h"

#include "Display/DisplayLock.h"
#include "Display/PixelFormats.h"

#include <algorithm>
#include <cstring>

namespace ScreenServer {

namespace {

std::uint32_t bytesPerPixel(const Monitor& m) {
    return m.bitsPerPixel / 8;
}

std::uint32_t depthOrDefault(std::uint32_t bits) {
    return (bits == 8 || bits == 16) ? bits : 32;
}

// A default arrow-sized cursor: a white square with a one-pixel black frame, hot spot at 1,1.
CursorImage defaultCursor() {
    CursorImage image;
    image.width = 16;
    image.height = 16;
    image.hotX = 1;
    image.hotY = 1;
    image.pixels.assign(16 * 16, 0xFFFFFFFF);
    for (std::uint32_t i = 0; i < 16; ++i) {
        image.pixels[i] = image.pixels[15 * 16 + i] = 0xFF000000;
        image.pixels[i * 16] = image.pixels[i * 16 + 15] = 0xFF000000;
    }
    return image;
}

} // namespace

// Made while the display lock is held (on first use of the backend), so it must not take it.
FakeDisplay::FakeDisplay() : cursor_(defaultCursor()) {
    replaceMonitors({FakeMonitor{"fake", 0, 0, 1280, 800, 32, false}});
}

void FakeDisplay::setMonitors(const std::vector<FakeMonitor>& monitors) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    replaceMonitors(monitors);
}

void FakeDisplay::replaceMonitors(const std::vector<FakeMonitor>& monitors) {
    std::vector<Screen> next;
    std::vector<DisplayID> taken;
    for (const FakeMonitor& m : monitors) {
        Screen s;
        s.name = m.name;
        s.monitor.id = StableDisplayID(m.name, taken);
        taken.push_back(s.monitor.id);
        s.monitor.bounds = ScreenRect{m.x, m.y, static_cast<std::int32_t>(m.width),
                                      static_cast<std::int32_t>(m.height)};
        s.monitor.bitsPerPixel = depthOrDefault(m.bitsPerPixel);
        s.monitor.openGL = m.openGL;
        const Screen* old = screen(s.monitor.id);
        const bool sameShape = old && old->monitor.bounds.width == s.monitor.bounds.width &&
                               old->monitor.bounds.height == s.monitor.bounds.height &&
                               old->monitor.bitsPerPixel == s.monitor.bitsPerPixel;
        if (sameShape)
            s.pixels = old->pixels;
        else
            s.pixels.assign(std::size_t{m.width} * m.height * bytesPerPixel(s.monitor), 0);
        next.push_back(std::move(s));
    }
    screens_ = std::move(next);
}

DisplayID FakeDisplay::displayID(const std::string& name) const {
    std::lock_guard<std::mutex> lock(DisplayLock());
    for (const Screen& s : screens_)
        if (s.name == name)
            return s.monitor.id;
    return 0;
}

const FakeDisplay::Screen* FakeDisplay::screen(DisplayID id) const {
    for (const Screen& s : screens_)
        if (s.monitor.id == id)
            return &s;
    return nullptr;
}

void FakeDisplay::fill(const ScreenRect& area, std::uint32_t rgb) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    for (Screen& s : screens_) {
        const ScreenRect part = Intersect(area, s.monitor.bounds);
        const std::uint32_t bpp = bytesPerPixel(s.monitor);
        for (std::int32_t y = part.y; y < part.y + part.height; ++y) {
            for (std::int32_t x = part.x; x < part.x + part.width; ++x) {
                const std::size_t offset =
                    (std::size_t(y - s.monitor.bounds.y) * std::size_t(s.monitor.bounds.width) +
                     std::size_t(x - s.monitor.bounds.x)) *
                    bpp;
                WriteRGB(&s.pixels[offset], static_cast<int>(s.monitor.bitsPerPixel), rgb);
            }
        }
    }
    if (watching_ && area.width > 0 && area.height > 0)
        refreshed_.push_back(area);
}

void FakeDisplay::reportRefresh(const std::vector<ScreenRect>& areas) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    if (watching_)
        refreshed_.insert(refreshed_.end(), areas.begin(), areas.end());
}

void FakeDisplay::moveCursor(std::int32_t x, std::int32_t y) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    cursorX_ = x;
    cursorY_ = y;
}

void FakeDisplay::setCursorImage(const CursorImage& image) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    cursor_ = image;
    cursor_.pixels.resize(std::size_t{image.width} * image.height, 0);
    ++cursorSeed_;
}

void FakeDisplay::setCursorInFrameBuffer(std::optional<bool> drawn) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    cursorInFrameBuffer_ = drawn;
}

bool FakeDisplay::cursorHidden() const {
    std::lock_guard<std::mutex> lock(DisplayLock());
    return cursorHidden_;
}

std::size_t FakeDisplay::overlayCount() const {
    std::lock_guard<std::mutex> lock(DisplayLock());
    return static_cast<std::size_t>(
        std::count_if(overlays_.begin(), overlays_.end(), [](const auto& o) { return o.second; }));
}

std::uint32_t FakeDisplay::screenPixel(DisplayID id, std::int32_t globalX,
                                       std::int32_t globalY) const {
    std::lock_guard<std::mutex> lock(DisplayLock());
    const Screen* s = screen(id);
    if (!s)
        return 0;
    const ScreenRect& b = s->monitor.bounds;
    if (globalX < b.x || globalY < b.y || globalX >= b.x + b.width || globalY >= b.y + b.height)
        return 0;
    const std::uint32_t bpp = bytesPerPixel(s->monitor);
    const std::size_t offset =
        (std::size_t(globalY - b.y) * std::size_t(b.width) + std::size_t(globalX - b.x)) * bpp;
    std::uint32_t value = 0;
    std::memcpy(&value, &s->pixels[offset], bpp);
    return value;
}

std::vector<Monitor> FakeDisplay::monitors() {
    std::vector<Monitor> out;
    for (const Screen& s : screens_)
        out.push_back(s.monitor);
    return out;
}

bool FakeDisplay::frameBuffer(DisplayID id, FrameBuffer* out) {
    const Screen* s = screen(id);
    if (!s)
        return false;
    Buffer& b = buffers_[id];
    const Monitor& m = s->monitor;
    const bool reshape = b.geometry.width != std::uint32_t(m.bounds.width) ||
                         b.geometry.height != std::uint32_t(m.bounds.height) ||
                         b.geometry.bitsPerPixel != m.bitsPerPixel;
    if (reshape) {
        b.geometry.width = static_cast<std::uint32_t>(m.bounds.width);
        b.geometry.height = static_cast<std::uint32_t>(m.bounds.height);
        b.geometry.bitsPerPixel = m.bitsPerPixel;
        b.geometry.rowBytes = PaddedRowBytes(b.geometry.width, m.bitsPerPixel);
        b.memory.reset(std::size_t{b.geometry.rowBytes} * b.geometry.height);
        b.geometry.base = b.memory.data();
        if (!b.geometry.base) {
            buffers_.erase(id);
            return false;
        }
    }
    b.geometry.x = m.bounds.x;
    b.geometry.y = m.bounds.y;
    *out = b.geometry;
    return true;
}

void FakeDisplay::copyToBuffer(const Screen& s, Buffer& b, const ScreenRect& area) {
    // The buffer keeps the shape it was made with; copy what both still share.
    const ScreenRect bufferArea{s.monitor.bounds.x, s.monitor.bounds.y,
                                static_cast<std::int32_t>(b.geometry.width),
                                static_cast<std::int32_t>(b.geometry.height)};
    const ScreenRect part = Intersect(Intersect(area, s.monitor.bounds), bufferArea);
    if (part.width <= 0 || b.geometry.bitsPerPixel != s.monitor.bitsPerPixel)
        return;
    const std::uint32_t bpp = bytesPerPixel(s.monitor);
    const std::size_t screenRow = std::size_t(s.monitor.bounds.width) * bpp;
    for (std::int32_t y = part.y; y < part.y + part.height; ++y) {
        const std::size_t row = std::size_t(y - s.monitor.bounds.y);
        const std::size_t column = std::size_t(part.x - s.monitor.bounds.x) * bpp;
        std::memcpy(b.geometry.base + row * b.geometry.rowBytes + column,
                    &s.pixels[row * screenRow + column], std::size_t(part.width) * bpp);
    }
}

bool FakeDisplay::snapshot(DisplayID id, const ScreenRect* rects, std::size_t count) {
    const Screen* s = screen(id);
    auto found = buffers_.find(id);
    if (!s || found == buffers_.end())
        return false;
    if (count == 0) {
        copyToBuffer(*s, found->second, s->monitor.bounds);
        return true;
    }
    for (std::size_t i = 0; i < count; ++i)
        copyToBuffer(*s, found->second, rects[i]);
    return true;
}

void FakeDisplay::watchRefresh(bool on) {
    watching_ = on;
    if (!on)
        refreshed_.clear();
}

std::vector<ScreenRect> FakeDisplay::takeRefreshRects() {
    std::vector<ScreenRect> out;
    out.swap(refreshed_);
    return out;
}

bool FakeDisplay::cursorImage(CursorImage* out) {
    *out = cursor_;
    return true;
}

bool FakeDisplay::cursorLocation(std::int32_t* x, std::int32_t* y) {
    *x = cursorX_;
    *y = cursorY_;
    return true;
}

std::uint32_t FakeDisplay::cursorSeed() {
    return cursorSeed_;
}

void FakeDisplay::setCursorHidden(bool hidden) {
    cursorHidden_ = hidden;
}

std::uintptr_t FakeDisplay::createOverlay(const ScreenRect&) {
    const std::uintptr_t window = nextOverlay_++;
    overlays_[window] = false;
    return window;
}

void FakeDisplay::showOverlay(std::uintptr_t window) {
    auto found = overlays_.find(window);
    if (found != overlays_.end())
        found->second = true;
}

void FakeDisplay::destroyOverlay(std::uintptr_t window) {
    overlays_.erase(window);
}

} // namespace ScreenServer
