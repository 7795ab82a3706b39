#include "Display/OverlayWindow.h"

#include "Display/DisplayLock.h"

#include <new>

struct OpaqueWindowPtr {
    std::uint64_t generation; // of the backend the window lives on
    std::uintptr_t handle;
};

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes, const Rect* contentBounds,
                         WindowRef* outWindow) {
    if (!outWindow)
        return paramErr;
    *outWindow = nullptr;
    if (windowClass != kOverlayWindowClass)
        return errUnsupportedWindowAttributesForClass;
    if (!contentBounds || EmptyRect(contentBounds))
        return paramErr;
    std::lock_guard<std::mutex> lock(ScreenServer::DisplayLock());
    ScreenServer::DisplayBackend* backend = ScreenServer::CurrentBackend();
    const ScreenServer::ScreenRect area{contentBounds->left, contentBounds->top,
                                        contentBounds->right - contentBounds->left,
                                        contentBounds->bottom - contentBounds->top};
    const std::uintptr_t handle = backend->createOverlay(area);
    if (!handle)
        return paramErr;
    *outWindow = new (std::nothrow) OpaqueWindowPtr{ScreenServer::BackendGeneration(), handle};
    if (!*outWindow) {
        backend->destroyOverlay(handle);
        return memFullErr;
    }
    return noErr;
}

void ShowWindow(WindowRef window) {
    if (!window)
        return;
    std::lock_guard<std::mutex> lock(ScreenServer::DisplayLock());
    if (window->generation == ScreenServer::BackendGeneration())
        ScreenServer::CurrentBackend()->showOverlay(window->handle);
}

void DisposeWindow(WindowRef window) {
    if (!window)
        return;
    {
        std::lock_guard<std::mutex> lock(ScreenServer::DisplayLock());
        // A window of a backend that was dropped went with it.
        if (window->generation == ScreenServer::BackendGeneration())
            ScreenServer::CurrentBackend()->destroyOverlay(window->handle);
    }
    delete window;
}
