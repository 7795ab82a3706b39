#pragma once
// One display of a screen capture: reads its part of the capture area into the session's two
// frame buffers (straight from the frame buffer or through a graphics read-back, whose rows
// come bottom to top), codes each frame as the difference from the previous one into the
// store, and on playback rebuilds the frames from the store and hands them out as offscreen
// pictures. Runs on the capture session's thread.

#include "libAVCapture/AVCaptureFrameCoding.h"
#include "libAVCapture/AVCaptureTypes.h"

#include "Display/Displays.h"
#include "Display/OffscreenWorld.h"
#include "Display/OpenGLReadback.h"
#include "Display/OverlayWindow.h"

#include <vector>

class AVCaptureStore;

// Where the displays lay themselves out in the session's pair of frame buffers: both buffers,
// their size and the offset at which the next display's part starts.
struct AVCaptureFrameLayout {
    UInt8* buffers[2];
    UInt32 frameBytes;
    UInt32 offset;
};

class AVCaptureDisplay {
public:
    // A live display object for the display; runs Setup. *display is none on failure.
    static OSStatus CreateWithDisplayID(AVCaptureDisplay** display, CGDirectDisplayID displayID,
                                        UInt32 index, AVCaptureInfo* info, RgnHandle refreshRegion,
                                        AVCaptureStore* store, const UInt32* flags);
    // A playback object, laid out later by the display records of the store.
    static OSStatus CreateFromFile(AVCaptureDisplay** display, UInt32 index, AVCaptureInfo* info,
                                   RgnHandle refreshRegion, AVCaptureStore* store,
                                   const UInt32* flags);
    virtual ~AVCaptureDisplay();

    // Reads the display's geometry and format (live) and prepares the read-back.
    OSStatus Setup();
    // Lays the display out at the layout's offset (which then moves past it), keeping what
    // overlaps the previous layout. Live: writes a display record. -7000 when the part does
    // not fit the frame buffers (a damaged store).
    OSStatus UpdateBounds(AVCaptureFrameLayout* layout, UInt32 index, const Rect& area, bool reset);
    bool BoundsChanged();
    // Reads the screen into buffer index (cursor location, hot spot and cursor rectangle).
    void GrabFrame(UInt32 index, Point cursor, Point hotSpot, const Rect& cursorRect);
    // Writes a frame record with the coded difference of buffer index from the other.
    void EncodeFrame(UInt32 index);
    void SyncBuffers(UInt32 index);
    OSStatus BoundsUpdateReplay(AVCaptureFrameLayout* layout, UInt32 index);
    OSStatus FrameReplay(UInt32 index);
    OSStatus PrepareForPlayback();
    // The previous buffer's frame as a picture of requestedRect (none when nothing is laid
    // out); the caller disposes of it.
    OSStatus CopyFrame(GWorldPtr* picture, UInt32 index, bool* drawCursor, Point* cursor);

    // Moves of whole 32-byte blocks, vector or plain by the processor.
    static void BlockCopy(const AVCaptureDisplay* display, const UInt8* source, UInt8* destination,
                          std::ptrdiff_t sourceRowBytes, std::ptrdiff_t destinationRowBytes,
                          UInt32 widthBytes, UInt32 rows);
    static void BlockFill(const AVCaptureDisplay* display, UInt8* destination,
                          std::ptrdiff_t rowBytes, UInt32 value, UInt32 widthBytes, UInt32 rows);

    const Rect& RequestedRect() const { return requestedRect; }
    const Rect& CaptureRect() const { return captureRect; }
    UInt32 BufferRowBytes() const { return bufferRowBytes; }
    UInt32 Depth() const { return depth; }
    bool GLActive() const { return glActive; }

private:
    AVCaptureDisplay(CGDirectDisplayID displayID, UInt32 index, AVCaptureInfo* info,
                     RgnHandle refreshRegion, AVCaptureStore* store, const UInt32* flags,
                     bool live);
    static OSStatus Create(AVCaptureDisplay** display, AVCaptureDisplay* made);
    bool ChangedRectangleMode() const;
    OSStatus SetPixelFormat();
    OSStatus SetupReadBack();
    void ReleaseReadBack();
    // Column of a global x within the display, in whole blocks (down, or up).
    SInt16 BlockColumn(SInt32 x, bool up) const;
    // The image of rect in buffer b (rect inside captureRect).
    AVCaptureImage ImageOf(UInt32 b, const Rect& rect) const;
    void CopyRect(UInt32 from, UInt32 to, const Rect& rect);
    void ReadRect(UInt32 index, const Rect& rect);
    void CollectChangedRects(Point cursor, Point hotSpot, const Rect& cursorRect);
    void CursorArea(Point cursor, Point hotSpot, const Rect& cursorRect, bool onDisplay);
    void WriteBoundsRecord(bool reset);
    static OSStatus AddWidened(UInt16 message, RgnHandle, const Rect* rect, void* self);
    static OSStatus AddRect(UInt16 message, RgnHandle, const Rect* rect, void* self);

    bool useOpenGL = false;
    bool hasVectorUnit = false;
    bool cacheLine32 = false;
    bool live;
    AVCaptureInfo* info;
    RgnHandle refreshRegion;
    AVCaptureStore* store;
    const UInt32* flags;
    UInt32 index;
    RegionToRectsUPP updateRectsProc = nullptr;
    RegionToRectsUPP captureRectsProc = nullptr;
    RgnHandle updateRegion = nullptr;
    RgnHandle scratchRegion = nullptr;
    CGDirectDisplayID displayID;
    Rect bounds{};
    UInt8* baseAddress = nullptr;
    UInt32 rowBytes = 0;
    UInt32 bytesPerPixel = 4;
    UInt32 depth = 32;
    UInt32 pixelsPerBlock = 8;
    WindowRef overlayWindow = nullptr;
    CGLContextObj glContext = nullptr;
    GLenum glPixelType = 0;
    bool glActive = false;
    bool drawCursor = false;
    Point cursorPoint{};
    bool cursorWasInside = false;
    Rect lastCursorRect{};
    Rect requestedRect{};
    Rect captureRect{};
    UInt8* buffers[2] = {nullptr, nullptr};
    UInt32 bufferRowBytes = 0;
    RgnHandle captureRegion = nullptr;
    std::vector<Rect> rects; // the changed rectangles of the current frame
};
