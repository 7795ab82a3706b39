#include "Display/X11Display.h"

#include "Carbon/X11Errors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>

namespace ScreenServer {

namespace {

// An image in memory shared with the server (only for 8-8-8 pixels in 32 bits).
struct SharedImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    std::uint32_t capacity = 0; // pixels
};

// A display's frame buffer: a shared image when its rows need no padding, else aligned memory.
struct Buffer {
    FrameBuffer geometry;
    SharedImage shared;
    AlignedBytes memory;
};

} // namespace

struct X11Display::Connection {
    ::Display* dpy = nullptr;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    bool directPixels = false; // 8-8-8 in 32 bits, host byte order
    bool shm = false;
    bool damageExtension = false;
    bool fixes = false;
    bool randr = false;
    int damageEvent = 0;
    int fixesEvent = 0;
    int randrEvent = 0;

    std::vector<Monitor> monitors;
    bool monitorsStale = true;
    ScreenRect rootArea;
    std::map<DisplayID, Buffer> buffers;
    SharedImage scratch;

    Damage damage = 0;
    XserverRegion damageRegion = 0;
    bool damaged = false;

    std::uint32_t seed = 0;
    bool seedKnown = false;
    bool cursorHidden = false;

    ~Connection();
    void pump();
    void refreshMonitors();
    bool makeShared(SharedImage& image, std::uint32_t width, std::uint32_t height);
    void freeShared(SharedImage& image);
    bool read(const Buffer& buffer, const ScreenRect& area);
    bool readShared(const Buffer& buffer, const ScreenRect& area);
    bool readPlain(const Buffer& buffer, const ScreenRect& area);
    std::uint32_t pixelToRGB(unsigned long pixel) const;
};

namespace {

bool hostIsLittleEndian() {
    return std::endian::native == std::endian::little;
}

int maskShift(unsigned long mask) {
    return mask ? std::countr_zero(mask) : 0;
}

std::uint32_t scaleChannel(unsigned long pixel, unsigned long mask) {
    if (!mask)
        return 0;
    const unsigned long value = (pixel & mask) >> maskShift(mask);
    const unsigned long maximum = mask >> maskShift(mask);
    return static_cast<std::uint32_t>(value * 255 / maximum);
}

} // namespace

std::uint32_t X11Display::Connection::pixelToRGB(unsigned long pixel) const {
    return (scaleChannel(pixel, visual->red_mask) << 16) |
           (scaleChannel(pixel, visual->green_mask) << 8) | scaleChannel(pixel, visual->blue_mask);
}

X11Display::Connection::~Connection() {
    for (auto& [id, buffer] : buffers)
        freeShared(buffer.shared);
    freeShared(scratch);
    if (damage)
        XDamageDestroy(dpy, damage);
    if (damageRegion)
        XFixesDestroyRegion(dpy, damageRegion);
    if (cursorHidden)
        XFixesShowCursor(dpy, root);
    XCloseDisplay(dpy);
    X11Errors::release(dpy);
}

bool X11Display::Connection::makeShared(SharedImage& image, std::uint32_t width,
                                        std::uint32_t height) {
    freeShared(image);
    if (!shm || !directPixels || width == 0 || height == 0)
        return false;
    image.image = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                  &image.segment, width, height);
    if (!image.image)
        return false;
    const std::size_t size = std::size_t(image.image->bytes_per_line) * height;
    image.segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (image.segment.shmid < 0) {
        XDestroyImage(image.image);
        image.image = nullptr;
        return false;
    }
    image.segment.shmaddr = static_cast<char*>(shmat(image.segment.shmid, nullptr, 0));
    // Marked for removal at once: the segment goes away with its last user, even after a crash.
    shmctl(image.segment.shmid, IPC_RMID, nullptr);
    if (image.segment.shmaddr == reinterpret_cast<char*>(-1)) {
        XDestroyImage(image.image);
        image = SharedImage{};
        return false;
    }
    image.image->data = image.segment.shmaddr;
    image.segment.readOnly = False;
    const int errorsBefore = X11Errors::count();
    const bool attached = XShmAttach(dpy, &image.segment);
    XSync(dpy, False);
    if (!attached || X11Errors::count() != errorsBefore) {
        shmdt(image.segment.shmaddr);
        XDestroyImage(image.image);
        image = SharedImage{};
        shm = false; // a server that refuses once (remote, or no access) refuses always
        return false;
    }
    image.capacity = width * height;
    return true;
}

void X11Display::Connection::freeShared(SharedImage& image) {
    if (!image.image)
        return;
    XShmDetach(dpy, &image.segment);
    XSync(dpy, False);
    XDestroyImage(image.image); // a shared image's destructor leaves the segment alone
    shmdt(image.segment.shmaddr);
    image = SharedImage{};
}

void X11Display::Connection::pump() {
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (damageExtension && event.type == damageEvent + XDamageNotify) {
            damaged = true;
        } else if (fixes && event.type == fixesEvent + XFixesCursorNotify) {
            seed = static_cast<std::uint32_t>(
                reinterpret_cast<XFixesCursorNotifyEvent*>(&event)->cursor_serial);
            seedKnown = true;
        } else if (randr && (event.type == randrEvent + RRScreenChangeNotify ||
                             event.type == randrEvent + RRNotify)) {
            XRRUpdateConfiguration(&event);
            monitorsStale = true;
        }
    }
}

void X11Display::Connection::refreshMonitors() {
    Window rootReturn;
    int x, y;
    unsigned width = 0, height = 0, border, rootDepth;
    XGetGeometry(dpy, root, &rootReturn, &x, &y, &width, &height, &border, &rootDepth);
    rootArea =
        ScreenRect{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};

    std::vector<Monitor> found;
    std::vector<DisplayID> taken;
    std::size_t primary = SIZE_MAX;
    int count = 0;
    XRRMonitorInfo* info = randr ? XRRGetMonitors(dpy, root, True, &count) : nullptr;
    for (int i = 0; i < count; ++i) {
        char* name = XGetAtomName(dpy, info[i].name);
        Monitor m;
        m.id = StableDisplayID(name ? name : "monitor", taken);
        if (name)
            XFree(name);
        taken.push_back(m.id);
        m.bounds =
            Intersect(ScreenRect{info[i].x, info[i].y, info[i].width, info[i].height}, rootArea);
        if (m.bounds.width <= 0)
            continue;
        if (info[i].primary)
            primary = found.size();
        found.push_back(m);
    }
    if (info)
        XRRFreeMonitors(info);
    // The main display comes first: the primary monitor, else the one at the origin.
    if (primary >= found.size()) {
        for (std::size_t i = 0; i < found.size() && primary >= found.size(); ++i)
            if (found[i].bounds.x == 0 && found[i].bounds.y == 0)
                primary = i;
    }
    if (primary < found.size())
        std::rotate(found.begin(), found.begin() + std::ptrdiff_t(primary),
                    found.begin() + std::ptrdiff_t(primary) + 1);
    if (found.empty() && rootArea.width > 0) {
        Monitor whole;
        whole.id = StableDisplayID("screen", {});
        whole.bounds = rootArea;
        found.push_back(whole);
    }
    monitors = std::move(found);
    monitorsStale = false;
}

bool X11Display::Connection::readShared(const Buffer& buffer, const ScreenRect& area) {
    const int errorsBefore = X11Errors::count();
    const bool whole = buffer.shared.image && area.x == buffer.geometry.x &&
                       area.y == buffer.geometry.y &&
                       std::uint32_t(area.width) == buffer.geometry.width &&
                       std::uint32_t(area.height) == buffer.geometry.height;
    if (whole) {
        return XShmGetImage(dpy, root, buffer.shared.image, area.x, area.y, AllPlanes) &&
               X11Errors::count() == errorsBefore;
    }
    const std::uint32_t pixels = std::uint32_t(area.width) * std::uint32_t(area.height);
    if (pixels > scratch.capacity &&
        !makeShared(scratch, std::uint32_t(std::max(rootArea.width, area.width)),
                    std::uint32_t(std::max(rootArea.height, area.height))))
        return false;
    // The server writes the area's rows one after the other, four bytes a pixel.
    scratch.image->width = area.width;
    scratch.image->height = area.height;
    scratch.image->bytes_per_line = area.width * 4;
    if (!XShmGetImage(dpy, root, scratch.image, area.x, area.y, AllPlanes) ||
        X11Errors::count() != errorsBefore)
        return false;
    const std::size_t rowLength = std::size_t(area.width) * 4;
    for (std::int32_t row = 0; row < area.height; ++row) {
        std::uint8_t* to =
            buffer.geometry.base +
            std::size_t(area.y - buffer.geometry.y + row) * buffer.geometry.rowBytes +
            std::size_t(area.x - buffer.geometry.x) * 4;
        std::memcpy(to, scratch.segment.shmaddr + std::size_t(row) * rowLength, rowLength);
    }
    return true;
}

bool X11Display::Connection::readPlain(const Buffer& buffer, const ScreenRect& area) {
    const int errorsBefore = X11Errors::count();
    XImage* image = XGetImage(dpy, root, area.x, area.y, unsigned(area.width),
                              unsigned(area.height), AllPlanes, ZPixmap);
    if (!image || X11Errors::count() != errorsBefore) {
        if (image)
            XDestroyImage(image);
        return false;
    }
    for (std::int32_t row = 0; row < area.height; ++row) {
        auto* to = reinterpret_cast<std::uint32_t*>(buffer.geometry.base +
                                                    std::size_t(area.y - buffer.geometry.y + row) *
                                                        buffer.geometry.rowBytes +
                                                    std::size_t(area.x - buffer.geometry.x) * 4);
        if (directPixels && image->bits_per_pixel == 32) {
            std::memcpy(to, image->data + std::size_t(row) * unsigned(image->bytes_per_line),
                        std::size_t(area.width) * 4);
            continue;
        }
        for (std::int32_t column = 0; column < area.width; ++column)
            to[column] = pixelToRGB(XGetPixel(image, column, row));
    }
    XDestroyImage(image);
    return true;
}

bool X11Display::Connection::read(const Buffer& buffer, const ScreenRect& area) {
    const ScreenRect bufferArea{buffer.geometry.x, buffer.geometry.y,
                                std::int32_t(buffer.geometry.width),
                                std::int32_t(buffer.geometry.height)};
    const ScreenRect part = Intersect(Intersect(area, bufferArea), rootArea);
    if (part.width <= 0 || part.height <= 0)
        return true;
    if (shm && directPixels && readShared(buffer, part))
        return true;
    return readPlain(buffer, part);
}

std::unique_ptr<X11Display> X11Display::open(const X11Options& options) {
    ::Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return nullptr;
    auto x = std::make_unique<Connection>();
    x->dpy = dpy;
    X11Errors::adopt(dpy);

    const int screen = DefaultScreen(dpy);
    x->root = RootWindow(dpy, screen);
    x->visual = DefaultVisual(dpy, screen);
    x->depth = DefaultDepth(dpy, screen);
    int formats = 0;
    int bitsPerPixel = 0;
    if (XPixmapFormatValues* list = XListPixmapFormats(dpy, &formats)) {
        for (int i = 0; i < formats; ++i)
            if (list[i].depth == x->depth)
                bitsPerPixel = list[i].bits_per_pixel;
        XFree(list);
    }
    const bool serverLittle = ImageByteOrder(dpy) == LSBFirst;
    x->directPixels = bitsPerPixel == 32 && x->visual->red_mask == 0xFF0000 &&
                      x->visual->green_mask == 0xFF00 && x->visual->blue_mask == 0xFF &&
                      serverLittle == hostIsLittleEndian();
    x->shm = options.sharedMemory && XShmQueryExtension(dpy);
    int errorBase = 0;
    x->damageExtension = XDamageQueryExtension(dpy, &x->damageEvent, &errorBase);
    x->fixes = XFixesQueryExtension(dpy, &x->fixesEvent, &errorBase);
    if (x->fixes) {
        int major = 5, minor = 0;
        XFixesQueryVersion(dpy, &major, &minor);
        XFixesSelectCursorInput(dpy, x->root, XFixesDisplayCursorNotifyMask);
    }
    x->damageExtension = x->damageExtension && x->fixes; // damage is fetched as a fixes region
    x->randr = XRRQueryExtension(dpy, &x->randrEvent, &errorBase);
    if (x->randr)
        XRRSelectInput(dpy, x->root,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                           RROutputChangeNotifyMask);
    XSync(dpy, False);
    return std::unique_ptr<X11Display>(new X11Display(std::move(x)));
}

X11Display::X11Display(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {}

X11Display::~X11Display() = default;

void X11Display::sync() {
    XSync(x_->dpy, False);
    x_->pump();
}

void X11Display::rescan() {
    sync();
    x_->monitorsStale = true;
}

std::vector<Monitor> X11Display::monitors() {
    x_->pump();
    if (x_->monitorsStale)
        x_->refreshMonitors();
    return x_->monitors;
}

bool X11Display::frameBuffer(DisplayID id, FrameBuffer* out) {
    const std::vector<Monitor> current = monitors();
    auto monitor =
        std::find_if(current.begin(), current.end(), [id](const Monitor& m) { return m.id == id; });
    if (monitor == current.end())
        return false;
    Buffer& buffer = x_->buffers[id];
    const auto width = std::uint32_t(monitor->bounds.width);
    const auto height = std::uint32_t(monitor->bounds.height);
    if (buffer.geometry.width != width || buffer.geometry.height != height) {
        x_->freeShared(buffer.shared);
        buffer.memory.reset(0);
        buffer.geometry = FrameBuffer{};
        // Rows of whole 32-byte blocks can be read straight into shared memory.
        const std::uint32_t rowBytes = PaddedRowBytes(width, 32);
        if (rowBytes == width * 4 && x_->makeShared(buffer.shared, width, height)) {
            buffer.geometry.base = reinterpret_cast<std::uint8_t*>(buffer.shared.segment.shmaddr);
        } else {
            buffer.memory.reset(std::size_t(rowBytes) * height);
            buffer.geometry.base = buffer.memory.data();
        }
        if (!buffer.geometry.base) {
            x_->buffers.erase(id);
            return false;
        }
        buffer.geometry.width = width;
        buffer.geometry.height = height;
        buffer.geometry.rowBytes = rowBytes;
        buffer.geometry.bitsPerPixel = 32;
    }
    buffer.geometry.x = monitor->bounds.x;
    buffer.geometry.y = monitor->bounds.y;
    *out = buffer.geometry;
    return true;
}

bool X11Display::snapshot(DisplayID id, const ScreenRect* rects, std::size_t count) {
    auto found = x_->buffers.find(id);
    if (found == x_->buffers.end())
        return false;
    const Buffer& buffer = found->second;
    if (count == 0) {
        return x_->read(buffer, ScreenRect{buffer.geometry.x, buffer.geometry.y,
                                           std::int32_t(buffer.geometry.width),
                                           std::int32_t(buffer.geometry.height)});
    }
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i)
        ok = x_->read(buffer, rects[i]) && ok;
    return ok;
}

void X11Display::watchRefresh(bool on) {
    if (!x_->damageExtension)
        return;
    if (on && !x_->damage) {
        x_->damage = XDamageCreate(x_->dpy, x_->root, XDamageReportNonEmpty);
        x_->damageRegion = XFixesCreateRegion(x_->dpy, nullptr, 0);
        x_->damaged = false;
    } else if (!on && x_->damage) {
        XDamageDestroy(x_->dpy, x_->damage);
        XFixesDestroyRegion(x_->dpy, x_->damageRegion);
        x_->damage = 0;
        x_->damageRegion = 0;
    }
    XSync(x_->dpy, False);
}

std::vector<ScreenRect> X11Display::takeRefreshRects() {
    std::vector<ScreenRect> out;
    if (!x_->damage)
        return out;
    // A round trip first, so that every drawing the server finished before now has had its
    // notice queued to us.
    sync();
    if (!x_->damaged)
        return out;
    x_->damaged = false;
    XDamageSubtract(x_->dpy, x_->damage, None, x_->damageRegion);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(x_->dpy, x_->damageRegion, &count);
    for (int i = 0; i < count; ++i)
        out.push_back(ScreenRect{rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects)
        XFree(rects);
    return out;
}

bool X11Display::cursorImage(CursorImage* out) {
    if (!x_->fixes)
        return false;
    XFixesCursorImage* image = XFixesGetCursorImage(x_->dpy);
    if (!image)
        return false;
    out->width = image->width;
    out->height = image->height;
    out->hotX = image->xhot;
    out->hotY = image->yhot;
    const std::size_t count = std::size_t(image->width) * image->height;
    out->pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) // the library hands out 32-bit pixels in longs
        out->pixels[i] = static_cast<std::uint32_t>(image->pixels[i]);
    x_->seed = static_cast<std::uint32_t>(image->cursor_serial);
    x_->seedKnown = true;
    XFree(image);
    return true;
}

bool X11Display::cursorLocation(std::int32_t* x, std::int32_t* y) {
    Window rootReturn, child;
    int rootX = 0, rootY = 0, windowX, windowY;
    unsigned mask;
    if (!XQueryPointer(x_->dpy, x_->root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY,
                       &mask))
        return false;
    *x = rootX;
    *y = rootY;
    return true;
}

std::uint32_t X11Display::cursorSeed() {
    sync();
    if (!x_->seedKnown) {
        CursorImage ignored;
        cursorImage(&ignored);
    }
    return x_->seed;
}

void X11Display::setCursorHidden(bool hidden) {
    if (!x_->fixes || hidden == x_->cursorHidden)
        return;
    if (hidden)
        XFixesHideCursor(x_->dpy, x_->root);
    else
        XFixesShowCursor(x_->dpy, x_->root);
    x_->cursorHidden = hidden;
    XFlush(x_->dpy);
}

int X11Display::eventFileDescriptor() {
    return ConnectionNumber(x_->dpy);
}

std::uintptr_t X11Display::createOverlay(const ScreenRect& area) {
    if (area.width <= 0 || area.height <= 0)
        return 0;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // An input-only window draws nothing, so it never shows in a captured frame; its empty
    // input shape lets every click through to what lies below.
    const Window window = XCreateWindow(x_->dpy, x_->root, area.x, area.y, unsigned(area.width),
                                        unsigned(area.height), 0, 0, InputOnly, CopyFromParent,
                                        CWOverrideRedirect, &attributes);
    if (x_->fixes) {
        const XserverRegion empty = XFixesCreateRegion(x_->dpy, nullptr, 0);
        XFixesSetWindowShapeRegion(x_->dpy, window, ShapeInput, 0, 0, empty);
        XFixesDestroyRegion(x_->dpy, empty);
    }
    XFlush(x_->dpy);
    return window;
}

void X11Display::showOverlay(std::uintptr_t window) {
    XMapRaised(x_->dpy, Window(window));
    XFlush(x_->dpy);
}

void X11Display::destroyOverlay(std::uintptr_t window) {
    XDestroyWindow(x_->dpy, Window(window));
    XFlush(x_->dpy);
}

} // namespace ScreenServer
