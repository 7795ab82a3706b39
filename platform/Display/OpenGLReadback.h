#pragma once
// Full-screen read-back contexts over the displays: a context made for a display reads that
// display's screen with glReadPixels, rows from the bottom up as a graphics read-back gives
// them. There is no drawing; only the calls a screen reader makes exist. The gl calls are
// inline and local to each file that uses them, so they never stand in for a real graphics
// library's symbols in the same program. Contexts are current per thread.

#include "Display/Displays.h"

using GLenum = unsigned int;
using GLint = int;
using GLsizei = int;
using GLvoid = void;
using CGOpenGLDisplayMask = std::uint32_t;
using CGLError = std::int32_t;
using CGLPixelFormatAttribute = std::int32_t;

struct CGLPixelFormatRecord;
using CGLPixelFormatObj = CGLPixelFormatRecord*;
struct CGLContextRecord;
using CGLContextObj = CGLContextRecord*;

enum : CGLError {
    kCGLNoError = 0,
    kCGLBadAttribute = 10000,
    kCGLBadPixelFormat = 10002,
    kCGLBadContext = 10006,
    kCGLBadDisplay = 10010,
};

// Attribute list entries, ended by 0; kCGLPFADisplayMask is followed by its mask.
enum : CGLPixelFormatAttribute {
    kCGLPFADoubleBuffer = 5,
    kCGLPFAColorSize = 8,
    kCGLPFAFullScreen = 54,
    kCGLPFAAccelerated = 73,
    kCGLPFADisplayMask = 84,
};

constexpr GLenum GL_NO_ERROR = 0;
constexpr GLenum GL_INVALID_ENUM = 0x0500;
constexpr GLenum GL_INVALID_VALUE = 0x0501;
constexpr GLenum GL_INVALID_OPERATION = 0x0502;
constexpr GLenum GL_FRONT = 0x0404;
constexpr GLenum GL_BACK = 0x0405;
constexpr GLenum GL_PACK_ROW_LENGTH = 0x0D02;
constexpr GLenum GL_PACK_SKIP_ROWS = 0x0D03;
constexpr GLenum GL_PACK_SKIP_PIXELS = 0x0D04;
constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;
constexpr GLenum GL_BGRA = 0x80E1;
constexpr GLenum GL_UNSIGNED_SHORT_1_5_5_5_REV = 0x8366;
constexpr GLenum GL_UNSIGNED_INT_8_8_8_8_REV = 0x8367;

// Bit i stands for the i-th active display.
CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display);
// A full-screen format exists only for one display that uses graphics acceleration; otherwise
// *pix is null and *npix 0 (no error), as when no format matches.
CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attribs, CGLPixelFormatObj* pix,
                              GLint* npix);
CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pix);
CGLError CGLCreateContext(CGLPixelFormatObj pix, CGLContextObj share, CGLContextObj* ctx);
CGLError CGLDestroyContext(CGLContextObj ctx);
CGLError CGLSetCurrentContext(CGLContextObj ctx);
CGLContextObj CGLGetCurrentContext();
CGLError CGLSetFullScreen(CGLContextObj ctx);
CGLError CGLClearDrawable(CGLContextObj ctx);

namespace ScreenServer {
void GLFinish();
void GLReadBuffer(GLenum mode);
void GLPixelStorei(GLenum name, GLint value);
// x, y: the lower left corner in the display's pixels counted from its bottom left.
void GLReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  GLvoid* pixels);
GLenum GLGetError();
} // namespace ScreenServer

static inline void glFinish() {
    ScreenServer::GLFinish();
}
static inline void glReadBuffer(GLenum mode) {
    ScreenServer::GLReadBuffer(mode);
}
static inline void glPixelStorei(GLenum name, GLint value) {
    ScreenServer::GLPixelStorei(name, value);
}
static inline void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                GLenum type, GLvoid* pixels) {
    ScreenServer::GLReadPixels(x, y, width, height, format, type, pixels);
}
static inline GLenum glGetError() {
    return ScreenServer::GLGetError();
}
