#include "X11Errors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace X11Errors {

namespace {

std::mutex gConnectionsLock;
std::vector<::Display*> gConnections;
std::atomic<int> gErrors{0};
XErrorHandler gPreviousHandler = nullptr;

bool isOurs(::Display* display) {
    std::lock_guard<std::mutex> lock(gConnectionsLock);
    return std::find(gConnections.begin(), gConnections.end(), display) != gConnections.end();
}

int noteError(::Display* display, XErrorEvent* event) {
    if (isOurs(display)) {
        gErrors.fetch_add(1);
        return 0;
    }
    return gPreviousHandler ? gPreviousHandler(display, event) : 0;
}

} // namespace

void adopt(::Display* display) {
    std::lock_guard<std::mutex> lock(gConnectionsLock);
    gConnections.push_back(display);
    const XErrorHandler previous = XSetErrorHandler(noteError);
    if (previous != noteError)
        gPreviousHandler = previous;
}

void release(::Display* display) {
    std::lock_guard<std::mutex> lock(gConnectionsLock);
    gConnections.erase(std::remove(gConnections.begin(), gConnections.end(), display),
                       gConnections.end());
}

int count() {
    return gErrors.load();
}

} // namespace X11Errors
