#pragma once
// The X server as the display server: RandR monitors as displays, frame buffers read with
// shared-memory images (plain image requests when the server is remote or its pixels are not
// 8-8-8 in 32 bits), refreshed areas from the damage extension and the cursor from the fixes
// extension. It opens a connection of its own.

#include "Display/DisplayBackend.h"

namespace ScreenServer {

struct X11Options {
    // Read through memory shared with the server when it offers that; off, every read is an
    // image request over the connection (what a remote server gets).
    bool sharedMemory = true;
};

class X11Display final : public DisplayBackend {
public:
    // None when no X server answers at $DISPLAY.
    static std::unique_ptr<X11Display> open(const X11Options& options = {});
    ~X11Display() override;
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    void sync() override;
    void rescan() override;
    std::vector<Monitor> monitors() override;
    bool frameBuffer(DisplayID id, FrameBuffer* out) override;
    bool snapshot(DisplayID id, const ScreenRect* rects, std::size_t count) override;
    void watchRefresh(bool on) override;
    std::vector<ScreenRect> takeRefreshRects() override;
    bool cursorImage(CursorImage* out) override;
    bool cursorLocation(std::int32_t* x, std::int32_t* y) override;
    std::uint32_t cursorSeed() override;
    void setCursorHidden(bool hidden) override;
    // Never: the server leaves the cursor out of every image it hands out.
    std::optional<bool> cursorInFrameBuffer() override { return false; }
    int eventFileDescriptor() override;
    std::uintptr_t createOverlay(const ScreenRect& area) override;
    void showOverlay(std::uintptr_t window) override;
    void destroyOverlay(std::uintptr_t window) override;

    struct Connection; // the X side, kept out of this header

private:
    explicit X11Display(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> x_;
};

} // namespace ScreenServer
