#include "Display/OpenGLReadback.h"

#include "Display/DisplayLock.h"
#include "Display/PixelFormats.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

struct CGLPixelFormatRecord {
    CGDirectDisplayID display;
};

struct CGLContextRecord {
    CGDirectDisplayID display;
    bool fullScreen = false;
    GLint packAlignment = 4;
    GLint packRowLength = 0;
    GLint packSkipRows = 0;
    GLint packSkipPixels = 0;
    GLenum error = GL_NO_ERROR;
};

namespace {

thread_local CGLContextObj gCurrent = nullptr;

std::vector<ScreenServer::Monitor> activeMonitors() {
    return ScreenServer::CurrentBackend()->monitors();
}

void noteError(GLenum error) {
    if (gCurrent && gCurrent->error == GL_NO_ERROR)
        gCurrent->error = error;
}

// The bytes that a pixel of this format and type takes, or 0 when it is not one we give.
int packedPixelBytes(GLenum format, GLenum type) {
    if (format != GL_BGRA)
        return 0;
    if (type == GL_UNSIGNED_INT_8_8_8_8_REV)
        return 4;
    if (type == GL_UNSIGNED_SHORT_1_5_5_5_REV)
        return 2;
    return 0;
}

void storePixel(std::uint8_t* to, int bytes, std::uint32_t rgb) {
    if (bytes == 4) {
        const std::uint32_t value = 0xFF000000u | rgb;
        std::memcpy(to, &value, 4);
    } else {
        const auto value = static_cast<std::uint16_t>(0x8000u | ScreenServer::RGBTo555(rgb));
        std::memcpy(to, &value, 2);
    }
}

} // namespace

CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display) {
    std::lock_guard<std::mutex> lock(ScreenServer::DisplayLock());
    const auto monitors = activeMonitors();
    for (std::size_t i = 0; i < monitors.size() && i < 32; ++i)
        if (monitors[i].id == display)
            return CGOpenGLDisplayMask{1} << i;
    return 0;
}

CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attribs, CGLPixelFormatObj* pix,
                              GLint* npix) {
    if (!attribs || !pix || !npix)
        return kCGLBadAttribute;
    *pix = nullptr;
    *npix = 0;
    CGOpenGLDisplayMask mask = 0;
    for (const CGLPixelFormatAttribute* a = attribs; *a != 0; ++a) {
        if (*a == kCGLPFADisplayMask || *a == kCGLPFAColorSize) {
            if (*++a == 0)
                return kCGLBadAttribute;
            if (a[-1] == kCGLPFADisplayMask)
                mask = static_cast<CGOpenGLDisplayMask>(*a);
        }
    }
    std::lock_guard<std::mutex> lock(ScreenServer::DisplayLock());
    const auto monitors = activeMonitors();
    for (std::size_t i = 0; i < monitors.size() && i < 32; ++i) {
        if ((mask & (CGOpenGLDisplayMask{1} << i)) && monitors[i].openGL) {
            *pix = new (std::nothrow) CGLPixelFormatRecord{monitors[i].id};
            *npix = *pix ? 1 : 0;
            break;
        }
    }
    return kCGLNoError;
}

CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pix) {
    delete pix;
    return kCGLNoError;
}

CGLError CGLCreateContext(CGLPixelFormatObj pix, CGLContextObj, CGLContextObj* ctx) {
    if (!ctx)
        return kCGLBadContext;
    *ctx = nullptr;
    if (!pix)
        return kCGLBadPixelFormat;
    *ctx = new (std::nothrow) CGLContextRecord{pix->display};
    return *ctx ? kCGLNoError : kCGLBadContext;
}

CGLError CGLDestroyContext(CGLContextObj ctx) {
    if (!ctx)
        return kCGLBadContext;
    if (gCurrent == ctx)
        gCurrent = nullptr;
    delete ctx;
    return kCGLNoError;
}

CGLError CGLSetCurrentContext(CGLContextObj ctx) {
    gCurrent = ctx;
    return kCGLNoError;
}

CGLContextObj CGLGetCurrentContext() {
    return gCurrent;
}

CGLError CGLSetFullScreen(CGLContextObj ctx) {
    if (!ctx)
        return kCGLBadContext;
    std::lock_guard<std::mutex> lock(ScreenServer::DisplayLock());
    ScreenServer::Monitor m;
    if (!ScreenServer::FindMonitor(ctx->display, &m))
        return kCGLBadDisplay;
    ctx->fullScreen = true;
    return kCGLNoError;
}

CGLError CGLClearDrawable(CGLContextObj ctx) {
    if (!ctx)
        return kCGLBadContext;
    ctx->fullScreen = false;
    return kCGLNoError;
}

namespace ScreenServer {

void GLFinish() {}

void GLReadBuffer(GLenum mode) {
    if (mode != GL_FRONT && mode != GL_BACK)
        noteError(GL_INVALID_ENUM);
}

void GLPixelStorei(GLenum name, GLint value) {
    if (!gCurrent)
        return;
    switch (name) {
    case GL_PACK_ALIGNMENT:
        if (value == 1 || value == 2 || value == 4 || value == 8)
            gCurrent->packAlignment = value;
        else
            noteError(GL_INVALID_VALUE);
        break;
    case GL_PACK_ROW_LENGTH:
    case GL_PACK_SKIP_ROWS:
    case GL_PACK_SKIP_PIXELS:
        if (value < 0) {
            noteError(GL_INVALID_VALUE);
            break;
        }
        (name == GL_PACK_ROW_LENGTH  ? gCurrent->packRowLength
         : name == GL_PACK_SKIP_ROWS ? gCurrent->packSkipRows
                                     : gCurrent->packSkipPixels) = value;
        break;
    default:
        noteError(GL_INVALID_ENUM);
    }
}

void GLReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  GLvoid* pixels) {
    if (!gCurrent || !gCurrent->fullScreen || !pixels)
        return noteError(GL_INVALID_OPERATION);
    const int bytes = packedPixelBytes(format, type);
    if (bytes == 0)
        return noteError(GL_INVALID_ENUM);
    if (width < 0 || height < 0)
        return noteError(GL_INVALID_VALUE);
    std::lock_guard<std::mutex> lock(DisplayLock());
    Monitor m;
    FrameBuffer fb;
    DisplayBackend* backend = CurrentBackend();
    if (!FindMonitor(gCurrent->display, &m) || !backend->frameBuffer(m.id, &fb))
        return noteError(GL_INVALID_OPERATION);
    // Display rows counted from the bottom: row y of the read is display row height-1-y.
    auto clamp32 = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const ScreenRect area{clamp32(std::int64_t(m.bounds.x) + x),
                          clamp32(std::int64_t(m.bounds.y) + m.bounds.height - y - height), width,
                          height};
    if (!backend->snapshot(m.id, &area, 1))
        return noteError(GL_INVALID_OPERATION);
    const std::size_t rowPixels = gCurrent->packRowLength > 0 ? gCurrent->packRowLength : width;
    const std::size_t align = std::size_t(gCurrent->packAlignment);
    const std::size_t stride = (rowPixels * std::size_t(bytes) + align - 1) / align * align;
    auto* out = static_cast<std::uint8_t*>(pixels) + std::size_t(gCurrent->packSkipRows) * stride +
                std::size_t(gCurrent->packSkipPixels) * std::size_t(bytes);
    const int bpp = static_cast<int>(fb.bitsPerPixel);
    for (GLsizei row = 0; row < height; ++row) {
        const std::int64_t displayRow = std::int64_t(m.bounds.height) - 1 - (std::int64_t(y) + row);
        for (GLsizei column = 0; column < width; ++column) {
            const std::int64_t displayColumn = std::int64_t(x) + column;
            std::uint32_t rgb = 0; // outside the display reads black
            if (displayRow >= 0 && displayRow < std::int64_t(fb.height) && displayColumn >= 0 &&
                displayColumn < std::int64_t(fb.width))
                rgb = ReadRGB(fb.base + std::size_t(displayRow) * fb.rowBytes +
                                  std::size_t(displayColumn) * std::size_t(bpp / 8),
                              bpp);
            storePixel(out + std::size_t(row) * stride + std::size_t(column) * std::size_t(bytes),
                       bytes, rgb);
        }
    }
}

GLenum GLGetError() {
    if (!gCurrent)
        return GL_NO_ERROR;
    const GLenum error = gCurrent->error;
    gCurrent->error = GL_NO_ERROR;
    return error;
}

} // namespace ScreenServer
