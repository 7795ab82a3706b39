#pragma once
// The display server behind the display calls: the X server or the in-process fake. One backend
// serves the process; the display calls hold their lock around every call into it, so a backend
// is only ever entered by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ScreenServer {

using DisplayID = std::uint32_t;

// A rectangle of global pixels (y grows downwards).
struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct Monitor {
    DisplayID id = 0;
    ScreenRect bounds;
    std::uint32_t bitsPerPixel = 32;
    bool openGL = false; // drawn through graphics acceleration
};

// Memory that holds the last snapshot of a display. It stays valid, at its size, until the
// next frameBuffer() call for that display finds the display's size or depth changed.
struct FrameBuffer {
    std::uint8_t* base = nullptr;
    std::uint32_t rowBytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 32;
    std::int32_t x = 0; // global position of the display when the buffer was made
    std::int32_t y = 0;
};

// Premultiplied 0xAARRGGBB pixels, rows top to bottom.
struct CursorImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t hotX = 0;
    std::int32_t hotY = 0;
    std::vector<std::uint32_t> pixels;
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    // Waits until every notice the server has sent so far is in, so that monitors() and the
    // cursor queries see every change made before this call.
    virtual void sync() {}
    // Like sync(), and the next monitors() asks the server afresh even without a notice of a
    // change (the server announces some changes, such as added monitors, to nobody).
    virtual void rescan() {}
    // The active displays, the main one first.
    virtual std::vector<Monitor> monitors() = 0;
    // The display's frame buffer, made anew when the display's size or depth changed.
    virtual bool frameBuffer(DisplayID id, FrameBuffer* out) = 0;
    // Brings the frame buffer up to date with the screen: the whole display when count is 0,
    // else the parts of the rectangles (global pixels) that fall on it.
    virtual bool snapshot(DisplayID id, const ScreenRect* rects, std::size_t count) = 0;
    // Refreshed areas are collected only while watched.
    virtual void watchRefresh(bool on) = 0;
    // The areas redrawn since the last call (global pixels).
    virtual std::vector<ScreenRect> takeRefreshRects() = 0;
    virtual bool cursorImage(CursorImage* out) = 0;
    virtual bool cursorLocation(std::int32_t* x, std::int32_t* y) = 0;
    // Changes whenever the cursor's image changes.
    virtual std::uint32_t cursorSeed() = 0;
    virtual void setCursorHidden(bool hidden) = 0;
    // Whether the frame buffers hold the cursor's pixels; none when the server cannot say.
    virtual std::optional<bool> cursorInFrameBuffer() { return std::nullopt; }
    // A descriptor that becomes readable when the server has news, or -1.
    virtual int eventFileDescriptor() = 0;
    // Invisible windows that pass every click through, over a screen area.
    virtual std::uintptr_t createOverlay(const ScreenRect& area) = 0;
    virtual void showOverlay(std::uintptr_t window) = 0;
    virtual void destroyOverlay(std::uintptr_t window) = 0;
};

// Zeroed memory aligned to 64 bytes, as frame-buffer rows are read in aligned 32-byte blocks.
class AlignedBytes {
public:
    void reset(std::size_t size);
    std::uint8_t* data() const { return memory_.get(); }
    std::size_t size() const { return size_; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, Free> memory_;
    std::size_t size_ = 0;
};

// Row bytes of a frame buffer: whole 32-byte blocks, like display hardware.
std::uint32_t PaddedRowBytes(std::uint32_t width, std::uint32_t bitsPerPixel);

// A display identifier that stays the same for a monitor of that name, never 0 and never one
// of those already taken.
DisplayID StableDisplayID(const std::string& name, const std::vector<DisplayID>& taken);

// The common part of two rectangles (width and height 0 when they do not meet).
ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b);

class FakeDisplay;

// The backend of the process, chosen on first use: SONAREL_DISPLAY_BACKEND=x11 or fake; unset,
// the X server when $DISPLAY opens, else the fake. Callers hold the display lock.
DisplayBackend* CurrentBackend();
// Counts backends made so far: what was made for one backend is void under a later one.
std::uint64_t BackendGeneration();
// The fake backend when it is the one in use, else null. Takes the display lock.
FakeDisplay* CurrentFakeDisplay();
// Drops the backend (and every frame buffer and registration with it); the next call chooses
// again. For tests and for a program that lost its display server. Takes the display lock.
void ResetBackend();

} // namespace ScreenServer
