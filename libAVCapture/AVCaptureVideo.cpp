// The video side of the capture session: frames from the frame timer, the cursor, refresh
// regions, the store's records, detaching, reopening from a file and playback.
#include "AVCapture.h"
#include "AVCaptureDisplay.h"
#include "AVCaptureRecords.h"
#include "AVCaptureSonarel.h"
#include "AVCaptureStatus.h"
#include "AVCaptureStore.h"

#include "Carbon/CFData.h"
#include "Display/Cursor.h"
#include "core/stddebug.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <vector>

namespace {

#define SR_THROW(msg, err) DEBUG_THROW(kAVCaptureDebugFile, (msg), (err))
#define SR_TRACE(msg, err) DEBUG_TRACE(kAVCaptureDebugFile, (msg), (err))
#define SR_ASSERT(msg, err) DEBUG_ASSERT(kAVCaptureDebugFile, (msg), (err))

constexpr UInt32 kMaxDisplays = 32;
constexpr UInt64 kMaxFrameBytes = 0x10000000; // 256 MiB a frame
constexpr UInt64 kMaxRingBytes = 0x10000000;  // the store's ring stops growing at 256 MiB

SInt32 Width(const Rect& r) {
    return SInt32(r.right) - r.left;
}

SInt32 Height(const Rect& r) {
    return SInt32(r.bottom) - r.top;
}

Rect RectOf(const AVCaptureRect& r) {
    return Rect{r.top, r.left, r.bottom, r.right};
}

AVCaptureRect InfoRect(const Rect& r) {
    return AVCaptureRect{r.top, r.left, r.bottom, r.right};
}

UInt32 SpoolSize(const Rect& bounds) {
    const UInt64 bytes =
        UInt64(std::max(0, Width(bounds))) * UInt64(std::max(0, Height(bounds))) * 8;
    return UInt32(std::min(bytes, kMaxRingBytes));
}

SInt16 Clamp16(double v) {
    return SInt16(std::clamp(std::floor(v), -32768.0, 32767.0));
}

} // namespace

void AVCaptureFrameTimerFire(AVCaptureFrameTimer* timer, void* capture) {
    static_cast<AVCapture*>(capture)->CaptureFrame(timer);
}

namespace {

// What the event loop calls: the capture's own frame timer carries the schedule.
void FrameTimerFired(EventLoopTimerRef, void* capture) {
    auto* owner = static_cast<AVCapture*>(capture);
    if (owner->FrameTimer() != nullptr)
        AVCaptureFrameTimerFire(owner->FrameTimer(), owner);
}

// The first frame is due at once; each frame re-arms the timer for the next, so the interval
// only matters should a frame never re-arm it.
constexpr EventTimerInterval kFrameTimerInterval = 31536000.0; // one year

} // namespace

void AVCaptureRefreshCallback(CGRectCount count, const CGRect* rects, void* capture) {
    static_cast<AVCapture*>(capture)->AddRefreshRects(count, rects);
}

AVCapture::~AVCapture() {
    if (mLive) {
        Stop();
    }
    StopFrameTimer();
    if (mFlags & kAVCaptureFlagDirtyRegion) {
        CGUnregisterScreenRefreshCallback(AVCaptureRefreshCallback, this);
    }
    if (mInfo.videoPresent) {
        for (UInt32 i = 0; i < mDisplayCount && mDisplays != nullptr; ++i) {
            delete mDisplays[i];
        }
        delete[] mDisplays;
        if (mVideoBuffer != nullptr) {
            munmap(mVideoBuffer, mVideoMapping);
        }
        std::free(mCursorData);
    }
    if (mDirtyRegion != nullptr) {
        DisposeRgn(mDirtyRegion);
        DisposeRgn(mTempRegion);
    }
    delete mTap; // a capture that failed before it ran still owns its tap
    delete mStore;
    CFRelease(mUserData);
}

bool AVCapture::OneShot() const {
    return (mFlags & kAVCaptureFlagOneShot) != 0;
}

OSStatus AVCapture::CreateAudioVideoWithStore(AVCapture** capture, const char* path,
                                              AVCaptureFrameProc preFrame,
                                              AVCaptureFrameProc postFrame, void* refcon, float fps,
                                              const Rect& bounds,
                                              const AVCaptureAudioFormat* format,
                                              CFArrayRef devices, UInt32 flags) {
    if (format == nullptr) {
        SR_ASSERT("Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    return CreateWithStore(capture, path, preFrame, postFrame, refcon, fps, bounds, format, devices,
                           flags, true);
}

OSStatus AVCapture::CreateVideoWithStore(AVCapture** capture, const char* path,
                                         AVCaptureFrameProc preFrame, AVCaptureFrameProc postFrame,
                                         void* refcon, float fps, const Rect& bounds,
                                         UInt32 flags) {
    return CreateWithStore(capture, path, preFrame, postFrame, refcon, fps, bounds, nullptr,
                           nullptr, flags, false);
}

OSStatus AVCapture::CreateWithStore(AVCapture** capture, const char* path,
                                    AVCaptureFrameProc preFrame, AVCaptureFrameProc postFrame,
                                    void* refcon, float fps, const Rect& bounds,
                                    const AVCaptureAudioFormat* format, CFArrayRef devices,
                                    UInt32 flags, bool audio) {
    if (capture == nullptr) {
        SR_ASSERT("Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    *capture = nullptr;
    auto* made = new AVCapture(refcon, flags & ~kAVCaptureFlagOneShot);
    made->mInfo.videoPresent = 1;
    made->mInfo.audioPresent = audio ? 1 : 0;
    OSStatus status;
    if (path != nullptr) {
        status = AVCaptureStore::CreateWithPath(&made->mStore, path, SpoolSize(bounds));
        if (status != kLibNoErr) {
            SR_THROW(audio ? "--> AVCaptureStore::CreateWithPath() failed"
                           : "--> AVCaptureStore::CreateWithPath(() failed",
                     status);
        }
    } else {
        status = AVCaptureStore::CreateWithVRefNum(&made->mStore, -32768, SpoolSize(bounds));
        if (status != kLibNoErr) {
            SR_THROW(audio ? "--> AVCaptureStore::CreateWithVRefNum() failed"
                           : "--> AVCaptureStore::CreateWithVRefNum(() failed",
                     status);
        }
    }
    if (status == kLibNoErr) {
        status = made->VideoSetup(preFrame, postFrame, fps, bounds);
        if (status != kLibNoErr) {
            SR_THROW("--> AVCapture::VideoSetup() failed", status);
        }
    }
    if (status == kLibNoErr && audio) {
        status = made->AudioSetup(nullptr, format, devices);
        if (status != kLibNoErr) {
            SR_THROW("--> AVCapture::AudioSetup() failed", status);
        }
    }
    if (status != kLibNoErr) {
        made->mLive = false; // nothing ran: no end record for the spool that goes with it
        delete made;
        return status;
    }
    *capture = made;
    return kLibNoErr;
}

OSStatus AVCapture::AllocateVideoBuffer() {
    const SInt32 w = Width(RectOf(mInfo.videoBounds));
    const SInt32 h = Height(RectOf(mInfo.videoBounds));
    if (w <= 0 || h <= 0) {
        SR_THROW("--> vm_allocate() failed for video buffer", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    // Each display's part may start and end inside a block: room for the extra blocks of
    // every display after the first.
    const UInt64 rowBytes = ((UInt64(w) * 4 + 30) & ~UInt64(31)) + 32;
    const UInt64 frame = UInt64(h) * (rowBytes + 64 * (std::max(mDisplayCount, 1u) - 1));
    if (frame > kMaxFrameBytes) {
        SR_THROW("--> vm_allocate() failed for video buffer", kAVCaptureErrBadData);
        return kAVCaptureErrBadData;
    }
    mVideoBufferSize = UInt32(frame);
    mVideoMapping = OneShot() ? frame : 2 * frame;
    void* memory =
        mmap(nullptr, mVideoMapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        mVideoMapping = 0;
        SR_THROW("--> vm_allocate() failed for video buffer", kAVCaptureErrNoMemory);
        return kAVCaptureErrNoMemory;
    }
    mVideoBuffer = static_cast<UInt8*>(memory);
    // A refused lock costs only the guarantee against paging; the capture goes on.
    if (!OneShot() && (mFlags & kAVCaptureFlagNoMemoryLock) == 0 &&
        mlock(mVideoBuffer, mVideoMapping) != 0) {
        SR_TRACE("--> mlock() failed for video buffer", errno);
    }
    return kLibNoErr;
}

OSStatus AVCapture::MakeDisplays() {
    std::vector<CGDirectDisplayID> ids;
    if (mLive) {
        CGDisplayCount count = 0;
        CGError error = CGGetActiveDisplayList(0, nullptr, &count);
        if (error != kCGErrorSuccess) {
            SR_THROW("--> CGGetActiveDisplayList() failed getting count of active displays", error);
            return error;
        }
        if (count == 0) {
            SR_THROW("no active displays found", kAVCaptureErrBadData);
            return kAVCaptureErrBadData;
        }
        ids.resize(std::min<CGDisplayCount>(count, kMaxDisplays));
        error = CGGetActiveDisplayList(UInt32(ids.size()), ids.data(), &count);
        if (error != kCGErrorSuccess) {
            SR_THROW("--> CGGetActiveDisplayList() failed", error);
            return error;
        }
        if (count == 0) {
            SR_THROW("no active displays found", kAVCaptureErrBadData);
            return kAVCaptureErrBadData;
        }
        ids.resize(std::min<std::size_t>(count, ids.size()));
        mDisplayCount = UInt32(ids.size());
    }
    mDisplays = new AVCaptureDisplay*[mDisplayCount]();
    return kLibNoErr;
}

OSStatus AVCapture::VideoSetup(AVCaptureFrameProc preFrame, AVCaptureFrameProc postFrame, float fps,
                               const Rect& bounds) {
    if (mLive) {
        mInfo.videoTargetFPS = fps;
        mInfo.videoDuration = 0;
        mInfo.videoFrames = 0;
        mInfo.videoBounds = InfoRect(bounds);
    }
    mFrameIndex = 0;
    mCursorCaptured = false;
    mCursorSeed = 0;
    mPreFrame = preFrame;
    mPostFrame = postFrame;
    OSStatus status = MakeDisplays();
    if (status == kLibNoErr)
        status = AllocateVideoBuffer();
    if (status != kLibNoErr)
        return status;
    if (!OneShot() && (mFlags & kAVCaptureFlagDirtyRegion)) {
        if (mLive)
            CGRegisterScreenRefreshCallback(AVCaptureRefreshCallback, this);
        mDirtyRegion = NewRgn();
        mTempRegion = NewRgn();
    }
    if (mLive && mStore != nullptr)
        WriteBoundsRecord();
    std::vector<CGDirectDisplayID> ids(mDisplayCount);
    if (mLive) {
        CGDisplayCount count = 0;
        CGGetActiveDisplayList(mDisplayCount, ids.data(), &count);
    }
    for (UInt32 i = 0; i < mDisplayCount; ++i) {
        if (mLive) {
            status = AVCaptureDisplay::CreateWithDisplayID(&mDisplays[i], ids[i], i, &mInfo,
                                                           mDirtyRegion, mStore, &mFlags);
            if (status != kLibNoErr) {
                SR_THROW("--> AVCaptureDisplay::CreateWithDisplayID() failed", status);
                return status;
            }
        } else {
            status = AVCaptureDisplay::CreateFromFile(&mDisplays[i], i, &mInfo, mDirtyRegion,
                                                      mStore, &mFlags);
            if (status != kLibNoErr) {
                SR_THROW("--> AVCaptureDisplay::CreateFromFile() failed", status);
                return status;
            }
        }
    }
    if (mLive) {
        status = LayOutDisplays(true);
        if (status != kLibNoErr)
            return status;
    }
    if (!OneShot())
        FlipAndMarkBuffers();
    return kLibNoErr;
}

OSStatus AVCapture::LayOutDisplays(bool reset) {
    AVCaptureFrameLayout layout{
        {mVideoBuffer, OneShot() ? mVideoBuffer : mVideoBuffer + mVideoBufferSize},
        mVideoBufferSize,
        0};
    const Rect bounds = RectOf(mInfo.videoBounds);
    for (UInt32 i = 0; i < mDisplayCount; ++i) {
        const OSStatus status = mDisplays[i]->UpdateBounds(&layout, mFrameIndex, bounds, reset);
        if (status != kLibNoErr)
            return status;
    }
    return kLibNoErr;
}

void AVCapture::FlipAndMarkBuffers() {
    if (mFlags & kAVCaptureFlagDirtyRegion) {
        for (UInt32 i = 0; i < mDisplayCount; ++i)
            mDisplays[i]->SyncBuffers(mFrameIndex);
    }
    mFrameIndex ^= 1;
    if (mLive && mStore != nullptr) {
        mStore->Lock();
        WriteRecord(kRecordBuffersUpdated, 0);
        WriteRecord(kRecordBuffersFlipped, 0);
        mStore->Unlock();
    }
}

void AVCapture::WriteRecord(UInt16 type, UInt64 value) {
    mStore->Lock();
    UInt8* p = mStore->PrepareBuffer(kRecordHeaderBytes);
    if (p != nullptr) {
        PutRecordHeader(p, type);
        PutBE64(p + 8, value);
        mStore->CommitBuffer(0);
    }
    mStore->Unlock();
}

void AVCapture::WriteBoundsRecord() {
    mStore->Lock();
    UInt8* p = mStore->PrepareBuffer(32);
    if (p != nullptr) {
        PutRecordHeader(p, kRecordBoundsUpdate);
        PutRect(p + 0x10, RectOf(mInfo.videoBounds));
        PutBE64(p + 0x18, 0);
        mStore->CommitBuffer(0);
    }
    mStore->Unlock();
}

void AVCapture::WriteFrameDuration(double now) {
    const UInt64 microseconds = UInt64(std::max(0.0, now - mLastFrameTime) * 1e6);
    if (mStore != nullptr)
        WriteRecord(kRecordFrameDuration, microseconds);
    mInfo.videoDuration += microseconds;
}

OSStatus AVCapture::StartFrameTimer() {
    mFrameTimer = new AVCaptureFrameTimer{mLastFrameTime, nullptr};
    const OSStatus status = InstallEventLoopTimer(GetCurrentEventLoop(), 0, kFrameTimerInterval,
                                                  FrameTimerFired, this, &mFrameTimer->loopTimer);
    if (status != noErr)
        SR_THROW("--> InstallEventLoopTimer() failed", status);
    return status;
}

void AVCapture::StopFrameTimer() {
    if (mFrameTimer != nullptr && mFrameTimer->loopTimer != nullptr)
        RemoveEventLoopTimer(mFrameTimer->loopTimer);
    delete mFrameTimer;
    mFrameTimer = nullptr;
}

void AVCapture::CaptureFrame(AVCaptureFrameTimer* timer) {
    if (!mLive || !mInfo.videoPresent)
        return;
    const bool oneShot = OneShot();
    if (!oneShot && mPreFrame != nullptr)
        mPreFrame(mRefcon);
    const double now = AVCaptureNow();
    if (mNextFrameTime == 0) {
        mNextFrameTime = now;
        if (mInfo.audioPresent && mTap != nullptr && !mTap->Running())
            mTap->Resume();
    } else if (mStore != nullptr) {
        WriteFrameDuration(now);
    }
    mLastFrameTime = now;
    if (!oneShot && (mFlags & kAVCaptureFlagDirtyRegion))
        DisplayDispatchRefresh(); // the refresh callback runs here, on this thread

    for (UInt32 i = 0; i < mDisplayCount; ++i) {
        if (!mDisplays[i]->BoundsChanged())
            continue;
        SR_TRACE("resolution/bitdepth/location changed, updating displays", 0);
        if (mStore != nullptr)
            WriteBoundsRecord();
        LayOutDisplays(true);
        if (!oneShot)
            FlipAndMarkBuffers();
        break;
    }
    if ((mFlags & kAVCaptureFlagNoCursor) == 0) {
        const SInt32 seed = CGSCurrentCursorSeed();
        if (seed != mCursorSeed || !mCursorCaptured) {
            CaptureCursor();
            mCursorSeed = seed;
        }
    }
    Point location{0, 0};
    if (!oneShot) {
        CGPoint where{};
        if (CGSGetCurrentCursorLocation(CGSMainConnectionID(), &where) == kCGErrorSuccess)
            location = Point{Clamp16(where.y), Clamp16(where.x)};
    }
    for (UInt32 i = 0; i < mDisplayCount; ++i)
        mDisplays[i]->GrabFrame(mFrameIndex, location, mCursorHotSpot, mCursorRect);
    if (!oneShot) {
        SetRoundRobinThreadPolicy();
        for (UInt32 i = 0; i < mDisplayCount; ++i)
            mDisplays[i]->EncodeFrame(mFrameIndex);
        SetTimeConstraintThreadPolicy();
        ++mInfo.videoFrames;
        mFrameIndex ^= 1;
        if (mDirtyRegion != nullptr)
            SetEmptyRgn(mDirtyRegion);
        if (mStore != nullptr) {
            mStore->Lock();
            WriteRecord(kRecordBuffersFlipped, 0);
            WriteRecord(kRecordFrameDone, 0);
            mStore->Unlock();
        }
    }
    if (timer != nullptr)
        ReArm(timer, now);
    if (mPostFrame != nullptr)
        mPostFrame(mRefcon);
}

void AVCapture::ReArm(AVCaptureFrameTimer* timer, double now) {
    const double period = mInfo.videoTargetFPS > 0 ? 1.0 / mInfo.videoTargetFPS : 0;
    // A frame more than half a period late starts a new schedule instead of catching up.
    if (period < 2 * (now - mNextFrameTime))
        mNextFrameTime = now;
    mNextFrameTime += period;
    const double current = AVCaptureNow();
    timer->fireDate = mNextFrameTime > current ? mNextFrameTime : current + 0.0025;
    if (timer->loopTimer != nullptr)
        SetEventLoopTimerNextFireTime(timer->loopTimer, timer->fireDate - current);
}

void AVCapture::AddRefreshRects(CGRectCount count, const CGRect* rects) {
    if (mDirtyRegion == nullptr || rects == nullptr)
        return;
    for (CGRectCount i = 0; i < count; ++i) {
        const CGRect& r = rects[i];
        SetRectRgn(mTempRegion, Clamp16(r.origin.x), Clamp16(r.origin.y),
                   Clamp16(r.origin.x + r.size.width), Clamp16(r.origin.y + r.size.height));
        UnionRgn(mDirtyRegion, mTempRegion, mDirtyRegion);
    }
}

void AVCapture::CaptureCursor() {
    std::free(mCursorData);
    mCursorData = nullptr;
    mCursorDataSize = 0;
    const CGSConnectionID cid = CGSMainConnectionID();
    SInt32 size = 0;
    CGError error = CGSGetGlobalCursorDataSize(cid, &size);
    if (error != kCGErrorSuccess || size <= 0) {
        SR_THROW("--> CGSGetGlobalCursorDataSize() failed", error);
        return;
    }
    mCursorData = static_cast<UInt8*>(std::malloc(std::size_t(size)));
    if (mCursorData == nullptr) {
        SR_THROW("malloc of cursor data failed", kAVCaptureErrNoMemory);
        return;
    }
    SInt32 rowBytes = 0;
    SInt32 words[3] = {};
    CGRect rect{};
    CGPoint hot{};
    error = CGSGetGlobalCursorData(cid, mCursorData, &size, &rowBytes, &rect, &hot, &words[0],
                                   &words[1], &words[2]);
    if (error != kCGErrorSuccess) {
        SR_THROW("--> CGSGetGlobalCursorDataSize() failed", error);
        std::free(mCursorData);
        mCursorData = nullptr;
        return;
    }
    double height = rect.size.height;
    if (height >= 2 * rect.size.width)
        height = rect.size.width; // an image and its mask stacked: the image alone
    mCursorDataSize = UInt32(size);
    mCursorRowBytes = UInt32(rowBytes);
    mCursorRect = Rect{Clamp16(rect.origin.y), Clamp16(rect.origin.x),
                       Clamp16(rect.origin.y + height), Clamp16(rect.origin.x + rect.size.width)};
    mCursorHotSpot = Point{Clamp16(hot.y), Clamp16(hot.x)};
    for (int i = 0; i < 3; ++i)
        mCursorWords[i] = UInt32(words[i]);
    mCursorCaptured = true;
    if (mStore == nullptr)
        return;
    const UInt32 length = PaddedRecordLength(kCursorRecordHeadBytes, mCursorDataSize);
    mStore->Lock();
    UInt8* p = mStore->PrepareBuffer(length);
    if (p != nullptr) {
        std::memset(p, 0, length);
        PutRecordHeader(p, kRecordCursorData);
        PutBE32(p + 0x10, mCursorDataSize);
        PutBE32(p + 0x14, mCursorRowBytes);
        PutRect(p + 0x18, mCursorRect);
        PutBE16(p + 0x20, UInt16(mCursorHotSpot.v));
        PutBE16(p + 0x22, UInt16(mCursorHotSpot.h));
        for (int i = 0; i < 3; ++i)
            PutBE32(p + 0x24 + 4 * i, mCursorWords[i]);
        std::memcpy(p + kCursorRecordHeadBytes, mCursorData, mCursorDataSize);
        mStore->CommitBuffer(0);
    }
    mStore->Unlock();
}

OSStatus AVCapture::LoadCursor(const UInt8* record, UInt32 length) {
    const UInt32 size = GetBE32(record + 0x10);
    if (size > length - kCursorRecordHeadBytes)
        return kAVCaptureErrStoreData;
    auto* data = static_cast<UInt8*>(std::malloc(std::max<UInt32>(size, 1)));
    if (data == nullptr) {
        SR_THROW("malloc of cursor data failed", kAVCaptureErrNoMemory);
        return kAVCaptureErrNoMemory;
    }
    std::memcpy(data, record + kCursorRecordHeadBytes, size);
    std::free(mCursorData);
    mCursorData = data;
    mCursorDataSize = size;
    mCursorRowBytes = GetBE32(record + 0x14);
    mCursorRect = GetRect(record + 0x18);
    mCursorHotSpot = Point{SInt16(GetBE16(record + 0x20)), SInt16(GetBE16(record + 0x22))};
    for (int i = 0; i < 3; ++i)
        mCursorWords[i] = GetBE32(record + 0x24 + 4 * i);
    mCursorCaptured = true;
    return kLibNoErr;
}

void AVCapture::DrawCursor(UInt8* pixels, UInt32 rowBytes, const Rect& frame, Point location) {
    if (mCursorData == nullptr || pixels == nullptr || mCursorRowBytes < 4)
        return;
    // The rectangle may come from a store file: only what the image holds is drawn, and only
    // the part that falls inside the frame is visited.
    const SInt64 width =
        std::min<SInt64>(std::max(0, Width(mCursorRect)), SInt64(mCursorRowBytes / 4));
    const SInt64 height = std::min<SInt64>(std::max(0, Height(mCursorRect)),
                                           SInt64(mCursorDataSize / mCursorRowBytes));
    const SInt64 originX = SInt64(location.h) - mCursorHotSpot.h;
    const SInt64 originY = SInt64(location.v) - mCursorHotSpot.v;
    const SInt64 firstX = std::max<SInt64>(0, frame.left - originX);
    const SInt64 endX = std::min<SInt64>(width, frame.right - originX);
    const SInt64 firstY = std::max<SInt64>(0, frame.top - originY);
    const SInt64 endY = std::min<SInt64>(height, frame.bottom - originY);
    for (SInt64 y = firstY; y < endY; ++y) {
        const UInt64 rowStart = UInt64(y) * mCursorRowBytes;
        for (SInt64 x = firstX; x < endX; ++x) {
            const SInt64 gx = originX + x;
            const SInt64 gy = originY + y;
            UInt32 c;
            std::memcpy(&c, mCursorData + rowStart + 4 * x, 4);
            UInt8* target =
                pixels + std::size_t(gy - frame.top) * rowBytes + std::size_t(gx - frame.left) * 4;
            UInt32 f;
            std::memcpy(&f, target, 4);
            if (c == 0x00FFFFFF) {
                f ^= 0x00FFFFFF;
            } else {
                const UInt32 a = c >> 24;
                UInt32 out = 0xFF000000u;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const UInt32 cc = (c >> shift) & 0xFF;
                    const UInt32 fc = (f >> shift) & 0xFF;
                    out |= (((cc * 256) + fc * (256 - a)) / 256 & 0xFF) << shift;
                }
                f = out;
            }
            std::memcpy(target, &f, 4);
        }
    }
}

OSStatus AVCapture::UpdateBounds(const Rect& bounds) {
    if (!mLive) {
        SR_THROW("AVCapture::UpdateBounds() called after capture was stopped",
                 kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    if (!mInfo.videoPresent) {
        SR_THROW("AVCapture::UpdateBounds() called for non-video capture", kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    Rect current = RectOf(mInfo.videoBounds);
    if (Width(bounds) != Width(current))
        SR_TRACE("--> UpdateBounds() had different width", kAVCaptureErrBadParam);
    if (Height(bounds) != Height(current))
        SR_TRACE("--> UpdateBounds() had different height", kAVCaptureErrBadParam);
    if (bounds.top == current.top && bounds.left == current.left)
        return kLibNoErr;
    OffsetRect(&current, SInt16(bounds.left - current.left), SInt16(bounds.top - current.top));
    mInfo.videoBounds = InfoRect(current);
    if (mStore != nullptr)
        WriteBoundsRecord();
    const OSStatus status = LayOutDisplays(false);
    if (!OneShot())
        FlipAndMarkBuffers();
    return status;
}

OSStatus AVCapture::Detach() {
    const char* refusal = nullptr;
    if (mLive)
        refusal = "AVCapture::Detach() called before capture was stopped";
    else if (mDetached)
        refusal = "AVCapture::Detach() called after capture was detached";
    else if (mStore == nullptr)
        refusal = "AVCapture::Detach() called without spool file";
    else if (mStore->IsAnonymous())
        refusal = "AVCapture::Detach() called with anonymous spool file";
    if (refusal != nullptr) {
        SR_THROW(refusal, kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    const UInt32 userLength = mUserData != nullptr ? UInt32(CFDataGetLength(mUserData)) : 0;
    const UInt32 padded = (userLength + 15) & ~15u;
    std::vector<UInt8> header;
    header.resize(std::size_t(padded) + kTrailerBytes, 0);
    if (userLength > 0)
        std::memcpy(header.data(), CFDataGetBytePtr(mUserData), userLength);
    AVCaptureTrailer trailer{};
    GetInfo(&trailer.info);
    trailer.userDataLength = userLength;
    trailer.displayCount = UInt16(mDisplayCount);
    trailer.changedRects = (mFlags & kAVCaptureFlagDirtyRegion) != 0;
    trailer.version = kTrailerVersion;
    trailer.magic = kTrailerMagic;
    PutTrailer(header.data() + padded, trailer);
    const OSStatus status = mStore->WriteHeader(header.data(), UInt32(header.size()));
    if (status != kLibNoErr) {
        SR_THROW("--> AVCaptureStore::WriteHeader() failed", status);
        return status;
    }
    mDetached = true;
    return kLibNoErr;
}

OSStatus AVCapture::CreateFromFile(AVCapture** capture, const char* path) {
    if (capture == nullptr || path == nullptr) {
        SR_ASSERT("Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    *capture = nullptr;
    UInt8 raw[kTrailerBytes];
    OSStatus status = AVCaptureStore::ReadHeader(path, raw, kTrailerBytes);
    if (status != kLibNoErr) {
        SR_THROW("--> AVCaptureStore::ReadHeader() failed", status);
        return status;
    }
    const AVCaptureTrailer trailer = GetTrailer(raw);
    if (trailer.magic != kTrailerMagic) {
        SR_THROW("bad file header", kAVCaptureErrBadFileHeader);
        return kAVCaptureErrBadFileHeader;
    }
    if (trailer.version != kTrailerVersion) {
        SR_THROW("incompatible file version", kAVCaptureErrBadData);
        return kAVCaptureErrBadData;
    }
    const Rect bounds = RectOf(trailer.info.videoBounds);
    // What the trailer says is checked before anything is made from it.
    if (!trailer.info.videoPresent || EmptyRect(&bounds) || trailer.displayCount == 0 ||
        trailer.displayCount > kMaxDisplays || trailer.info.videoDepth > 4) {
        SR_THROW("bad file data", kAVCaptureErrBadData);
        return kAVCaptureErrBadData;
    }
    struct stat st {};
    const UInt64 headerLength =
        ((UInt64(trailer.userDataLength) + 15) & ~UInt64(15)) + kTrailerBytes;
    if (stat(path, &st) != 0 || headerLength > UInt64(st.st_size)) {
        SR_THROW("--> AVCaptureStore::ReadHeader() failed", kAVCaptureErrPastEndOfFile);
        return kAVCaptureErrPastEndOfFile;
    }
    std::vector<UInt8> header(headerLength);
    status = AVCaptureStore::ReadHeader(path, header.data(), UInt32(headerLength));
    if (status != kLibNoErr) {
        SR_THROW("--> AVCaptureStore::ReadHeader() failed", status);
        return status;
    }
    const UInt32 flags =
        kAVCaptureFlagNoMemoryLock | (trailer.changedRects ? kAVCaptureFlagDirtyRegion : 0);
    auto* made = new AVCapture(nullptr, flags);
    made->mLive = false;
    made->mDetached = true;
    made->mInfo = trailer.info;
    made->mInfo.audioPresent = trailer.info.audioPresent ? 1 : 0;
    if (trailer.userDataLength != 0)
        made->mUserData = CFDataCreate(nullptr, header.data(), CFIndex(trailer.userDataLength));
    made->mDisplayCount = trailer.displayCount;
    status = AVCaptureStore::CreateFromFile(&made->mStore, path, SpoolSize(bounds),
                                            UInt32(headerLength));
    if (status != kLibNoErr) {
        SR_THROW("--> AVCaptureStore::CreateFromFile() failed", status);
    } else {
        status = made->VideoSetup(nullptr, nullptr, trailer.info.videoTargetFPS, bounds);
    }
    if (status != kLibNoErr) {
        delete made;
        return status;
    }
    *capture = made;
    return kLibNoErr;
}

OSStatus AVCapture::CopyCurrentFrame(GWorldPtr* picture, UInt64* microseconds) {
    if (!mInfo.videoPresent) {
        SR_THROW("AVCapture::GetFrameCount() called for non-video capture",
                 kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    if (picture == nullptr) {
        SR_ASSERT("Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    *picture = nullptr;
    if (microseconds != nullptr) {
        *microseconds = !mLive ? UInt64(std::max(0.0, mNextFrameTime) * 1e6)
                               : UInt64(std::max(0.0, AVCaptureNow() - mLastFrameTime) * 1e6);
    }
    const Rect bounds = RectOf(mInfo.videoBounds);
    GWorldPtr frame = nullptr;
    if (NewGWorld(&frame, 32, &bounds, nullptr, nullptr, 0) != noErr || frame == nullptr) {
        SR_THROW("--> NewGWorld() failed for frame buffer", kAVCaptureErrNoMemory);
        return kAVCaptureErrNoMemory;
    }
    PixMapHandle pm = GetGWorldPixMap(frame);
    for (UInt32 i = 0; i < mDisplayCount; ++i) {
        GWorldPtr part = nullptr;
        bool drawCursor = false;
        Point where{};
        const OSStatus status = mDisplays[i]->CopyFrame(&part, mFrameIndex, &drawCursor, &where);
        if (status != kLibNoErr) {
            SR_THROW("--> AVCaptureDisplay::CopyFrame(() failed", status);
            DisposeGWorld(frame);
            return status;
        }
        if (part == nullptr)
            continue;
        Rect area{};
        GetPortBounds(part, &area);
        CopyBits(GetPortBitMapForCopyBits(part), GetPortBitMapForCopyBits(frame), &area, &area,
                 srcCopy, nullptr);
        DisposeGWorld(part);
        if (drawCursor)
            DrawCursor(reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)), UInt32(GetPixRowBytes(pm)),
                       bounds, where);
    }
    *picture = frame;
    return kLibNoErr;
}

GWorldPtr AVCapture::GrabScreen(const Rect& bounds, short depth) {
    if (depth != 8 && depth != 16 && depth != 32)
        depth = 32;
    auto* capture = new AVCapture(nullptr, kAVCaptureFlagOneShot | kAVCaptureFlagNoCursor);
    capture->mInfo.videoPresent = 1;
    GWorldPtr picture = nullptr;
    if (capture->VideoSetup(nullptr, nullptr, 0, bounds) == kLibNoErr) {
        capture->CaptureFrame(nullptr);
        if (NewGWorld(&picture, depth, &bounds, nullptr, nullptr, 0) != noErr) {
            SR_THROW("--> NewGWorld() failed for frame buffer", kAVCaptureErrNoMemory);
            picture = nullptr;
        }
        for (UInt32 i = 0; picture != nullptr && i < capture->mDisplayCount; ++i) {
            GWorldPtr part = nullptr;
            const OSStatus status =
                capture->mDisplays[i]->CopyFrame(&part, capture->mFrameIndex, nullptr, nullptr);
            if (status != kLibNoErr) {
                SR_THROW("--> AVCaptureDisplay::CopyFrame(() failed", status);
                DisposeGWorld(picture);
                picture = nullptr;
                break;
            }
            if (part == nullptr)
                continue;
            Rect area{};
            GetPortBounds(part, &area);
            CopyBits(GetPortBitMapForCopyBits(part), GetPortBitMapForCopyBits(picture), &area,
                     &area, srcCopy, nullptr);
            DisposeGWorld(part);
        }
    }
    delete capture;
    return picture;
}

OSStatus AVCapture::Playback(AudioCallbackProc audioCallback, void* audioRefcon,
                             VideoCallbackProc videoCallback, void* videoRefcon) {
    if (mLive || mStore == nullptr) {
        SR_THROW("--> AVCaptureStore::PrepareForPlayback(() failed", kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    OSStatus status = mStore->PrepareForPlayback();
    if (status != kLibNoErr) {
        SR_THROW("--> AVCaptureStore::PrepareForPlayback(() failed", status);
        return status;
    }
    if (mInfo.videoPresent) {
        for (UInt32 i = 0; i < mDisplayCount; ++i) {
            status = mDisplays[i]->PrepareForPlayback();
            if (status != kLibNoErr) {
                SR_THROW("--> AVCaptureDisplay::PrepareForPlayback(() failed", status);
                return status;
            }
        }
    }
    mFrameIndex = 0;
    mLayoutOffset = 0;
    GWorldPtr pending = nullptr;
    bool done = false;
    while (status == kLibNoErr && !done) {
        UInt32 granted = 0;
        const UInt8* p = mStore->PrepareBuffer(kRecordHeaderBytes, &granted);
        if (p == nullptr || granted < kRecordHeaderBytes) {
            SR_THROW("ran out of data", kAVCaptureErrStoreData);
            status = kAVCaptureErrStoreData;
            break;
        }
        if (GetBE32(p) != kRecordMarker) {
            SR_THROW("backingstore corrupt", kAVCaptureErrStoreData);
            status = kAVCaptureErrStoreData;
            break;
        }
        status = PlayRecord(GetBE16(p + 4), GetBE16(p + 6), audioCallback, audioRefcon,
                            videoCallback, videoRefcon, &pending, &done);
    }
    if (pending != nullptr)
        DisposeGWorld(pending);
    return status;
}

// Reads a whole record of length bytes at the current position, or none when it cannot be.
static const UInt8* TakeRecord(AVCaptureStore* store, UInt64 length) {
    if (length >= store->RingSize()) {
        DEBUG_THROW(kAVCaptureDebugFile, "backingstore corrupt", kAVCaptureErrStoreData);
        return nullptr;
    }
    UInt32 granted = 0;
    const UInt8* p = store->PrepareBuffer(UInt32(length), &granted);
    if (p == nullptr || granted < length) {
        DEBUG_THROW(kAVCaptureDebugFile, "ran out of data", kAVCaptureErrStoreData);
        return nullptr;
    }
    return p;
}

OSStatus AVCapture::PlayRecord(UInt16 type, UInt16 index, AudioCallbackProc audioCallback,
                               void* audioRefcon, VideoCallbackProc videoCallback,
                               void* videoRefcon, GWorldPtr* pending, bool* done) {
    const auto display = [&]() -> AVCaptureDisplay* {
        return mInfo.videoPresent && index < mDisplayCount ? mDisplays[index] : nullptr;
    };
    switch (type) {
    case kRecordCursorData: {
        const UInt8* head = TakeRecord(mStore, kCursorRecordHeadBytes);
        if (head == nullptr)
            return kAVCaptureErrStoreData;
        const UInt64 length = PaddedRecordLength(kCursorRecordHeadBytes, 0) +
                              ((UInt64(GetBE32(head + 0x10)) + 15) & ~UInt64(15));
        const UInt8* record = TakeRecord(mStore, length);
        if (record == nullptr)
            return kAVCaptureErrStoreData;
        const OSStatus status = LoadCursor(record, UInt32(length));
        mStore->CommitBuffer(UInt32(length));
        return status;
    }
    case kRecordBoundsUpdate: {
        const UInt8* record = TakeRecord(mStore, 32);
        if (record == nullptr)
            return kAVCaptureErrStoreData;
        const Rect bounds = GetRect(record + 0x10);
        const Rect current = RectOf(mInfo.videoBounds);
        mStore->CommitBuffer(32);
        // The capture area only ever moves; another size is damage.
        if (Width(bounds) != Width(current) || Height(bounds) != Height(current)) {
            SR_THROW("backingstore corrupt", kAVCaptureErrStoreData);
            return kAVCaptureErrStoreData;
        }
        mInfo.videoBounds = InfoRect(bounds);
        mLayoutOffset = 0;
        return kLibNoErr;
    }
    case kRecordAudioSamples: {
        const UInt8* head = TakeRecord(mStore, kAudioRecordHeadBytes);
        if (head == nullptr)
            return kAVCaptureErrStoreData;
        const UInt32 bytes = GetBE32(head + 0x10);
        const UInt32 frames = GetBE32(head + 0x14);
        const UInt64 stamp = GetBE64(head + 8);
        const UInt64 length = (UInt64(kAudioRecordHeadBytes) + bytes + 15) & ~UInt64(15);
        const UInt8* record = TakeRecord(mStore, length);
        if (record == nullptr)
            return kAVCaptureErrStoreData;
        OSStatus status = kLibNoErr;
        if (audioCallback != nullptr) {
            status = audioCallback(audioRefcon, record + kAudioRecordHeadBytes, bytes, frames,
                                   stamp, &mInfo.audioFormat);
            if (status != kLibNoErr)
                SR_THROW("--> AudioCallbackProc() failed", status);
        }
        mStore->CommitBuffer(UInt32(length));
        return status;
    }
    case kRecordBuffersFlipped:
        mFrameIndex ^= 1;
        break;
    case kRecordBuffersUpdated:
        for (UInt32 i = 0; mInfo.videoPresent && i < mDisplayCount; ++i)
            mDisplays[i]->SyncBuffers(mFrameIndex);
        break;
    case kRecordDisplayBounds: {
        AVCaptureDisplay* d = display();
        if (d == nullptr) {
            SR_THROW("backingstore corrupt", kAVCaptureErrStoreData);
            return kAVCaptureErrStoreData;
        }
        AVCaptureFrameLayout layout{
            {mVideoBuffer, mVideoBuffer + mVideoBufferSize}, mVideoBufferSize, mLayoutOffset};
        const OSStatus status = d->BoundsUpdateReplay(&layout, mFrameIndex);
        mLayoutOffset = layout.offset;
        if (status != kLibNoErr)
            SR_THROW("--> AVCaptureDisplay::BoundsUpdateReplay() failed", status);
        return status; // the display consumed the record
    }
    case kRecordDisplayFrame: {
        AVCaptureDisplay* d = display();
        if (d == nullptr) {
            SR_THROW("backingstore corrupt", kAVCaptureErrStoreData);
            return kAVCaptureErrStoreData;
        }
        const OSStatus status = d->FrameReplay(mFrameIndex);
        if (status != kLibNoErr)
            SR_THROW("--> AVCaptureDisplay::FrameReplay() failed", status);
        return status;
    }
    case kRecordFrameDone:
        if (videoCallback != nullptr) {
            if (*pending != nullptr)
                DisposeGWorld(*pending);
            *pending = nullptr;
            const OSStatus status = CopyCurrentFrame(pending, nullptr);
            if (status != kLibNoErr) {
                SR_THROW("--> AVCaptureDisplay::CopyNextFrame() failed", status);
                return status;
            }
        }
        break;
    case kRecordFrameDuration: {
        if (videoCallback == nullptr)
            break;
        const UInt8* record = TakeRecord(mStore, kRecordHeaderBytes);
        if (*pending == nullptr) {
            SR_THROW("missing frame", kAVCaptureErrStoreData);
            return kAVCaptureErrStoreData;
        }
        const OSStatus status = videoCallback(videoRefcon, *pending, GetBE64(record + 8));
        DisposeGWorld(*pending);
        *pending = nullptr;
        mStore->CommitBuffer(kRecordHeaderBytes);
        if (status != kLibNoErr)
            SR_THROW("--> VideoCallbackProc() failed", status);
        return status;
    }
    case kRecordEnd:
        *done = true;
        break;
    default:
        SR_THROW("backingstore corrupt", kAVCaptureErrStoreData);
        return kAVCaptureErrStoreData;
    }
    mStore->CommitBuffer(kRecordHeaderBytes);
    return kLibNoErr;
}
