// The frame-difference coding: rows of known pixels code to known bytes, and whole rectangles
// decode back to the very pixels they were coded from.
#include "libAVCapture/AVCaptureFrameCoding.h"
#include "libAVCapture/AVCaptureStatus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<UInt8>;

// Pixels of one depth laid out in host order, as a frame buffer holds them.
Bytes Pixels(UInt32 depth, const std::vector<UInt32>& values) {
    const UInt32 size = depth / 8;
    Bytes out(values.size() * size);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (size == 1)
            out[i] = UInt8(values[i]);
        else if (size == 2) {
            const UInt16 v = UInt16(values[i]);
            std::memcpy(&out[2 * i], &v, 2);
        } else
            std::memcpy(&out[4 * i], &values[i], 4);
    }
    return out;
}

std::vector<UInt32> Repeat(UInt32 value, std::size_t n) {
    return std::vector<UInt32>(n, value);
}

std::vector<UInt32> Counting(UInt32 from, std::size_t n) {
    std::vector<UInt32> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = from + UInt32(i);
    return v;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct RowCase {
    std::string name;
    UInt32 depth;
    std::vector<UInt32> current;
    std::vector<UInt32> previous;
    Bytes expected;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class RowCoding : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowCoding, CodesToExactBytesAndBack) {
    const RowCase& c = GetParam();
    const Bytes cur = Pixels(c.depth, c.current);
    const Bytes prev = Pixels(c.depth, c.previous);
    const UInt32 width = UInt32(c.current.size());
    Bytes out(RowRoom(c.depth, width) + 1);
    const UInt32 n = EncodeRow(c.depth, cur.data(), prev.data(), width, out.data());
    out.resize(n);
    EXPECT_EQ(out, c.expected);
    EXPECT_LE(n, RowRoom(c.depth, width)) << "a row must fit the room kept for it";

    // Decoding gives the pixels back, with the bits the coder ignores taken from prev.
    Bytes decoded(cur.size(), 0xAA);
    ASSERT_EQ(DecodeRow(c.depth, out.data(), n, prev.data(), width, decoded.data()), n);
    for (UInt32 x = 0; x < width; ++x) {
        const UInt32 mask = c.depth == 8 ? 0xFF : c.depth == 16 ? 0x7FFF : 0xFFFFFF;
        UInt32 got = 0;
        std::memcpy(&got, decoded.data() + x * (c.depth / 8), c.depth / 8);
        EXPECT_EQ(got & mask, c.current[x] & mask) << "pixel " << x;
    }
}

const UInt8 kLiteral127 = 0x7E;

INSTANTIATE_TEST_SUITE_P(
    Opcodes, RowCoding,
    ::testing::Values(
        RowCase{"TenUnchanged", 8, Repeat(7, 10), Repeat(7, 10), {0xC9}},
        RowCase{"SeventyUnchanged", 8, Repeat(7, 70), Repeat(7, 70), {0xFF, 0xC5}},
        RowCase{"ThreeEqualChanged", 8, {5, 5, 5}, {0, 0, 0}, {0x82, 5}},
        RowCase{"ThreeLiterals", 8, {1, 2, 3}, {0, 0, 0}, {0x02, 1, 2, 3}},
        RowCase{"RepeatUpTo64ThenMore", 8, Repeat(9, 66), Repeat(0, 66), {0xBF, 9, 0x81, 9}},
        RowCase{"RepeatRunsOverUnchanged", 8, {4, 4, 4}, {0, 4, 4}, {0x82, 4}},
        RowCase{"LiteralThenUnchangedThenLiteral",
                8,
                {1, 2, 7, 3},
                {0, 0, 7, 0},
                {0x01, 1, 2, 0xC0, 0x00, 3}},
        RowCase{"LiteralClosedByRepeat", 8, {1, 2, 2}, {0, 0, 0}, {0x00, 1, 0x81, 2}},
        RowCase{"SingleChangedPixel", 8, {3}, {4}, {0x00, 3}},
        RowCase{"Literal128SplitsAt127", 8, Counting(0, 128), Repeat(255, 128),
                Concat({{kLiteral127}, Pixels(8, Counting(0, 127)), {0x00, 127}})},
        RowCase{"Depth16TopBitIgnored", 16, {0x8123, 0x0456}, {0x0123, 0x8456}, {0xC1}},
        RowCase{
            "Depth16BigEndianValues", 16, {0x1234, 0x0042}, {0, 0}, {0x01, 0x12, 0x34, 0x00, 0x42}},
        RowCase{"Depth16RepeatMasked", 16, {0x8001, 0x0001}, {0, 0}, {0x81, 0x00, 0x01}},
        RowCase{"Depth32TopByteIgnored",
                32,
                {0xFF102030, 0x00405060},
                {0x00102030, 0x77405060},
                {0xC1}},
        RowCase{"Depth32RedGreenBlue",
                32,
                {0xFF102030, 0x00405060},
                {0, 0},
                {0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}},
        RowCase{
            "Depth32Repeat", 32, Repeat(0x00ABCDEF, 5), Repeat(0, 5), {0x84, 0xAB, 0xCD, 0xEF}}),
    [](const auto& info) { return info.param.name; });

TEST(RowDecoding, RefusesInputThatEndsOrOverrunsTheRow) {
    const Bytes prev(8, 0);
    Bytes out(8);
    const struct {
        const char* what;
        Bytes input;
    } cases[] = {
        {"empty", {}},
        {"unchanged past the row", {0xC8}},
        {"repeat past the row", {0x88, 1}},
        {"repeat without its value", {0x81}},
        {"literal past the row", {0x08, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"literal values missing", {0x03, 1, 2}},
        {"row incomplete", {0xC3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeRow(8, c.input.data(), UInt32(c.input.size()), prev.data(), 8, out.data()),
                  0u)
            << c.what;
}

// A rectangle through the chunked coder: exact total with padding, and the same pixels back.
struct RegionCase {
    std::string name;
    UInt32 depth;
    UInt32 width;
    UInt32 height;
};

void PrintTo(const RegionCase& c, std::ostream* os) {
    *os << c.name;
}

class RegionCoding : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionCoding, RoundTripsThroughChunksWithPadding) {
    const RegionCase& c = GetParam();
    const UInt32 bpp = c.depth / 8;
    const std::ptrdiff_t rowBytes = std::ptrdiff_t(c.width * bpp + 32);
    std::mt19937 random(c.width * 31 + c.height);
    Bytes cur(std::size_t(rowBytes) * c.height), prev(cur.size());
    for (std::size_t i = 0; i < cur.size(); ++i) {
        prev[i] = UInt8(random() % 4);
        cur[i] = (random() % 3 == 0) ? UInt8(random()) : prev[i]; // runs, repeats and literals
    }
    AVCaptureMemorySink sink;
    const UInt64 coded = EncodeRegion(sink, c.depth, {cur.data(), rowBytes},
                                      {prev.data(), rowBytes}, c.width, c.height);
    EXPECT_EQ(coded % 16, 0u);
    EXPECT_EQ(coded, sink.bytes.size());

    // The rows coded one after the other, then zero padding: the chunks leave no gaps.
    Bytes rows;
    for (UInt32 y = 0; y < c.height; ++y) {
        Bytes row(RowRoom(c.depth, c.width));
        row.resize(EncodeRow(c.depth, cur.data() + y * rowBytes, prev.data() + y * rowBytes,
                             c.width, row.data()));
        rows.insert(rows.end(), row.begin(), row.end());
    }
    rows.resize((rows.size() + 15) / 16 * 16, 0);
    EXPECT_EQ(sink.bytes, rows);

    Bytes decoded(cur.size(), 0);
    AVCaptureMemorySource source(sink.bytes.data(), sink.bytes.size());
    ASSERT_EQ(DecodeRegion(source, c.depth, {decoded.data(), rowBytes}, {prev.data(), rowBytes},
                           c.width, c.height),
              kLibNoErr);
    EXPECT_EQ(source.Consumed(), sink.bytes.size());
    const UInt32 mask = c.depth == 8 ? 0xFF : c.depth == 16 ? 0x7FFF : 0xFFFFFF;
    for (UInt32 y = 0; y < c.height; ++y)
        for (UInt32 x = 0; x < c.width; ++x) {
            UInt32 a = 0, b = 0;
            std::memcpy(&a, cur.data() + y * rowBytes + x * bpp, bpp);
            std::memcpy(&b, decoded.data() + y * rowBytes + x * bpp, bpp);
            ASSERT_EQ(a & mask, b & mask) << "pixel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, RegionCoding,
                         ::testing::Values(RegionCase{"OnePixel8", 8, 1, 1},
                                           RegionCase{"Odd16", 16, 13, 7},
                                           RegionCase{"ManyChunks32", 32, 640, 120},
                                           RegionCase{"ManyChunks8", 8, 999, 80},
                                           RegionCase{"RowWiderThanAChunk32", 32, 9000, 3},
                                           RegionCase{"Empty", 32, 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(RegionCoding, ChunkRoomRuleStartsAFreshChunkBeforeARowThatMightNotFit) {
    // 32-bit rows of 100 pixels need 400 bytes of room; unchanged rows code to 2 bytes each.
    const UInt32 width = 100, height = 20000;
    Bytes cur(width * 4 * std::size_t(height), 0), prev(cur.size(), 0);
    struct Recorder final : AVCaptureChunkSink {
        UInt8* Reserve(UInt32 size) override {
            sizes.push_back(size);
            bytes.resize(bytes.size() + size);
            return bytes.data() + bytes.size() - size;
        }
        void Commit(UInt32 unused) override {
            bytes.resize(bytes.size() - unused);
            used.push_back(UInt32(bytes.size()));
        }
        std::vector<UInt32> sizes, used;
        Bytes bytes;
    } sink;
    EncodeRegion(sink, 32, {cur.data(), width * 4}, {prev.data(), width * 4}, width, height);
    // 40000 bytes of rows: the first chunk is left when 400 or fewer bytes remain in it.
    ASSERT_EQ(sink.sizes.size(), 2u);
    EXPECT_THAT(sink.sizes, ::testing::Each(kFrameChunkBytes));
    EXPECT_EQ(sink.used[0], 0x8000u - 400u);
    EXPECT_EQ(sink.bytes.size(), 40000u);
}

} // namespace
