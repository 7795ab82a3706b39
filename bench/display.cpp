// Wall-clock screen grab times against the X server at $DISPLAY (the test services start a
// 1280 x 800 one; the server does most of the work): a whole-frame snapshot, with and without
// shared memory, and the refreshed-rectangle path (fetch the refreshed areas, then snapshot only
// them) for one changed square of a few sizes.

#include "Display/Displays.h"
#include "Display/FakeDisplay.h"
#include "Display/X11Display.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>
// Last: the X headers define macros that clash with names above.
#include <X11/Xlib.h>

namespace {

bool haveX11() {
    if (!std::getenv("DISPLAY"))
        return false;
    setenv("SONAREL_DISPLAY_BACKEND", "x11", 1);
    ScreenServer::ResetBackend();
    return ScreenServer::CurrentFakeDisplay() == nullptr;
}

void BM_WholeFrameGrab(benchmark::State& state) {
    if (!haveX11()) {
        state.SkipWithError("no X server at $DISPLAY");
        return;
    }
    const CGDirectDisplayID main = CGMainDisplayID();
    if (!CGDisplayBaseAddress(main)) {
        state.SkipWithError("no frame buffer");
        return;
    }
    for (auto _ : state) {
        if (DisplaySnapshot(main, nullptr, 0) != kCGErrorSuccess) {
            state.SkipWithError("snapshot failed");
            break;
        }
    }
    const double bytes = double(CGDisplayBytesPerRow(main)) * double(CGDisplayPixelsHigh(main));
    state.SetBytesProcessed(std::int64_t(double(state.iterations()) * bytes));
    state.counters["width"] = double(CGDisplayPixelsWide(main));
    state.counters["height"] = double(CGDisplayPixelsHigh(main));
}
BENCHMARK(BM_WholeFrameGrab)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same grab when the server cannot share memory (a remote display): image requests.
void BM_WholeFrameGrabWithoutSharedMemory(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X server at $DISPLAY");
        return;
    }
    ScreenServer::X11Options options;
    options.sharedMemory = false;
    auto server = ScreenServer::X11Display::open(options);
    ScreenServer::FrameBuffer buffer;
    if (!server || server->monitors().empty() ||
        !server->frameBuffer(server->monitors().front().id, &buffer)) {
        state.SkipWithError("no X server at $DISPLAY");
        return;
    }
    const ScreenServer::DisplayID main = server->monitors().front().id;
    for (auto _ : state) {
        if (!server->snapshot(main, nullptr, 0)) {
            state.SkipWithError("snapshot failed");
            break;
        }
    }
    state.counters["width"] = double(buffer.width);
    state.counters["height"] = double(buffer.height);
}
BENCHMARK(BM_WholeFrameGrabWithoutSharedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Refreshed {
    std::vector<CGRect> rects;
};

void keep(CGRectCount count, const CGRect* rects, void* userInfo) {
    auto* r = static_cast<Refreshed*>(userInfo);
    r->rects.insert(r->rects.end(), rects, rects + count);
}

// Per iteration (timed): fetch the refreshed areas and snapshot them. Untimed: another client
// draws one square of state.range(0) pixels, somewhere new each time.
void BM_RefreshedRectGrab(benchmark::State& state) {
    if (!haveX11()) {
        state.SkipWithError("no X server at $DISPLAY");
        return;
    }
    ::Display* painter = XOpenDisplay(nullptr);
    const CGDirectDisplayID main = CGMainDisplayID();
    if (!painter || !CGDisplayBaseAddress(main)) {
        state.SkipWithError("cannot draw");
        return;
    }
    const Window root = DefaultRootWindow(painter);
    GC gc = XCreateGC(painter, root, 0, nullptr);
    Refreshed refreshed;
    CGRegisterScreenRefreshCallback(keep, &refreshed);
    DisplayDispatchRefresh();
    const int side = int(state.range(0));
    const int width = int(CGDisplayPixelsWide(main)), height = int(CGDisplayPixelsHigh(main));
    int step = 0;
    std::size_t pixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        refreshed.rects.clear();
        XSetForeground(painter, gc, 0x102030u * unsigned(step % 7 + 1));
        XFillRectangle(painter, root, gc, (step * 97) % (width - side),
                       (step * 61) % (height - side), unsigned(side), unsigned(side));
        XSync(painter, False);
        ++step;
        state.ResumeTiming();
        DisplayDispatchRefresh();
        DisplaySnapshot(main, refreshed.rects.data(), CGRectCount(refreshed.rects.size()));
        for (const CGRect& r : refreshed.rects)
            pixels += std::size_t(r.size.width * r.size.height);
    }
    state.counters["pixelsPerGrab"] =
        double(pixels) / double(std::max<std::int64_t>(1, state.iterations()));
    CGUnregisterScreenRefreshCallback(keep, &refreshed);
    XFreeGC(painter, gc);
    XCloseDisplay(painter);
}
BENCHMARK(BM_RefreshedRectGrab)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
