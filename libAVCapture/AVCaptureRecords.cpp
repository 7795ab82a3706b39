#include "AVCaptureRecords.h"

#include <cstring>

namespace {

void PutVideoBounds(UInt8* p, const AVCaptureRect& r) {
    PutRect(p, Rect{r.top, r.left, r.bottom, r.right});
}

UInt32 FloatBits(float f) {
    UInt32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float BitsFloat(UInt32 bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

void PutTrailer(UInt8* p, const AVCaptureTrailer& t) {
    std::memset(p, 0, kTrailerBytes);
    const AVCaptureInfo& i = t.info;
    PutBE32(p + 0x00, i.audioPresent);
    PutBE32(p + 0x04, i.audioFormat.format);
    PutBE32(p + 0x08, i.audioFormat.rate);
    PutBE32(p + 0x0c, i.audioFormat.channels);
    PutBE64(p + 0x10, i.audioSamples);
    PutBE64(p + 0x18, i.audioTotalBytes);
    PutBE32(p + 0x20, i.videoPresent);
    PutVideoBounds(p + 0x24, i.videoBounds);
    PutBE32(p + 0x2c, FloatBits(i.videoTargetFPS));
    PutBE64(p + 0x30, i.videoTotalCompBytes);
    PutBE64(p + 0x38, i.videoTotalOrigBytes);
    PutBE64(p + 0x40, i.videoDuration);
    PutBE64(p + 0x48, i.videoFrames);
    PutBE32(p + 0x50, i.videoDepth);
    PutBE32(p + 0x60, t.userDataLength);
    PutBE16(p + 0x64, t.displayCount);
    p[0x66] = t.changedRects ? 1 : 0;
    PutBE16(p + 0x68, t.version);
    PutBE16(p + 0x6a, 1);
    PutBE32(p + 0x6c, t.magic);
}

AVCaptureTrailer GetTrailer(const UInt8* p) {
    AVCaptureTrailer t{};
    AVCaptureInfo& i = t.info;
    i.audioPresent = GetBE32(p + 0x00);
    i.audioFormat = {GetBE32(p + 0x04), GetBE32(p + 0x08), GetBE32(p + 0x0c)};
    i.audioSamples = GetBE64(p + 0x10);
    i.audioTotalBytes = GetBE64(p + 0x18);
    i.videoPresent = GetBE32(p + 0x20);
    const Rect r = GetRect(p + 0x24);
    i.videoBounds = {r.top, r.left, r.bottom, r.right};
    i.videoTargetFPS = BitsFloat(GetBE32(p + 0x2c));
    i.videoTotalCompBytes = GetBE64(p + 0x30);
    i.videoTotalOrigBytes = GetBE64(p + 0x38);
    i.videoDuration = GetBE64(p + 0x40);
    i.videoFrames = GetBE64(p + 0x48);
    i.videoDepth = GetBE32(p + 0x50);
    t.userDataLength = GetBE32(p + 0x60);
    t.displayCount = GetBE16(p + 0x64);
    t.changedRects = p[0x66] != 0;
    t.version = GetBE16(p + 0x68);
    t.magic = GetBE32(p + 0x6c);
    return t;
}
