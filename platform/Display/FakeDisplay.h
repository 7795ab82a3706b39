#pragma once
// An in-process display server for tests: the test describes the displays, paints their
// screens, moves the cursor and changes its image, and reports refreshed areas; the display
// calls then see exactly that. Screens start black. Like a real server, painting reports the
// painted area as refreshed, and a frame buffer shows the screen only once snapshot() has
// copied it.
// The test-facing calls take the display lock themselves; call them from one thread.

#include "Display/DisplayBackend.h"

#include <map>

namespace ScreenServer {

struct FakeMonitor {
    std::string name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 32; // 8, 16 or 32
    bool openGL = false;
};

class FakeDisplay final : public DisplayBackend {
public:
    FakeDisplay();

    // Replaces the displays; the first is the main one. A display keeps its identifier (made
    // from its name) and, while its size and depth stay, its screen contents.
    void setMonitors(const std::vector<FakeMonitor>& monitors);
    DisplayID displayID(const std::string& name) const;
    // Paints a global area with a colour (0x00RRGGBB, stored in each display's own format).
    void fill(const ScreenRect& area, std::uint32_t rgb);
    // Reports areas as refreshed without painting them.
    void reportRefresh(const std::vector<ScreenRect>& areas);
    void moveCursor(std::int32_t x, std::int32_t y);
    void setCursorImage(const CursorImage& image);
    bool cursorHidden() const;
    // What the display says about the cursor in its frame buffers (none: it cannot say).
    void setCursorInFrameBuffer(std::optional<bool> drawn);
    std::size_t overlayCount() const;
    // The raw pixel of a display's screen (not its frame buffer).
    std::uint32_t screenPixel(DisplayID id, std::int32_t globalX, std::int32_t globalY) const;

    std::vector<Monitor> monitors() override;
    bool frameBuffer(DisplayID id, FrameBuffer* out) override;
    bool snapshot(DisplayID id, const ScreenRect* rects, std::size_t count) override;
    void watchRefresh(bool on) override;
    std::vector<ScreenRect> takeRefreshRects() override;
    bool cursorImage(CursorImage* out) override;
    bool cursorLocation(std::int32_t* x, std::int32_t* y) override;
    std::uint32_t cursorSeed() override;
    void setCursorHidden(bool hidden) override;
    std::optional<bool> cursorInFrameBuffer() override { return cursorInFrameBuffer_; }
    int eventFileDescriptor() override { return -1; }
    std::uintptr_t createOverlay(const ScreenRect& area) override;
    void showOverlay(std::uintptr_t window) override;
    void destroyOverlay(std::uintptr_t window) override;

private:
    struct Screen {
        std::string name;
        Monitor monitor;
        std::vector<std::uint8_t> pixels; // rows of width x bytes per pixel
    };
    struct Buffer {
        FrameBuffer geometry;
        AlignedBytes memory;
    };

    const Screen* screen(DisplayID id) const;
    void replaceMonitors(const std::vector<FakeMonitor>& monitors);
    void copyToBuffer(const Screen& s, Buffer& b, const ScreenRect& area);

    std::vector<Screen> screens_;
    // Kept for every display ever asked for, so that memory handed out stays valid.
    std::map<DisplayID, Buffer> buffers_;
    bool watching_ = false;
    std::vector<ScreenRect> refreshed_;
    CursorImage cursor_;
    std::uint32_t cursorSeed_ = 1;
    std::int32_t cursorX_ = 0;
    std::int32_t cursorY_ = 0;
    bool cursorHidden_ = false;
    std::optional<bool> cursorInFrameBuffer_ = false;
    std::map<std::uintptr_t, bool> overlays_; // shown or not
    std::uintptr_t nextOverlay_ = 1;
};

} // namespace ScreenServer
