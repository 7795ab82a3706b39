#pragma once
// Cursor queries of the screen capture. They call private functions of the graphics library
// when the loaded images export them, found at run time; without them they ask the display
// server, and only when that cannot say do the fallbacks answer (visible: true; drawn into the
// frame buffer: the scoreboard test, else false). Any thread.

#include "Carbon/MacTypes.h"

bool CursorIsDrawnInFramebuffer();
bool CursorIsVisible();
// Fallback of CursorIsDrawnInFramebuffer: true when the scoreboard function exists and
// answers 0 or -201.
bool CursorDrawnFromScoreboard();

// The address of a symbol defined by the first loaded image (in load order; the program
// itself has the empty path) whose path matches the basic regular expression, or none. Only
// that image is searched.
void* FindImageSymbol(const char* imagePattern, const char* symbolName);
