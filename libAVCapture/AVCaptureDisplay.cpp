#include "AVCaptureDisplay.h"
#include "AVCaptureBlockMoves.h"
#include "AVCaptureCursor.h"
#include "AVCaptureRecords.h"
#include "AVCaptureStatus.h"
#include "AVCaptureStore.h"

#include "Carbon/Gestalt.h"
#include "Display/Cursor.h"
#include "core/stddebug.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kFile = "libAVCapture/AVCaptureDisplay";
#define SR_THROW(msg, err) DEBUG_THROW(kFile, (msg), (err))
#define SR_TRACE(msg, err) DEBUG_TRACE(kFile, (msg), (err))

constexpr UInt32 kBlock = 32;

Rect RectFromCG(const CGRect& r) {
    auto c = [](CGFloat v) { return SInt16(std::clamp<CGFloat>(std::floor(v), -32768, 32767)); };
    return Rect{c(r.origin.y), c(r.origin.x), c(r.origin.y + r.size.height),
                c(r.origin.x + r.size.width)};
}

CGRect CGFromRect(const Rect& r) {
    return CGRectMake(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

SInt32 Width(const Rect& r) {
    return SInt32(r.right) - r.left;
}

SInt32 Height(const Rect& r) {
    return SInt32(r.bottom) - r.top;
}

// Byte-wise copy of a rectangle: whole blocks through the block mover, the rest plainly.
void CopyRows(const AVCaptureDisplay* d, const UInt8* from, UInt8* to, std::ptrdiff_t fromRow,
              std::ptrdiff_t toRow, UInt32 widthBytes, UInt32 rows) {
    AVCaptureDisplay::BlockCopy(d, from, to, fromRow, toRow, widthBytes, rows);
    const UInt32 done = widthBytes / kBlock * kBlock;
    if (done == widthBytes)
        return;
    for (UInt32 y = 0; y < rows; ++y)
        std::memcpy(to + y * toRow + done, from + y * fromRow + done, widthBytes - done);
}

// The chunk interface of the frame coder over a store.
class StoreSink final : public AVCaptureChunkSink {
public:
    explicit StoreSink(AVCaptureStore* store) : store_(store) {}
    UInt8* Reserve(UInt32 size) override { return store_->PrepareBuffer(size); }
    void Commit(UInt32 unused) override { store_->CommitBuffer(unused); }

private:
    AVCaptureStore* store_;
};

class StoreSource final : public AVCaptureChunkSource {
public:
    explicit StoreSource(AVCaptureStore* store) : store_(store) {}
    const UInt8* Take(UInt32 size, UInt32* granted) override {
        return store_->PrepareBuffer(size, granted);
    }
    void Consume(UInt32 count) override { store_->CommitBuffer(count); }

private:
    AVCaptureStore* store_;
};

} // namespace

AVCaptureDisplay::AVCaptureDisplay(CGDirectDisplayID id, UInt32 idx, AVCaptureInfo* inf,
                                   RgnHandle refresh, AVCaptureStore* st, const UInt32* fl,
                                   bool isLive)
    : live(isLive), info(inf), refreshRegion(refresh), store(st), flags(fl), index(idx),
      displayID(id) {
    SInt32 version = 0;
    useOpenGL = live && (*flags & kAVCaptureFlagNoReadBack) == 0 &&
                Gestalt(gestaltSystemVersion, &version) == noErr && version >= 0x1020 &&
                CGDisplayUsesOpenGLAcceleration(displayID);
    hasVectorUnit = ProcessorHasVectorUnit();
    cacheLine32 = ProcessorCacheLine32();
    if (ChangedRectangleMode()) {
        updateRectsProc = NewRegionToRectsUPP(AddWidened);
        captureRectsProc = NewRegionToRectsUPP(AddRect);
        updateRegion = NewRgn();
        scratchRegion = NewRgn();
        captureRegion = NewRgn();
        rects.reserve(10);
    }
}

AVCaptureDisplay::~AVCaptureDisplay() {
    ReleaseReadBack();
    if (updateRectsProc != nullptr) {
        DisposeRegionToRectsUPP(updateRectsProc);
        DisposeRegionToRectsUPP(captureRectsProc);
        DisposeRgn(updateRegion);
        DisposeRgn(scratchRegion);
        DisposeRgn(captureRegion);
    }
}

bool AVCaptureDisplay::ChangedRectangleMode() const {
    return (*flags & kAVCaptureFlagDirtyRegion) != 0;
}

OSStatus AVCaptureDisplay::Create(AVCaptureDisplay** display, AVCaptureDisplay* made) {
    const OSStatus status = made->Setup();
    if (status != kLibNoErr) {
        SR_THROW("--> AVCaptureDisplay::Setup() failed", status);
        delete made;
        return status;
    }
    *display = made;
    return kLibNoErr;
}

OSStatus AVCaptureDisplay::CreateWithDisplayID(AVCaptureDisplay** display,
                                               CGDirectDisplayID displayID, UInt32 index,
                                               AVCaptureInfo* info, RgnHandle refreshRegion,
                                               AVCaptureStore* store, const UInt32* flags) {
    if (display == nullptr || info == nullptr || flags == nullptr) {
        DEBUG_ASSERT(kFile, "Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    *display = nullptr;
    return Create(display,
                  new AVCaptureDisplay(displayID, index, info, refreshRegion, store, flags, true));
}

OSStatus AVCaptureDisplay::CreateFromFile(AVCaptureDisplay** display, UInt32 index,
                                          AVCaptureInfo* info, RgnHandle refreshRegion,
                                          AVCaptureStore* store, const UInt32* flags) {
    if (display == nullptr || info == nullptr || flags == nullptr) {
        DEBUG_ASSERT(kFile, "Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    *display = nullptr;
    return Create(display, new AVCaptureDisplay(kCGNullDirectDisplay, index, info, refreshRegion,
                                                store, flags, false));
}

OSStatus AVCaptureDisplay::Setup() {
    if (live) {
        bounds = RectFromCG(CGDisplayBounds(displayID));
        baseAddress = static_cast<UInt8*>(CGDisplayBaseAddress(displayID));
        rowBytes = UInt32(CGDisplayBytesPerRow(displayID));
        bytesPerPixel = UInt32(CGDisplayBitsPerPixel(displayID) / 8);
        const SInt32 width = Width(bounds);
        if (width > 0 && rowBytes / UInt32(width) != bytesPerPixel) {
            SR_TRACE("CGDisplayBitsPerPixel() returned incorrect pixel depth", 0);
            bytesPerPixel = rowBytes / UInt32(width);
        }
        info->videoDepth = std::max(info->videoDepth, bytesPerPixel);
        const OSStatus status = SetPixelFormat();
        if (status != kLibNoErr)
            return status;
        const OSStatus readBack = SetupReadBack();
        if (readBack != kLibNoErr)
            return readBack;
    }
    pixelsPerBlock = kBlock / bytesPerPixel;
    return kLibNoErr;
}

OSStatus AVCaptureDisplay::SetPixelFormat() {
    switch (bytesPerPixel) {
    case 1:
        depth = 8;
        glPixelType = 0;
        return kLibNoErr;
    case 2:
        depth = 16;
        glPixelType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        return kLibNoErr;
    case 4:
        depth = 32;
        glPixelType = GL_UNSIGNED_INT_8_8_8_8_REV;
        return kLibNoErr;
    default:
        bytesPerPixel = 4;
        SR_THROW("Unable to determine pixel format for display", kAVCaptureErrStoreData);
        return kAVCaptureErrStoreData;
    }
}

void AVCaptureDisplay::ReleaseReadBack() {
    if (glContext != nullptr) {
        if (CGLGetCurrentContext() == glContext)
            CGLSetCurrentContext(nullptr);
        CGLClearDrawable(glContext);
        CGLDestroyContext(glContext);
        glContext = nullptr;
    }
    if (overlayWindow != nullptr) {
        DisposeWindow(overlayWindow);
        overlayWindow = nullptr;
    }
    glActive = false;
}

OSStatus AVCaptureDisplay::SetupReadBack() {
    ReleaseReadBack();
    if (!useOpenGL || bytesPerPixel <= 1)
        return kLibNoErr;
    const CGLPixelFormatAttribute attributes[] = {
        kCGLPFAFullScreen, kCGLPFAAccelerated, kCGLPFADisplayMask,
        CGLPixelFormatAttribute(CGDisplayIDToOpenGLDisplayMask(displayID)), 0};
    CGLPixelFormatObj format = nullptr;
    GLint count = 0;
    CGLChoosePixelFormat(attributes, &format, &count);
    if (format == nullptr || CGLCreateContext(format, nullptr, &glContext) != kCGLNoError) {
        SR_TRACE("CGLCreateContext() failed", 0);
        glContext = nullptr;
    }
    if (format != nullptr)
        CGLDestroyPixelFormat(format);
    if (glContext != nullptr) {
        CGLError error = CGLSetCurrentContext(glContext);
        if (error != kCGLNoError) {
            SR_THROW("--> CGLSetCurrentContext() failed", error);
            return error;
        }
        error = CGLSetFullScreen(glContext);
        if (error != kCGLNoError) {
            SR_THROW("--> CGLSetFullScreen() failed", error);
            return error;
        }
    }
    if (*flags & kAVCaptureFlagOverlayWindow) {
        const OSStatus status =
            CreateNewWindow(kOverlayWindowClass, kWindowNoAttributes, &bounds, &overlayWindow);
        if (status != noErr) {
            SR_THROW("--> CreateNewWindow() failed", status);
            overlayWindow = nullptr;
            return status;
        }
        ShowWindow(overlayWindow);
    }
    glActive = glContext != nullptr;
    return kLibNoErr;
}

SInt16 AVCaptureDisplay::BlockColumn(SInt32 x, bool up) const {
    const SInt32 relative = x - bounds.left;
    const SInt32 ppb = SInt32(pixelsPerBlock);
    SInt32 blocks = relative >= 0 ? relative / ppb : -((-relative + ppb - 1) / ppb);
    if (up && blocks * ppb < relative)
        ++blocks;
    return SInt16(std::clamp<SInt32>(bounds.left + blocks * ppb, -32768, 32767));
}

AVCaptureImage AVCaptureDisplay::ImageOf(UInt32 b, const Rect& rect) const {
    const std::ptrdiff_t stride = bufferRowBytes;
    const UInt32 column = UInt32(rect.left - captureRect.left) * bytesPerPixel;
    if (glActive) {
        const UInt32 row = UInt32(captureRect.bottom - 1 - rect.top);
        return {buffers[b] + row * stride + column, -stride};
    }
    return {buffers[b] + UInt32(rect.top - captureRect.top) * stride + column, stride};
}

void AVCaptureDisplay::CopyRect(UInt32 from, UInt32 to, const Rect& rect) {
    const AVCaptureImage a = ImageOf(from, rect);
    const AVCaptureImage b = ImageOf(to, rect);
    CopyRows(this, a.pixels, b.pixels, a.rowBytes, b.rowBytes, UInt32(Width(rect)) * bytesPerPixel,
             UInt32(Height(rect)));
}

OSStatus AVCaptureDisplay::UpdateBounds(AVCaptureFrameLayout* layout, UInt32 i, const Rect& area,
                                        bool reset) {
    if (reset) {
        requestedRect = captureRect = Rect{};
        if (live)
            Setup();
    }
    Rect r{};
    SectRect(&area, &bounds, &r);
    Rect c = r;
    c.left = BlockColumn(r.left, false);
    c.right = BlockColumn(r.right, true);
    const UInt32 newRowBytes = EmptyRect(&r) ? 0 : UInt32(Width(c)) * bytesPerPixel;
    const UInt64 size = UInt64(newRowBytes) * UInt32(std::max(0, Height(r)));
    if (layout->offset + size > layout->frameBytes) {
        SR_THROW("display does not fit the frame buffers", kAVCaptureErrStoreData);
        return kAVCaptureErrStoreData;
    }
    UInt8* parts[2] = {layout->buffers[0] + layout->offset, layout->buffers[1] + layout->offset};
    const Rect oldCapture = captureRect;
    const UInt32 oldRowBytes = bufferRowBytes;
    UInt8* oldOther = buffers[1 - i];
    const bool oldGL = glActive;

    // The new layout of buffer i, with the old one of buffer 1 - i to copy from.
    captureRect = c;
    bufferRowBytes = newRowBytes;
    buffers[i] = parts[i];
    Rect overlap{};
    const bool keep = !EmptyRect(&c) && SectRect(&c, &oldCapture, &overlap) && oldOther != nullptr;
    if (keep) {
        const auto oldRow = [&](SInt32 y) {
            const UInt32 row = UInt32(oldGL ? oldCapture.bottom - 1 - y : y - oldCapture.top);
            return oldOther + std::size_t(row) * oldRowBytes +
                   UInt32(overlap.left - oldCapture.left) * bytesPerPixel;
        };
        const AVCaptureImage to = ImageOf(i, overlap);
        const UInt32 widthBytes = UInt32(Width(overlap)) * bytesPerPixel;
        for (SInt32 y = overlap.top; y < overlap.bottom; ++y)
            std::memcpy(to.pixels + (y - overlap.top) * to.rowBytes, oldRow(y), widthBytes);
    } else {
        overlap = Rect{};
    }
    // What the old layout does not cover starts black, and is all changed.
    const Rect bands[4] = {
        {c.top, c.left, keep ? overlap.top : c.bottom, c.right},
        {overlap.top, c.left, overlap.bottom, overlap.left},
        {overlap.top, overlap.right, overlap.bottom, c.right},
        {overlap.bottom, c.left, c.bottom, c.right},
    };
    for (int b = 0; b < (keep ? 4 : 1); ++b) {
        const Rect& band = bands[b];
        if (EmptyRect(&band))
            continue;
        const AVCaptureImage to = ImageOf(i, band);
        const UInt32 widthBytes = UInt32(Width(band)) * bytesPerPixel;
        for (SInt32 y = 0; y < Height(band); ++y)
            std::memset(to.pixels + y * to.rowBytes, 0, widthBytes);
        if (ChangedRectangleMode()) {
            RectRgn(scratchRegion, &band);
            UnionRgn(updateRegion, scratchRegion, updateRegion);
        }
    }
    requestedRect = r;
    buffers[1 - i] = parts[1 - i];
    layout->offset += UInt32(size);
    if (live && store != nullptr)
        WriteBoundsRecord(reset);
    return kLibNoErr;
}

void AVCaptureDisplay::WriteBoundsRecord(bool reset) {
    store->Lock();
    UInt8* p = store->PrepareBuffer(kDisplayBoundsRecordBytes);
    if (p != nullptr) {
        PutRecordHeader(p, kRecordDisplayBounds, UInt16(index));
        PutRect(p + 0x10, bounds);
        PutRect(p + 0x18, requestedRect);
        PutBE32(p + 0x20, depth);
        PutBE16(p + 0x24, UInt16(bytesPerPixel));
        p[0x26] = glContext != nullptr ? 1 : 0;
        p[0x27] = reset ? 1 : 0;
        store->CommitBuffer(0);
    }
    store->Unlock();
}

bool AVCaptureDisplay::BoundsChanged() {
    const Rect now = RectFromCG(CGDisplayBounds(displayID));
    return UInt32(CGDisplayBytesPerRow(displayID)) != rowBytes || !EqualRect(&now, &bounds);
}

void AVCaptureDisplay::ReadRect(UInt32 i, const Rect& rect) {
    if (EmptyRect(&rect))
        return;
    const UInt32 widthBytes = UInt32(Width(rect)) * bytesPerPixel;
    AVCaptureImage to = ImageOf(i, rect);
    if (glActive) {
        CGLSetCurrentContext(glContext);
        glReadBuffer(GL_FRONT);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(Width(captureRect)));
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        // The read's first row is the rectangle's bottom one.
        UInt8* bottom = to.pixels + (Height(rect) - 1) * to.rowBytes;
        glReadPixels(rect.left - bounds.left, bounds.bottom - rect.bottom, Width(rect),
                     Height(rect), GL_BGRA, glPixelType, bottom);
        return;
    }
    const CGRect area = CGFromRect(rect);
    if (baseAddress == nullptr || DisplaySnapshot(displayID, &area, 1) != kCGErrorSuccess)
        return;
    const UInt32 start = UInt32(rect.left - bounds.left) * bytesPerPixel;
    if (start >= rowBytes)
        return;
    const UInt8* from = baseAddress + std::size_t(rect.top - bounds.top) * rowBytes + start;
    CopyRows(this, from, to.pixels, rowBytes, to.rowBytes, std::min(widthBytes, rowBytes - start),
             UInt32(Height(rect)));
}

void AVCaptureDisplay::CursorArea(Point p, Point hot, const Rect& k, bool onDisplay) {
    Rect area{SInt16(p.v - hot.v), SInt16(p.h - hot.h), SInt16(p.v + hot.v + Height(k)),
              SInt16(p.h + hot.h + Width(k))};
    const Rect drawn = area;
    if (cursorWasInside)
        UnionRect(&area, &lastCursorRect, &area);
    cursorWasInside = onDisplay;
    lastCursorRect = drawn;
    RectRgn(scratchRegion, &area);
    UnionRgn(updateRegion, scratchRegion, updateRegion);
}

OSStatus AVCaptureDisplay::AddWidened(UInt16 message, RgnHandle, const Rect* rect, void* self) {
    if (message != kQDRegionToRectsMsgParse)
        return noErr;
    auto* d = static_cast<AVCaptureDisplay*>(self);
    Rect widened = *rect;
    widened.left = d->BlockColumn(rect->left, false);
    widened.right = d->BlockColumn(rect->right, true);
    RectRgn(d->scratchRegion, &widened);
    UnionRgn(d->captureRegion, d->scratchRegion, d->captureRegion);
    return noErr;
}

OSStatus AVCaptureDisplay::AddRect(UInt16 message, RgnHandle, const Rect* rect, void* self) {
    if (message == kQDRegionToRectsMsgParse)
        static_cast<AVCaptureDisplay*>(self)->rects.push_back(*rect);
    return noErr;
}

void AVCaptureDisplay::CollectChangedRects(Point p, Point hot, const Rect& k) {
    const bool onDisplay = PtInRect(p, &bounds);
    const bool hidden = (*flags & kAVCaptureFlagNoCursor) != 0;
    if (!drawCursor && !hidden && (onDisplay || cursorWasInside))
        CursorArea(p, hot, k, onDisplay);
    else
        cursorWasInside = false;
    if (refreshRegion != nullptr)
        UnionRgn(updateRegion, refreshRegion, updateRegion);
    RectRgn(scratchRegion, &captureRect);
    SectRgn(updateRegion, scratchRegion, updateRegion);
    SetEmptyRgn(captureRegion);
    if (QDRegionToRects(updateRegion, kQDParseRegionFromTopLeft, updateRectsProc, this) != noErr)
        SR_THROW("--> QDRegionToRects failed for update region", 0);
    SetEmptyRgn(updateRegion);
    // Widening may reach past the capture area only within its own blocks.
    RectRgn(scratchRegion, &captureRect);
    SectRgn(captureRegion, scratchRegion, captureRegion);
    rects.clear();
    if (QDRegionToRects(captureRegion, kQDParseRegionFromTopLeft, captureRectsProc, this) != noErr)
        SR_THROW("--> QDRegionToRects failed for capture region", 0);
}

void AVCaptureDisplay::GrabFrame(UInt32 i, Point p, Point hot, const Rect& k) {
    drawCursor = false;
    const bool onDisplay = PtInRect(p, &bounds);
    if (onDisplay && (CursorIsVisible() || (*flags & kAVCaptureFlagCursorVisible)))
        drawCursor = !CursorIsDrawnInFramebuffer() || CGDisplayUsesOpenGLAcceleration(displayID);
    const bool hide = !drawCursor && (*flags & kAVCaptureFlagNoCursor) != 0;
    if (hide)
        CGDisplayHideCursor(displayID);
    if (drawCursor)
        cursorPoint = p;
    if (!ChangedRectangleMode()) {
        ReadRect(i, captureRect);
    } else {
        CollectChangedRects(p, hot, k);
        for (const Rect& rect : rects)
            ReadRect(i, rect);
    }
    if (hide)
        CGDisplayShowCursor(displayID);
}

void AVCaptureDisplay::EncodeFrame(UInt32 i) {
    if (store == nullptr)
        return;
    const bool changed = ChangedRectangleMode();
    const UInt32 count = changed ? UInt32(rects.size()) : 0;
    const bool hidden = (*flags & kAVCaptureFlagNoCursor) != 0;
    store->Lock();
    const UInt32 head = kDisplayFrameHeaderBytes + 8 * count;
    UInt8* p = store->PrepareBuffer(head);
    if (p == nullptr) {
        store->Unlock();
        return;
    }
    PutRecordHeader(p, kRecordDisplayFrame, UInt16(index));
    PutBE32(p + 0x10, count);
    PutBE32(p + 0x14, !hidden && drawCursor ? 1 : 0);
    PutBE16(p + 0x18, UInt16(hidden ? 0 : cursorPoint.v));
    PutBE16(p + 0x1a, UInt16(hidden ? 0 : cursorPoint.h));
    PutBE32(p + 0x1c, 0);
    for (UInt32 n = 0; n < count; ++n)
        PutRect(p + kDisplayFrameHeaderBytes + 8 * n, rects[n]);
    store->CommitBuffer(0);
    StoreSink sink(store);
    const auto code = [&](const Rect& rect) {
        const UInt32 w = UInt32(Width(rect));
        const UInt32 h = UInt32(Height(rect));
        info->videoTotalCompBytes +=
            EncodeRegion(sink, depth, ImageOf(i, rect), ImageOf(1 - i, rect), w, h);
        info->videoTotalOrigBytes += UInt64(w) * h * bytesPerPixel;
    };
    if (!changed) {
        code(captureRect);
    } else {
        for (const Rect& rect : rects) {
            code(rect);
            CopyRect(i, 1 - i, rect);
        }
    }
    store->Unlock();
}

void AVCaptureDisplay::SyncBuffers(UInt32 i) {
    if (!EmptyRect(&captureRect))
        CopyRect(i, 1 - i, captureRect);
}

OSStatus AVCaptureDisplay::BoundsUpdateReplay(AVCaptureFrameLayout* layout, UInt32 i) {
    UInt32 granted = 0;
    const UInt8* p = store->PrepareBuffer(kDisplayBoundsRecordBytes, &granted);
    if (p == nullptr || granted < kDisplayBoundsRecordBytes) {
        SR_THROW("ran out of data !?!", kAVCaptureErrStoreData);
        return kAVCaptureErrStoreData;
    }
    const Rect newBounds = GetRect(p + 0x10);
    const Rect requested = GetRect(p + 0x18);
    const UInt32 recordDepth = GetBE32(p + 0x20);
    const UInt32 recordBytes = GetBE16(p + 0x24);
    const bool gl = p[0x26] != 0;
    const bool reset = p[0x27] != 0;
    store->CommitBuffer(kDisplayBoundsRecordBytes);
    if ((recordBytes != 1 && recordBytes != 2 && recordBytes != 4) ||
        recordDepth != recordBytes * 8 || EmptyRect(&newBounds)) {
        SR_THROW("Unable to determine pixel format for display", kAVCaptureErrStoreData);
        return kAVCaptureErrStoreData;
    }
    // A layout change in the middle keeps the old pixels only at the same format.
    if (recordBytes != bytesPerPixel || gl != glActive)
        requestedRect = captureRect = Rect{};
    bounds = newBounds;
    depth = recordDepth;
    bytesPerPixel = recordBytes;
    glActive = gl;
    Setup();
    return UpdateBounds(layout, i, requested, reset);
}

OSStatus AVCaptureDisplay::FrameReplay(UInt32 i) {
    UInt32 granted = 0;
    const UInt8* p = store->PrepareBuffer(kDisplayFrameHeaderBytes, &granted);
    if (p == nullptr || granted < kDisplayFrameHeaderBytes) {
        SR_THROW("ran out of data !?!", kAVCaptureErrStoreData);
        return kAVCaptureErrStoreData;
    }
    const UInt32 count = GetBE32(p + 0x10);
    drawCursor = GetBE32(p + 0x14) != 0;
    cursorPoint = Point{SInt16(GetBE16(p + 0x18)), SInt16(GetBE16(p + 0x1a))};
    store->CommitBuffer(kDisplayFrameHeaderBytes);
    StoreSource source(store);
    if (!ChangedRectangleMode())
        return DecodeRegion(source, depth, ImageOf(i, captureRect), ImageOf(1 - i, captureRect),
                            UInt32(std::max(0, Width(captureRect))),
                            UInt32(std::max(0, Height(captureRect))));
    // Every rectangle must lie inside the laid-out capture area.
    const UInt64 listBytes = UInt64(count) * 8;
    if (listBytes >= store->RingSize()) {
        SR_THROW("ran out of data !?!", kAVCaptureErrStoreData);
        return kAVCaptureErrStoreData;
    }
    const UInt8* list = count > 0 ? store->PrepareBuffer(UInt32(listBytes), &granted) : nullptr;
    if (count > 0 && (list == nullptr || granted < listBytes)) {
        SR_THROW("ran out of data !?!", kAVCaptureErrStoreData);
        return kAVCaptureErrStoreData;
    }
    rects.clear();
    for (UInt32 n = 0; n < count; ++n) {
        const Rect rect = GetRect(list + 8 * n);
        Rect inside{};
        if (EmptyRect(&rect) || !SectRect(&rect, &captureRect, &inside) ||
            !EqualRect(&inside, &rect)) {
            store->CommitBuffer(UInt32(listBytes));
            SR_THROW("backingstore corrupt", kAVCaptureErrStoreData);
            return kAVCaptureErrStoreData;
        }
        rects.push_back(rect);
    }
    if (count > 0)
        store->CommitBuffer(UInt32(listBytes));
    for (const Rect& rect : rects) {
        const OSStatus status = DecodeRegion(source, depth, ImageOf(i, rect), ImageOf(1 - i, rect),
                                             UInt32(Width(rect)), UInt32(Height(rect)));
        if (status != kLibNoErr)
            return status;
        CopyRect(i, 1 - i, rect);
    }
    return kLibNoErr;
}

OSStatus AVCaptureDisplay::PrepareForPlayback() {
    live = false;
    requestedRect = captureRect = Rect{};
    return kLibNoErr;
}

OSStatus AVCaptureDisplay::CopyFrame(GWorldPtr* picture, UInt32 i, bool* cursorFlag,
                                     Point* cursor) {
    *picture = nullptr;
    if (EmptyRect(&requestedRect))
        return kLibNoErr;
    if (cursorFlag != nullptr)
        *cursorFlag = drawCursor;
    if (cursor != nullptr)
        *cursor = cursorPoint;
    const UInt32 other = 1 - i;
    QDErr error;
    if (!glActive) {
        const AVCaptureImage image = ImageOf(other, requestedRect);
        error = NewGWorldFromPtr(picture, depth, &requestedRect, nullptr, nullptr, 0,
                                 reinterpret_cast<Ptr>(image.pixels), long(bufferRowBytes));
    } else {
        error = NewGWorld(picture, short(depth), &requestedRect, nullptr, nullptr, 0);
        if (error == noErr) {
            PixMapHandle pm = GetGWorldPixMap(*picture);
            const AVCaptureImage image = ImageOf(other, requestedRect);
            for (SInt32 y = 0; y < Height(requestedRect); ++y)
                std::memcpy(GetPixBaseAddr(pm) + y * GetPixRowBytes(pm),
                            image.pixels + y * image.rowBytes,
                            UInt32(Width(requestedRect)) * bytesPerPixel);
        }
    }
    if (error != noErr || *picture == nullptr) {
        *picture = nullptr;
        SR_THROW("--> NewGWorld() failed for frame buffer", kAVCaptureErrNoMemory);
        return kAVCaptureErrNoMemory;
    }
    // Opaque: the coded frames carry no alpha.
    PixMapHandle pm = GetGWorldPixMap(*picture);
    for (SInt32 y = 0; y < Height(requestedRect); ++y) {
        UInt8* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm);
        for (SInt32 x = 0; x < Width(requestedRect); ++x) {
            if (depth == 16)
                row[2 * x + 1] |= 0x80; // the top bit of the host-order 1-5-5-5 value
            else if (depth == 32)
                row[4 * x + 3] = 0xFF;
        }
    }
    return kLibNoErr;
}

void AVCaptureDisplay::BlockCopy(const AVCaptureDisplay* display, const UInt8* source,
                                 UInt8* destination, std::ptrdiff_t sourceRowBytes,
                                 std::ptrdiff_t destinationRowBytes, UInt32 widthBytes,
                                 UInt32 rows) {
    if (display != nullptr && display->hasVectorUnit)
        BlockCopyVector(source, destination, sourceRowBytes, destinationRowBytes, widthBytes, rows);
    else
        BlockCopyScalar(source, destination, sourceRowBytes, destinationRowBytes, widthBytes, rows);
}

void AVCaptureDisplay::BlockFill(const AVCaptureDisplay* display, UInt8* destination,
                                 std::ptrdiff_t rowBytes, UInt32 value, UInt32 widthBytes,
                                 UInt32 rows) {
    if (display != nullptr && display->hasVectorUnit)
        BlockFillVector(destination, rowBytes, value, widthBytes, rows);
    else
        BlockFillScalar(destination, rowBytes, value, widthBytes, rows);
}
