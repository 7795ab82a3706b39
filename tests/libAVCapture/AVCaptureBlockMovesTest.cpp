// Block copies and fills: the plain and vector forms move the same bytes, whole 32-byte blocks
// of each row and nothing else, at any alignment.
#include "libAVCapture/AVCaptureBlockMoves.h"
#include "libAVCapture/AVCaptureCursor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct MoveCase {
    std::string name;
    UInt32 sourceOffset;
    UInt32 destinationOffset;
    UInt32 widthBytes;
    UInt32 rows;
    SInt32 sourceRowBytes;
    SInt32 destinationRowBytes;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockMoves : public ::testing::TestWithParam<MoveCase> {
protected:
    static constexpr std::size_t kArena = 64 * 1024;
    static std::vector<UInt8> Pattern() {
        std::vector<UInt8> v(kArena);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = UInt8(i * 131 + 7);
        return v;
    }
    // Rows run downwards in memory for negative row bytes: start at the arena's middle.
    static std::size_t Start(SInt32 rowBytes, UInt32 offset) {
        return (rowBytes < 0 ? kArena / 2 : 0) + offset;
    }
};

TEST_P(BlockMoves, CopyFormsAgreeAndLeaveTheRemainder) {
    const MoveCase& c = GetParam();
    const std::vector<UInt8> source = Pattern();
    std::vector<UInt8> plain(kArena, 0xEE), vector(kArena, 0xEE), expected(kArena, 0xEE);
    const std::size_t s = Start(c.sourceRowBytes, c.sourceOffset);
    const std::size_t d = Start(c.destinationRowBytes, c.destinationOffset);
    BlockCopyScalar(source.data() + s, plain.data() + d, c.sourceRowBytes, c.destinationRowBytes,
                    c.widthBytes, c.rows);
    BlockCopyVector(source.data() + s, vector.data() + d, c.sourceRowBytes, c.destinationRowBytes,
                    c.widthBytes, c.rows);
    const UInt32 moved = c.widthBytes / 32 * 32;
    for (UInt32 r = 0; r < c.rows; ++r)
        for (UInt32 i = 0; i < moved; ++i)
            expected[d + std::ptrdiff_t(r) * c.destinationRowBytes + i] =
                source[s + std::ptrdiff_t(r) * c.sourceRowBytes + i];
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(vector, expected);
}

TEST_P(BlockMoves, FillFormsAgreeAndLeaveTheRemainder) {
    const MoveCase& c = GetParam();
    std::vector<UInt8> plain(kArena, 0xEE), vector(kArena, 0xEE), expected(kArena, 0xEE);
    const std::size_t d = Start(c.destinationRowBytes, c.destinationOffset);
    const UInt32 value = 0x11223344;
    BlockFillScalar(plain.data() + d, c.destinationRowBytes, value, c.widthBytes, c.rows);
    BlockFillVector(vector.data() + d, c.destinationRowBytes, value, c.widthBytes, c.rows);
    const UInt32 moved = c.widthBytes / 32 * 32;
    for (UInt32 r = 0; r < c.rows; ++r)
        for (UInt32 i = 0; i < moved; ++i)
            expected[d + std::ptrdiff_t(r) * c.destinationRowBytes + i] =
                UInt8(value >> (8 * (i % 4)));
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(vector, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BlockMoves,
    ::testing::Values(MoveCase{"Aligned", 0, 0, 256, 4, 512, 512},
                      MoveCase{"HundredBytesMoveNinetySix", 0, 0, 100, 3, 128, 160},
                      MoveCase{"UnderOneBlock", 0, 0, 31, 5, 64, 64},
                      MoveCase{"OddSourceAlignment", 3, 0, 96, 7, 101, 96},
                      MoveCase{"OddDestinationAlignment", 0, 5, 160, 9, 160, 173},
                      MoveCase{"BothOdd", 7, 13, 1000, 11, 1031, 1027},
                      MoveCase{"BottomUpRows", 1, 2, 64, 6, -64, -96},
                      MoveCase{"NoRows", 0, 0, 64, 0, 64, 64}),
    [](const auto& info) { return info.param.name; });

// Without the graphics library's private functions the fallbacks answer.
TEST(CursorQueries, FallBackWhenThePrivateFunctionsAreAbsent) {
    EXPECT_TRUE(CursorIsVisible());
    EXPECT_FALSE(CursorDrawnFromScoreboard());
    EXPECT_FALSE(CursorIsDrawnInFramebuffer());
    EXPECT_EQ(FindImageSymbol(".*/CoreGraphics$", "_CGCursorIsVisible"), nullptr);
}

TEST(CursorQueries, FindImageSymbolSearchesTheFirstMatchingImageOnly) {
    void* libc = dlsym(RTLD_DEFAULT, "getpid");
    ASSERT_NE(libc, nullptr);
    EXPECT_EQ(FindImageSymbol(".*/libc\\.so\\.6$", "getpid"), libc);
    EXPECT_EQ(FindImageSymbol(".*/libc\\.so\\.6$", "no_such_symbol_here"), nullptr);
    EXPECT_EQ(FindImageSymbol(".*/no-such-image$", "getpid"), nullptr);
    // The program itself comes first and matches anything; libc's symbol is not looked for.
    EXPECT_EQ(FindImageSymbol(".*", "getpid"), nullptr);
    EXPECT_EQ(FindImageSymbol("[", "getpid"), nullptr) << "a bad pattern finds nothing";
}

} // namespace
