#include "core/Compression.h"
#include "core/Memory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Handle MakeHandle(const Bytes& bytes) {
    return Handle_FromData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

Bytes Contents(Handle h) {
    auto* p = reinterpret_cast<unsigned char*>(*h);
    return Bytes(p, p + Handle_GetSize(h));
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& c : b) {
        c = static_cast<unsigned char>(gen());
    }
    return b;
}

// Compresses with zlib itself (from outside the code under test), optionally cut short.
Bytes ZlibCompress(const Bytes& plain) {
    uLongf size = compressBound(plain.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(size);
    return out;
}

Bytes ZlibUncompress(const Bytes& packed, std::size_t expected) {
    uLongf size = expected;
    Bytes out(expected + 1);
    EXPECT_EQ(uncompress(out.data(), &size, packed.data(), packed.size()), Z_OK);
    out.resize(size);
    return out;
}

struct HandleGuard {
    Handle h;
    ~HandleGuard() { Handle_Dispose(h); }
};

TEST(Crc32, KnownValues) {
    EXPECT_EQ(Data_CRC32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Data_CRC32("a", 1), 0xE8B7BE43u);
    EXPECT_EQ(Data_CRC32("", 0), 0u);
    EXPECT_EQ(Data_CRC32(nullptr, 0), 0u);
}

// PackBits packets as they appear in the compressed handle.
struct PackCase {
    const char* name;
    OSType method;
    Bytes plain;
    Bytes packed;
};

class PackBitsPackets : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackBitsPackets, PacksAndExpandsBack) {
    const PackCase& c = GetParam();
    HandleGuard g{MakeHandle(c.plain)};
    SquishInfo info;
    ASSERT_EQ(Handle_Compress(g.h, c.method, &info), kLibNoErr);
    EXPECT_EQ(Contents(g.h), c.packed);
    EXPECT_EQ(info.tag, kSquishInfoTag);
    EXPECT_EQ(info.method, c.method);
    EXPECT_EQ(info.uncompressedSize, c.plain.size());
    EXPECT_EQ(info.compressedSize, c.packed.size());
    EXPECT_EQ(info.compressedCRC, Data_CRC32(c.packed.data(), c.packed.size()));
    ASSERT_EQ(Handle_Decompress(g.h, c.method, &info), kLibNoErr);
    EXPECT_EQ(Contents(g.h), c.plain);
    EXPECT_EQ(info.uncompressedCRC, Data_CRC32(c.plain.data(), c.plain.size()));
}

Bytes Repeat(unsigned char b, std::size_t n) {
    return Bytes(n, b);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, PackBitsPackets,
    ::testing::Values(
        PackCase{"RunThenLiteral",
                 kSquishPack,
                 {0x41, 0x41, 0x41, 0x41, 0x42},
                 {0xFD, 0x41, 0x00, 0x42}},
        PackCase{
            "LongRunSplitEvenly", kSquishPack, Repeat('x', 300), {0x83, 'x', 0xAA, 'x', 0xAA, 'x'}},
        PackCase{"RunOf127", kSquishPack, Repeat('y', 127), {0xC1, 'y', 0xC2, 'y'}},
        PackCase{"LiteralEndsAfterThreeEqual",
                 kSquishPack,
                 {'a', 'b', 'b', 'b', 'b'},
                 {0x03, 'a', 'b', 'b', 'b', 0x00, 'b'}},
        PackCase{"WordRun", kSquishPack16, {1, 2, 1, 2, 1, 2, 3, 4}, {0xFE, 1, 2, 0x00, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackBits, LiteralsStopAt127Units) {
    Bytes plain(200);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        plain[i] = static_cast<unsigned char>(i);
    }
    HandleGuard g{MakeHandle(plain)};
    ASSERT_EQ(Handle_Compress(g.h, kSquishPack, nullptr), kLibNoErr);
    Bytes packed = Contents(g.h);
    ASSERT_EQ(packed.size(), 202u);
    EXPECT_EQ(packed[0], 126);
    EXPECT_EQ(packed[128], 72);
}

struct BadPackCase {
    const char* name;
    OSType method;
    Bytes packed;
};

class PackBitsBadData : public ::testing::TestWithParam<BadPackCase> {};

TEST_P(PackBitsBadData, FailsAndKeepsHandle) {
    const BadPackCase& c = GetParam();
    HandleGuard g{MakeHandle(c.packed)};
    EXPECT_EQ(Handle_Decompress(g.h, c.method, nullptr), kLibErrBadState);
    EXPECT_EQ(Contents(g.h), c.packed);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, PackBitsBadData,
    ::testing::Values(BadPackCase{"LiteralPastEnd", kSquishPack, {0x02, 0x41}},
                      BadPackCase{"RepeatWithoutUnit", kSquishPack, {0x00, 'a', 0xFE}},
                      BadPackCase{"WordRepeatHalfUnit", kSquishPack16, {0xFE, 0x01}},
                      BadPackCase{"WordLiteralOddBytes", kSquishPack16, {0x00, 0x01}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackBits, NoOperationHeaderIsSkipped) {
    HandleGuard g{MakeHandle({0x80, 0x00, 'A', 0x80})};
    ASSERT_EQ(Handle_Decompress(g.h, kSquishPack, nullptr), kLibNoErr);
    EXPECT_EQ(Contents(g.h), Text("A"));
}

TEST(PackBits, WordsOfOddSizeAreRefused) {
    HandleGuard g{MakeHandle(Text("abcde"))};
    EXPECT_EQ(Handle_Compress(g.h, kSquishPack16, nullptr), kLibErrBadState);
    EXPECT_EQ(Contents(g.h), Text("abcde"));
}

// Which method a name selects, and which names each direction refuses.
struct MethodCase {
    const char* name;
    OSType asked;
    bool compress;
    OSStatus status;
    OSType reported;
};

class MethodNames : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodNames, SelectOrRefuse) {
    const MethodCase& c = GetParam();
    const Bytes plain = Text("hello hello hello hello");
    HandleGuard g{MakeHandle(plain)};
    SquishInfo info;
    OSStatus status =
        c.compress ? Handle_Compress(g.h, c.asked, &info) : Handle_Decompress(g.h, c.asked, &info);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(info.method, c.reported);
    if (status != kLibNoErr) {
        EXPECT_EQ(Contents(g.h), plain);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, MethodNames,
    ::testing::Values(MethodCase{"BestMeansZlib", kSquishBest, true, kLibNoErr, kSquishZlib},
                      MethodCase{"AnyMeansZlib", kSquishAny, true, kLibNoErr, kSquishZlib},
                      MethodCase{"FastMeansPack", kSquishFast, true, kLibNoErr, kSquishPack},
                      MethodCase{"NoneKeepsData", kSquishNone, true, kLibNoErr, kSquishNone},
                      MethodCase{"UnknownCompress", FourCharCodeOf("abcd"), true,
                                 kLibErrUnsupported, 0},
                      MethodCase{"BestExpand", kSquishBest, false, kLibErrUnsupported, 0},
                      MethodCase{"FastExpand", kSquishFast, false, kLibErrUnsupported, 0},
                      MethodCase{"AnyExpand", kSquishAny, false, kLibErrUnsupported, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZlibCompress, EmptyHandleReportsNone) {
    HandleGuard g{Handle_New(0)};
    SquishInfo info;
    ASSERT_EQ(Handle_Compress(g.h, kSquishZlib, &info), kLibNoErr);
    EXPECT_EQ(info.tag, kSquishInfoTag);
    EXPECT_EQ(info.method, kSquishNone);
    EXPECT_EQ(info.uncompressedSize, 0u);
    EXPECT_EQ(info.compressedSize, 0u);
    EXPECT_EQ(info.uncompressedCRC, 0u);
    EXPECT_EQ(info.compressedCRC, 0u);
    EXPECT_EQ(Handle_GetSize(g.h), 0);
}

TEST(ZlibCompress, WritesOneZlibStreamReadableFromOutside) {
    const Bytes plain = RandomBytes(50000, 1);
    HandleGuard g{MakeHandle(plain)};
    SquishInfo info;
    ASSERT_EQ(Handle_Compress(g.h, kSquishZlib, &info), kLibNoErr);
    const Bytes packed = Contents(g.h);
    EXPECT_EQ(ZlibUncompress(packed, plain.size()), plain);
    EXPECT_EQ(info.uncompressedSize, plain.size());
    EXPECT_EQ(info.uncompressedCRC, Data_CRC32(plain.data(), plain.size()));
    EXPECT_EQ(info.compressedSize, packed.size());
    ASSERT_EQ(Handle_Decompress(g.h, kSquishZlib, &info), kLibNoErr);
    EXPECT_EQ(Contents(g.h), plain);
}

TEST(ZlibCompress, LockedHandleIsRefused) {
    HandleGuard g{MakeHandle(Text("abc"))};
    Handle_SetLock(g.h, true);
    EXPECT_EQ(Handle_Compress(g.h, kSquishZlib, nullptr), kLibErrBadState);
    EXPECT_EQ(Handle_Decompress(g.h, kSquishPack, nullptr), kLibErrBadState);
    Handle_SetLock(g.h, false);
    EXPECT_EQ(Contents(g.h), Text("abc"));
}

// Data that must not expand: cut streams, garbage, and expansion beyond the bound.
struct BadZlibCase {
    const char* name;
    Bytes (*make)();
};

class ZlibBadData : public ::testing::TestWithParam<BadZlibCase> {};

TEST_P(ZlibBadData, FailsAndKeepsHandle) {
    const Bytes packed = GetParam().make();
    HandleGuard g{MakeHandle(packed)};
    EXPECT_EQ(Handle_Decompress(g.h, kSquishZlib, nullptr), kLibErrBadState);
    EXPECT_EQ(Contents(g.h), packed);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ZlibBadData,
    ::testing::Values(BadZlibCase{"Truncated",
                                  [] {
                                      Bytes b = ZlibCompress(RandomBytes(10000, 2));
                                      b.resize(b.size() / 2);
                                      return b;
                                  }},
                      BadZlibCase{"MissingChecksum",
                                  [] {
                                      Bytes b = ZlibCompress(Text("a small message"));
                                      b.resize(b.size() - 4);
                                      return b;
                                  }},
                      BadZlibCase{"Garbage", [] { return Text("this is not a zlib stream"); }},
                      BadZlibCase{"ExpandsPastBound",
                                  [] { return ZlibCompress(Bytes(kInflateMaxBytes + 1, 0)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Streams carry messages one after another, each piece ending with a sync flush.
class ZStreams : public ::testing::Test {
protected:
    void TearDown() override {
        Handle_EndZStream(&deflater_);
        Handle_EndZStream(&inflater_);
    }
    Bytes Deflate(const Bytes& plain) {
        HandleGuard g{MakeHandle(plain)};
        EXPECT_EQ(Handle_Deflate(g.h, &deflater_), kLibNoErr);
        return Contents(g.h);
    }
    Bytes Inflate(const Bytes& packed) {
        HandleGuard g{MakeHandle(packed)};
        EXPECT_EQ(Handle_Inflate(g.h, &inflater_), kLibNoErr);
        return Contents(g.h);
    }
    ZHandleRecord deflater_{};
    ZHandleRecord inflater_{};
};

TEST_F(ZStreams, PiecesExpandInOrder) {
    const Bytes first = Text("VERSION=1.0 PRODUCT=recorder ");
    const Bytes second = Text("VERSION=1.0 PRODUCT=recorder AGAIN ");
    const Bytes a = Deflate(first);
    EXPECT_EQ(deflater_.magic, kZStreamDeflate);
    const Bytes b = Deflate(second);
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ(Bytes(a.end() - 4, a.end()), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(Inflate(a), first);
    EXPECT_EQ(inflater_.magic, kZStreamInflate);
    EXPECT_EQ(Inflate(b), second);
}

TEST_F(ZStreams, MessageLargerThanOutputStepIsWhole) {
    const Bytes big = RandomBytes(300000, 3);
    const Bytes packed = Deflate(big);
    EXPECT_EQ(Inflate(packed), big);
    const Bytes next = Text("after");
    EXPECT_EQ(Inflate(Deflate(next)), next);
}

TEST_F(ZStreams, EmptyMessageRoundTrips) {
    EXPECT_EQ(Inflate(Deflate({})), Bytes{});
    EXPECT_EQ(Inflate(Deflate(Text("x"))), Text("x"));
}

TEST_F(ZStreams, RecordOfOtherKindIsRefused) {
    Deflate(Text("abc"));
    HandleGuard g{MakeHandle(Text("abc"))};
    EXPECT_EQ(Handle_Inflate(g.h, &deflater_), kLibErrBadArgument);
    EXPECT_EQ(deflater_.magic, kZStreamDeflate);
}

TEST_F(ZStreams, FailureRetiresRecordUntilZeroed) {
    HandleGuard g{MakeHandle(Text("garbage that is not deflate data"))};
    EXPECT_EQ(Handle_Inflate(g.h, &inflater_), kLibErrBadState);
    EXPECT_EQ(inflater_.magic, kZStreamFailed);
    EXPECT_EQ(inflater_.stream, nullptr);
    EXPECT_EQ(Handle_Inflate(g.h, &inflater_), kLibErrBadArgument);
    Handle_EndZStream(&inflater_);
    EXPECT_EQ(inflater_.magic, kZStreamUnused);
    EXPECT_EQ(Inflate(Deflate(Text("fresh"))), Text("fresh"));
}

TEST_F(ZStreams, PieceExpandingPastBoundFails) {
    // A sync-flushed piece made by zlib itself that expands beyond the bound.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
    Bytes zeros(kInflateMaxBytes + 1, 0);
    Bytes out(deflateBound(&z, zeros.size()) + 16);
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    out.resize(z.total_out);
    deflateEnd(&z);
    HandleGuard g{MakeHandle(out)};
    EXPECT_EQ(Handle_Inflate(g.h, &inflater_), kLibErrBadState);
    EXPECT_EQ(inflater_.magic, kZStreamFailed);
}

TEST_F(ZStreams, LockedHandleLeavesStreamUsable) {
    HandleGuard g{MakeHandle(Text("abc"))};
    Handle_SetLock(g.h, true);
    EXPECT_EQ(Handle_Deflate(g.h, &deflater_), kLibErrBadState);
    Handle_SetLock(g.h, false);
    EXPECT_EQ(Inflate(Deflate(Text("abc"))), Text("abc"));
}

} // namespace
