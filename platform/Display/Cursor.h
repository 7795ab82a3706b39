#pragma once
// The cursor: its image (premultiplied 0xAARRGGBB pixels, rows top to bottom), hot spot,
// position in global pixels and a seed that changes whenever the image changes; and hiding it.
// Any thread; calls are serialised.

#include "Display/Displays.h"

using CGSConnectionID = std::int32_t;

// The process's connection to the display server.
CGSConnectionID CGSMainConnectionID();
// The current cursor's seed; 0 when the cursor cannot be read.
std::int32_t CGSCurrentCursorSeed();
CGError CGSGetCurrentCursorLocation(CGSConnectionID cid, CGPoint* location);
// Bytes the current cursor image needs (row bytes x height).
CGError CGSGetGlobalCursorDataSize(CGSConnectionID cid, std::int32_t* dataSize);
// Copies the cursor image into data, whose size *dataSize gives on entry and which receives
// the image's size; rect gets the image's area on the screen (position minus hot spot, and its
// width and height), hotSpot the hot spot within the image, and the three last values the
// image's bits per pixel (32), samples per pixel (4) and bits per sample (8).
// kCGErrorRangeCheck when data is too small, kCGErrorIllegalArgument for a missing output.
CGError CGSGetGlobalCursorData(CGSConnectionID cid, void* data, std::int32_t* dataSize,
                               std::int32_t* rowBytes, CGRect* rect, CGPoint* hotSpot,
                               std::int32_t* depth, std::int32_t* components,
                               std::int32_t* bitsPerComponent);

// Whether the cursor shows: not while this process hides it, nor while its image has no pixel
// that covers anything. kCGErrorFailure when the server cannot say.
CGError CGSGetCursorVisible(CGSConnectionID cid, bool* visible);
// Whether the displays' frame buffers hold the cursor's pixels (so a captured frame shows it
// without drawing it in). kCGErrorFailure when the server cannot say.
CGError CGSGetCursorDrawnInFramebuffer(CGSConnectionID cid, bool* drawn);

// Hiding is counted: the cursor shows again after as many shows as hides. The display server
// hides it everywhere; the display names which screen the caller cares about.
CGError CGDisplayHideCursor(CGDirectDisplayID display);
CGError CGDisplayShowCursor(CGDirectDisplayID display);
