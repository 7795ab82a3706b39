#include "Display/Displays.h"

#include "Display/DisplayLock.h"
#include "Foundation/Notification.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ScreenServer {

namespace {

struct Registration {
    CGScreenRefreshCallback callback;
    void* userInfo;
    bool operator==(const Registration&) const = default;
};

std::vector<Registration>& registrations() {
    static std::vector<Registration> list;
    return list;
}

ScreenRect toScreenRect(const CGRect& r) {
    if (std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) ||
        std::isnan(r.size.height))
        return ScreenRect{};
    // Whole pixels that the rectangle touches; negative sizes count from the far corner.
    const double x0 = std::min(r.origin.x, r.origin.x + r.size.width);
    const double y0 = std::min(r.origin.y, r.origin.y + r.size.height);
    const double x1 = std::max(r.origin.x, r.origin.x + r.size.width);
    const double y1 = std::max(r.origin.y, r.origin.y + r.size.height);
    auto clampInt = [](double v) { return std::clamp(v, -1.0e9, 1.0e9); };
    const auto left = static_cast<std::int32_t>(std::floor(clampInt(x0)));
    const auto top = static_cast<std::int32_t>(std::floor(clampInt(y0)));
    const auto right = static_cast<std::int32_t>(std::ceil(clampInt(x1)));
    const auto bottom = static_cast<std::int32_t>(std::ceil(clampInt(y1)));
    return ScreenRect{left, top, right - left, bottom - top};
}

CGRect toCGRect(const ScreenRect& r) {
    return CGRect{{double(r.x), double(r.y)}, {double(r.width), double(r.height)}};
}

} // namespace

std::mutex& DisplayLock() {
    static std::mutex lock;
    return lock;
}

void ResetDisplayRegistrations() {
    registrations().clear();
    ResetCursorState();
}

bool FindMonitor(DisplayID id, Monitor* out) {
    for (const Monitor& m : CurrentBackend()->monitors()) {
        if (m.id == id) {
            *out = m;
            return true;
        }
    }
    return false;
}

} // namespace ScreenServer

using namespace ScreenServer;

CGError CGGetActiveDisplayList(std::uint32_t maxDisplays, CGDirectDisplayID* activeDisplays,
                               CGDisplayCount* displayCount) {
    if (!displayCount)
        return kCGErrorIllegalArgument;
    std::lock_guard<std::mutex> lock(DisplayLock());
    // Rarely asked (at set-up), so worth a round trip to see every change made so far.
    CurrentBackend()->rescan();
    const std::vector<Monitor> monitors = CurrentBackend()->monitors();
    if (!activeDisplays) {
        *displayCount = static_cast<CGDisplayCount>(monitors.size());
        return kCGErrorSuccess;
    }
    const std::size_t count = std::min<std::size_t>(maxDisplays, monitors.size());
    for (std::size_t i = 0; i < count; ++i)
        activeDisplays[i] = monitors[i].id;
    *displayCount = static_cast<CGDisplayCount>(count);
    return kCGErrorSuccess;
}

CGDirectDisplayID CGMainDisplayID() {
    std::lock_guard<std::mutex> lock(DisplayLock());
    const std::vector<Monitor> monitors = CurrentBackend()->monitors();
    return monitors.empty() ? kCGNullDirectDisplay : monitors.front().id;
}

CGRect CGDisplayBounds(CGDirectDisplayID display) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    Monitor m;
    return FindMonitor(display, &m) ? toCGRect(m.bounds) : CGRect{{0, 0}, {0, 0}};
}

std::size_t CGDisplayPixelsWide(CGDirectDisplayID display) {
    return static_cast<std::size_t>(CGDisplayBounds(display).size.width);
}

std::size_t CGDisplayPixelsHigh(CGDirectDisplayID display) {
    return static_cast<std::size_t>(CGDisplayBounds(display).size.height);
}

std::size_t CGDisplayBitsPerPixel(CGDirectDisplayID display) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    Monitor m;
    return FindMonitor(display, &m) ? m.bitsPerPixel : 0;
}

std::size_t CGDisplayBytesPerRow(CGDirectDisplayID display) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    Monitor m;
    if (!FindMonitor(display, &m))
        return 0;
    return PaddedRowBytes(std::uint32_t(m.bounds.width), m.bitsPerPixel);
}

void* CGDisplayBaseAddress(CGDirectDisplayID display) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    FrameBuffer buffer;
    return CurrentBackend()->frameBuffer(display, &buffer) ? buffer.base : nullptr;
}

boolean_t CGDisplayUsesOpenGLAcceleration(CGDirectDisplayID display) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    Monitor m;
    return FindMonitor(display, &m) && m.openGL;
}

CGError CGRegisterScreenRefreshCallback(CGScreenRefreshCallback callback, void* userInfo) {
    if (!callback)
        return kCGErrorIllegalArgument;
    std::lock_guard<std::mutex> lock(DisplayLock());
    auto& list = registrations();
    const Registration entry{callback, userInfo};
    if (std::find(list.begin(), list.end(), entry) != list.end())
        return kCGErrorSuccess;
    if (list.empty())
        CurrentBackend()->watchRefresh(true);
    list.push_back(entry);
    return kCGErrorSuccess;
}

void CGUnregisterScreenRefreshCallback(CGScreenRefreshCallback callback, void* userInfo) {
    std::lock_guard<std::mutex> lock(DisplayLock());
    auto& list = registrations();
    const auto removed = std::remove(list.begin(), list.end(), Registration{callback, userInfo});
    if (removed == list.end())
        return;
    list.erase(removed, list.end());
    if (list.empty())
        CurrentBackend()->watchRefresh(false);
}

CGError DisplaySnapshot(CGDirectDisplayID display, const CGRect* rects, CGRectCount count) {
    if (count > 0 && !rects)
        return kCGErrorIllegalArgument;
    std::vector<ScreenRect> areas;
    areas.reserve(count);
    for (CGRectCount i = 0; i < count; ++i) {
        const ScreenRect area = toScreenRect(rects[i]);
        if (area.width > 0 && area.height > 0)
            areas.push_back(area);
    }
    if (count > 0 && areas.empty())
        return kCGErrorSuccess; // only empty rectangles: nothing to read
    std::lock_guard<std::mutex> lock(DisplayLock());
    Monitor m;
    if (!FindMonitor(display, &m))
        return kCGErrorIllegalArgument;
    // Never through frameBuffer(): the snapshot must not move memory the caller is reading.
    return CurrentBackend()->snapshot(display, areas.data(), areas.size()) ? kCGErrorSuccess
                                                                           : kCGErrorFailure;
}

CGRectCount DisplayDispatchRefresh() {
    std::vector<ScreenRect> areas;
    std::vector<Registration> targets;
    {
        std::lock_guard<std::mutex> lock(DisplayLock());
        targets = registrations();
        if (targets.empty())
            return 0;
        areas = CurrentBackend()->takeRefreshRects();
    }
    if (areas.empty())
        return 0;
    std::vector<CGRect> rects;
    rects.reserve(areas.size());
    for (const ScreenRect& a : areas)
        rects.push_back(toCGRect(a));
    for (const Registration& r : targets)
        r.callback(static_cast<CGRectCount>(rects.size()), rects.data(), r.userInfo);
    return static_cast<CGRectCount>(rects.size());
}

int DisplayEventFileDescriptor() {
    std::lock_guard<std::mutex> lock(DisplayLock());
    return CurrentBackend()->eventFileDescriptor();
}
