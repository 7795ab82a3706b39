#pragma once
// The frame-difference coding of captured displays. Each row of a rectangle is coded against
// the same row of the previous image with one-byte opcodes:
//   0xC0 + (n - 1), n = 1..64:  n pixels unchanged
//   0x80 + (n - 1), n = 2..64:  n copies of the value that follows
//   0x00 + (n - 1), n = 1..127: n literal values follow
// Values are 1 byte (8-bit pixels), 2 bytes big-endian with the top bit clear (16-bit) or
// red, green, blue (32-bit, top byte ignored). Rows carry no marker; the output of a
// rectangle is padded with zero bytes to a multiple of 16.
// Output goes into chunks reserved from a sink (32 KiB at a time); before each row a new chunk
// is started when the room left is at most the row's worst case. The decoder reads its input
// the same way. Any thread, one coder at a time per sink.

#include "Carbon/MacTypes.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// Where coded bytes go: chunks reserved and committed (the unused rest given back).
class AVCaptureChunkSink {
public:
    virtual ~AVCaptureChunkSink() = default;
    virtual UInt8* Reserve(UInt32 size) = 0;
    virtual void Commit(UInt32 unused) = 0;
};

// Where coded bytes come from: up to size bytes at a time (fewer at the end), then consumed.
class AVCaptureChunkSource {
public:
    virtual ~AVCaptureChunkSource() = default;
    virtual const UInt8* Take(UInt32 size, UInt32* granted) = 0;
    virtual void Consume(UInt32 count) = 0;
};

// Coded bytes kept in memory, for coding outside a store.
class AVCaptureMemorySink final : public AVCaptureChunkSink {
public:
    UInt8* Reserve(UInt32 size) override {
        bytes.resize(bytes.size() + size);
        return bytes.data() + bytes.size() - size;
    }
    void Commit(UInt32 unused) override { bytes.resize(bytes.size() - unused); }
    std::vector<UInt8> bytes;
};

// Coded bytes read from memory.
class AVCaptureMemorySource final : public AVCaptureChunkSource {
public:
    AVCaptureMemorySource(const UInt8* data, std::size_t size) : data_(data), size_(size) {}
    const UInt8* Take(UInt32 size, UInt32* granted) override {
        *granted = UInt32(std::min<std::size_t>(size, size_ - at_));
        return *granted > 0 ? data_ + at_ : nullptr;
    }
    void Consume(UInt32 count) override { at_ += std::min<std::size_t>(count, size_ - at_); }
    std::size_t Consumed() const { return at_; }

private:
    const UInt8* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// One image of a rectangle: the first row's first pixel and the step between rows (negative
// for rows stored bottom to top).
struct AVCaptureImage {
    UInt8* pixels;
    std::ptrdiff_t rowBytes;
};

constexpr UInt32 kFrameChunkBytes = 0x8000;

// Codes one row of width pixels of the depth (8, 16 or 32) into out, which holds at least the
// row's worst case (RowRoom); the count of bytes written.
UInt32 EncodeRow(UInt32 depth, const UInt8* current, const UInt8* previous, UInt32 width,
                 UInt8* out);
// Decodes one row from at most available bytes: unchanged pixels come from previous. The
// bytes read, or 0 when the input ends before the row is complete (the row is then partly
// decoded).
UInt32 DecodeRow(UInt32 depth, const UInt8* in, UInt32 available, const UInt8* previous,
                 UInt32 width, UInt8* out);
// The room a row needs before it starts: 2 x width bytes for 8-bit pixels, 4 x width otherwise.
UInt32 RowRoom(UInt32 depth, UInt32 width);

// Codes a rectangle of current against previous into the sink; the coded length (padded to
// 16), or 0 when the sink refused a chunk.
UInt64 EncodeRegion(AVCaptureChunkSink& sink, UInt32 depth, AVCaptureImage current,
                    AVCaptureImage previous, UInt32 width, UInt32 height);
// Decodes a rectangle into current (unchanged pixels from previous); 0, or -7000 when the
// input ran out or is malformed.
OSStatus DecodeRegion(AVCaptureChunkSource& source, UInt32 depth, AVCaptureImage current,
                      AVCaptureImage previous, UInt32 width, UInt32 height);
