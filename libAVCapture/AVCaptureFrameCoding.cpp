#include "AVCaptureFrameCoding.h"
#include "AVCaptureStatus.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UInt8 kOpUnchanged = 0xC0;
constexpr UInt8 kOpRepeat = 0x80;
constexpr UInt32 kMaxRun = 64;
constexpr UInt32 kMaxLiteral = 127;

// The three pixel formats: how a pixel is read, compared, stored and rebuilt.
struct Pixel8 {
    static constexpr UInt32 kBytes = 1, kValueBytes = 1;
    static UInt32 Load(const UInt8* p, UInt32 x) { return p[x]; }
    static void Store(UInt8* p, UInt32 x, UInt32 v) { p[x] = UInt8(v); }
    static void Put(UInt8* out, UInt32 v) { out[0] = UInt8(v); }
    static UInt32 Get(const UInt8* in) { return in[0]; }
};

struct Pixel16 {
    static constexpr UInt32 kBytes = 2, kValueBytes = 2;
    static UInt32 Load(const UInt8* p, UInt32 x) {
        UInt16 v;
        std::memcpy(&v, p + 2 * x, 2);
        return v & 0x7FFFu;
    }
    static void Store(UInt8* p, UInt32 x, UInt32 v) {
        const UInt16 s = UInt16(v);
        std::memcpy(p + 2 * x, &s, 2);
    }
    static void Put(UInt8* out, UInt32 v) {
        out[0] = UInt8(v >> 8);
        out[1] = UInt8(v);
    }
    static UInt32 Get(const UInt8* in) { return ((UInt32(in[0]) << 8) | in[1]) & 0x7FFFu; }
};

struct Pixel32 {
    static constexpr UInt32 kBytes = 4, kValueBytes = 3;
    static UInt32 Load(const UInt8* p, UInt32 x) {
        UInt32 v;
        std::memcpy(&v, p + 4 * x, 4);
        return v & 0xFFFFFFu;
    }
    static void Store(UInt8* p, UInt32 x, UInt32 v) { std::memcpy(p + 4 * x, &v, 4); }
    static void Put(UInt8* out, UInt32 v) {
        out[0] = UInt8(v >> 16);
        out[1] = UInt8(v >> 8);
        out[2] = UInt8(v);
    }
    static UInt32 Get(const UInt8* in) {
        return (UInt32(in[0]) << 16) | (UInt32(in[1]) << 8) | in[2];
    }
};

template <typename P>
UInt32 EncodeRowOf(const UInt8* cur, const UInt8* prev, UInt32 width, UInt8* out) {
    UInt8* o = out;
    UInt8* literal = nullptr; // opcode of the open literal run
    UInt32 literalCount = 0;
    UInt32 x = 0;
    while (x < width) {
        const UInt32 v = P::Load(cur, x);
        if (v == P::Load(prev, x)) {
            UInt32 n = 1;
            while (x + n < width && n < kMaxRun && P::Load(cur, x + n) == P::Load(prev, x + n))
                ++n;
            *o++ = UInt8(kOpUnchanged + n - 1);
            literal = nullptr;
            x += n;
        } else if (x + 1 < width && P::Load(cur, x + 1) == v) {
            UInt32 n = 2;
            while (x + n < width && n < kMaxRun && P::Load(cur, x + n) == v)
                ++n;
            *o++ = UInt8(kOpRepeat + n - 1);
            P::Put(o, v);
            o += P::kValueBytes;
            literal = nullptr;
            x += n;
        } else {
            if (literal == nullptr || literalCount == kMaxLiteral) {
                literal = o++;
                literalCount = 1;
            } else {
                ++literalCount;
            }
            *literal = UInt8(literalCount - 1);
            P::Put(o, v);
            o += P::kValueBytes;
            ++x;
        }
    }
    return UInt32(o - out);
}

template <typename P>
UInt32 DecodeRowOf(const UInt8* in, UInt32 available, const UInt8* prev, UInt32 width, UInt8* out) {
    UInt32 at = 0;
    UInt32 x = 0;
    while (x < width) {
        if (at >= available)
            return 0;
        const UInt8 op = in[at++];
        UInt32 n;
        if (op >= kOpUnchanged) {
            n = UInt32(op - kOpUnchanged) + 1;
            if (x + n > width)
                return 0;
            std::memcpy(out + x * P::kBytes, prev + x * P::kBytes, n * P::kBytes);
        } else if (op >= kOpRepeat) {
            n = UInt32(op - kOpRepeat) + 1;
            if (x + n > width || available - at < P::kValueBytes)
                return 0;
            const UInt32 v = P::Get(in + at);
            at += P::kValueBytes;
            for (UInt32 i = 0; i < n; ++i)
                P::Store(out, x + i, v);
        } else {
            n = UInt32(op) + 1;
            if (x + n > width || (available - at) / P::kValueBytes < n)
                return 0;
            for (UInt32 i = 0; i < n; ++i, at += P::kValueBytes)
                P::Store(out, x + i, P::Get(in + at));
        }
        x += n;
    }
    return at;
}

UInt32 PaddingFor(UInt64 total) {
    return UInt32((16 - total % 16) % 16);
}

// A chunk large enough for a row's worst case and the padding after it.
UInt32 ChunkBytes(UInt32 room) {
    return std::max<UInt32>(kFrameChunkBytes, (room + 16 + 15) & ~15u);
}

} // namespace

UInt32 RowRoom(UInt32 depth, UInt32 width) {
    return depth == 8 ? 2 * width : 4 * width;
}

UInt32 EncodeRow(UInt32 depth, const UInt8* current, const UInt8* previous, UInt32 width,
                 UInt8* out) {
    switch (depth) {
    case 8:
        return EncodeRowOf<Pixel8>(current, previous, width, out);
    case 16:
        return EncodeRowOf<Pixel16>(current, previous, width, out);
    default:
        return EncodeRowOf<Pixel32>(current, previous, width, out);
    }
}

UInt32 DecodeRow(UInt32 depth, const UInt8* in, UInt32 available, const UInt8* previous,
                 UInt32 width, UInt8* out) {
    switch (depth) {
    case 8:
        return DecodeRowOf<Pixel8>(in, available, previous, width, out);
    case 16:
        return DecodeRowOf<Pixel16>(in, available, previous, width, out);
    default:
        return DecodeRowOf<Pixel32>(in, available, previous, width, out);
    }
}

UInt64 EncodeRegion(AVCaptureChunkSink& sink, UInt32 depth, AVCaptureImage current,
                    AVCaptureImage previous, UInt32 width, UInt32 height) {
    const UInt32 room = RowRoom(depth, width);
    const UInt32 chunk = ChunkBytes(room);
    UInt8* out = sink.Reserve(chunk);
    if (out == nullptr)
        return 0;
    UInt32 used = 0;
    UInt64 total = 0;
    for (UInt32 row = 0; row < height; ++row) {
        if (chunk - used <= room) {
            sink.Commit(chunk - used);
            total += used;
            out = sink.Reserve(chunk);
            used = 0;
            if (out == nullptr)
                return 0;
        }
        used += EncodeRow(depth, current.pixels + row * current.rowBytes,
                          previous.pixels + row * previous.rowBytes, width, out + used);
    }
    const UInt32 pad = PaddingFor(total + used);
    if (chunk - used < pad) { // the padding gets a reservation of its own
        sink.Commit(chunk - used);
        total += used;
        out = sink.Reserve(pad);
        if (out == nullptr)
            return 0;
        std::memset(out, 0, pad);
        sink.Commit(0);
        return total + pad;
    }
    std::memset(out + used, 0, pad);
    used += pad;
    sink.Commit(chunk - used);
    return total + used;
}

OSStatus DecodeRegion(AVCaptureChunkSource& source, UInt32 depth, AVCaptureImage current,
                      AVCaptureImage previous, UInt32 width, UInt32 height) {
    const UInt32 room = RowRoom(depth, width);
    const UInt32 chunk = ChunkBytes(room);
    UInt32 granted = 0;
    const UInt8* in = source.Take(chunk, &granted);
    UInt32 used = 0;
    UInt64 total = 0;
    for (UInt32 row = 0; row < height; ++row) {
        if (in == nullptr)
            return kAVCaptureErrStoreData;
        if (granted - used <= room) {
            source.Consume(used);
            total += used;
            in = source.Take(chunk, &granted);
            used = 0;
            if (in == nullptr)
                return kAVCaptureErrStoreData;
        }
        const UInt32 n =
            DecodeRow(depth, in + used, granted - used, previous.pixels + row * previous.rowBytes,
                      width, current.pixels + row * current.rowBytes);
        if (n == 0 && width > 0) {
            source.Consume(used);
            return kAVCaptureErrStoreData;
        }
        used += n;
    }
    UInt32 pad = PaddingFor(total + used);
    const UInt32 here = std::min(pad, granted - used);
    source.Consume(used + here);
    pad -= here;
    if (pad > 0) {
        if (source.Take(pad, &granted) == nullptr || granted < pad)
            return kAVCaptureErrStoreData;
        source.Consume(pad);
    }
    return kLibNoErr;
}
