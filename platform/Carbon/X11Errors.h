#pragma once
// X protocol errors on the connections the stand-ins open themselves are counted instead of
// ending the process, which is what Xlib does by default: a window that went away between two
// requests (the active window closed, a window manager crashed leaving its property behind) is
// an answer to handle, not a reason to lose a recording. Errors on any other connection go to
// the handler installed before. Any thread; each connection is used by one thread at a time.

struct _XDisplay;

namespace X11Errors {

// From now until release, errors on the connection are counted.
void adopt(_XDisplay* display);
void release(_XDisplay* display);
// Errors counted on every adopted connection so far; compare before and after a request
// (after a round trip) to learn whether it failed.
int count();

} // namespace X11Errors
