#pragma once
// Display queries and screen refresh notices. Displays are the monitors of the display server,
// the main one first, each with an identifier that stays the same for that monitor. Every call
// may be made from any thread; calls are serialised.
//
// A display's frame buffer is a snapshot, not live memory: CGDisplayBaseAddress gives memory
// that holds the screen as it was at the last DisplaySnapshot of that display. The memory stays
// valid, at the size it had, until CGDisplayBaseAddress is asked again after the display's size
// or depth changed.

#include "Display/Geometry.h"

#include <cstddef>

using CGDirectDisplayID = std::uint32_t;
using CGDisplayCount = std::uint32_t;
using CGRectCount = std::uint32_t;
using CGError = std::int32_t;
using boolean_t = int;

enum : CGError {
    kCGErrorSuccess = 0,
    kCGErrorFailure = 1000,
    kCGErrorIllegalArgument = 1001,
    kCGErrorInvalidConnection = 1002,
    kCGErrorRangeCheck = 1007,
    kCGErrorNoneAvailable = 1011,
};

constexpr CGDirectDisplayID kCGNullDirectDisplay = 0;

// With activeDisplays null, only the count. Otherwise up to maxDisplays identifiers and their
// count. kCGErrorInvalidConnection when no display server can be had.
CGError CGGetActiveDisplayList(std::uint32_t maxDisplays, CGDirectDisplayID* activeDisplays,
                               CGDisplayCount* displayCount);
CGDirectDisplayID CGMainDisplayID();
// The display's area in global pixels; an empty rectangle for an unknown display.
CGRect CGDisplayBounds(CGDirectDisplayID display);
std::size_t CGDisplayPixelsWide(CGDirectDisplayID display);
std::size_t CGDisplayPixelsHigh(CGDirectDisplayID display);
std::size_t CGDisplayBitsPerPixel(CGDirectDisplayID display);
std::size_t CGDisplayBytesPerRow(CGDirectDisplayID display);
// The display's frame buffer (see above), or null for an unknown display.
void* CGDisplayBaseAddress(CGDirectDisplayID display);
boolean_t CGDisplayUsesOpenGLAcceleration(CGDirectDisplayID display);

// Screen refresh notices: the callback gets the areas redrawn since the last notice, in global
// pixels. It runs on the thread that calls DisplayDispatchRefresh, never inside a display call,
// so it may make display calls itself.
using CGScreenRefreshCallback = void (*)(CGRectCount count, const CGRect* rects, void* userInfo);
// kCGErrorIllegalArgument without a callback; a pair already registered is not added twice.
CGError CGRegisterScreenRefreshCallback(CGScreenRefreshCallback callback, void* userInfo);
void CGUnregisterScreenRefreshCallback(CGScreenRefreshCallback callback, void* userInfo);

// Brings the display's frame buffer up to date: the whole display when count is 0, else the
// parts of the rectangles (global pixels) that lie on it. It never moves the frame buffer; a
// buffer made before the display changed size is filled as far as it reaches.
// kCGErrorIllegalArgument for an unknown display; kCGErrorFailure when its frame buffer was
// never asked for (CGDisplayBaseAddress) or the server refused the read.
CGError DisplaySnapshot(CGDirectDisplayID display, const CGRect* rects, CGRectCount count);
// Hands the areas redrawn since the last call to every registered refresh callback, on the
// calling thread. Returns the number of areas handed out. A run loop calls it when
// DisplayEventFileDescriptor becomes readable, and a frame grab calls it before it reads.
CGRectCount DisplayDispatchRefresh();
// Readable when the display server has news; -1 when there is no such descriptor (the fake).
int DisplayEventFileDescriptor();
