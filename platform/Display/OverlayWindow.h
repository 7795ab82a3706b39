#pragma once
// Overlay windows: invisible windows over a screen area that let every click through and never
// show in a captured frame. Main thread, or any one thread at a time.

#include "Display/Geometry.h"

using WindowClass = std::uint32_t;
using WindowAttributes = std::uint32_t;
struct OpaqueWindowPtr;
using WindowRef = OpaqueWindowPtr*;

constexpr WindowClass kOverlayWindowClass = 14;
constexpr WindowAttributes kWindowNoAttributes = 0;
constexpr OSStatus errInvalidWindowRef = -5600;
constexpr OSStatus errUnsupportedWindowAttributesForClass = -5617;

// Only overlay windows are made; another class is errUnsupportedWindowAttributesForClass,
// an empty area paramErr. The window starts hidden.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes,
                         const Rect* contentBounds, WindowRef* outWindow);
void ShowWindow(WindowRef window);
void DisposeWindow(WindowRef window);
