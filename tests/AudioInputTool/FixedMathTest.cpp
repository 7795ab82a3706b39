// 16.16 fixed point and 64-bit helpers, with the edge values that saturate or round.

#include "AudioInputTool/FixedMath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr SFix32 Fix(double v) {
    return SFix32(v * 65536.0);
}

struct UnaryCase {
    const char* name;
    std::int64_t (*fn)(std::int64_t);
    std::int64_t in, out;
};

std::int64_t ToFix(std::int64_t x) {
    return SInt32_To_SFix32(std::int32_t(x));
}
std::int64_t FromFix(std::int64_t x) {
    return SFix32_To_SInt32(SFix32(x));
}
std::int64_t UToFix(std::int64_t x) {
    return UInt32_To_UFix32(std::uint32_t(x));
}
std::int64_t UFromFix(std::int64_t x) {
    return UFix32_To_UInt32(UFix32(x));
}

class FixedConversion : public ::testing::TestWithParam<UnaryCase> {};

TEST_P(FixedConversion, GivesTheExpectedValue) {
    const UnaryCase& c = GetParam();
    EXPECT_EQ(c.fn(c.in), c.out);
}

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Values, FixedConversion,
    ::testing::Values(
        UnaryCase{"ToFixLargest", ToFix, 32767, Fix(32767)},
        UnaryCase{"ToFixSaturatesHigh", ToFix, 32768, kSFix32Max},
        UnaryCase{"ToFixSmallest", ToFix, -32768, std::int64_t(-32768) * 65536},
        UnaryCase{"ToFixSaturatesLow", ToFix, -32769, kSFix32Min},
        UnaryCase{"ToFixIntMin", ToFix, std::numeric_limits<std::int32_t>::min(), kSFix32Min},
        UnaryCase{"FromFixHalfUp", FromFix, Fix(1.5), 2},
        UnaryCase{"FromFixHalfDown", FromFix, Fix(-1.5), -2},
        UnaryCase{"FromFixMinusOne", FromFix, Fix(-1.0), -1},
        UnaryCase{"FromFixSmallestStep", FromFix, -1, 0},
        UnaryCase{"FromFixMostNegative", FromFix, kSFix32Min, -32768},
        UnaryCase{"FromFixMostPositive", FromFix, kSFix32Max, 32768},
        UnaryCase{"UToFix", UToFix, 65535, 65535u * 65536u},
        UnaryCase{"UToFixSaturates", UToFix, 65536, kUFix32Max},
        UnaryCase{"UFromFixHalf", UFromFix, 0x18000, 2},
        UnaryCase{"UFromFixLargest", UFromFix, kUFix32Max, 65536},
        UnaryCase{"AbsoluteNegative", SInt64_Absolute, -5, 5},
        UnaryCase{"AbsoluteMostNegativeStays", SInt64_Absolute, kMin64, kMin64},
        UnaryCase{"ByteSwap", SInt64_ByteSwap, 0x0102030405060708, 0x0807060504030201}),
    [](const auto& info) { return std::string(info.param.name); });

struct BinaryCase {
    const char* name;
    std::int64_t (*fn)(std::int64_t, std::int64_t);
    std::int64_t x, y, out;
};

std::int64_t Mul(std::int64_t x, std::int64_t y) {
    return SFix32_Multiply(SFix32(x), SFix32(y));
}
std::int64_t Div(std::int64_t x, std::int64_t y) {
    return SFix32_Divide(SFix32(x), SFix32(y));
}
std::int64_t UMul(std::int64_t x, std::int64_t y) {
    return UFix32_Multiply(UFix32(x), UFix32(y));
}
std::int64_t UDiv(std::int64_t x, std::int64_t y) {
    return UFix32_Divide(UFix32(x), UFix32(y));
}

class FixedArithmetic : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(FixedArithmetic, GivesTheExpectedValue) {
    const BinaryCase& c = GetParam();
    EXPECT_EQ(c.fn(c.x, c.y), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FixedArithmetic,
    ::testing::Values(
        BinaryCase{"MultiplySmall", Mul, Fix(2), Fix(3), Fix(6)},
        BinaryCase{"MultiplySaturatesHigh", Mul, Fix(32767), Fix(2), kSFix32Max},
        BinaryCase{"MultiplySaturatesLow", Mul, Fix(32767), Fix(-2), kSFix32Min},
        BinaryCase{"MultiplyNegative", Mul, Fix(-1.5), Fix(2), Fix(-3)},
        BinaryCase{"MultiplyByZero", Mul, 0, Fix(5), 0},
        BinaryCase{"DivideByZero", Div, Fix(1), 0, 0},
        BinaryCase{"DivideHalf", Div, Fix(1), Fix(2), Fix(0.5)},
        BinaryCase{"DivideSaturates", Div, Fix(30000), 1, kSFix32Max},
        BinaryCase{"DivideMostNegativeByMinusOne", Div, kSFix32Min, Fix(-1), kSFix32Max},
        BinaryCase{"UnsignedMultiplySaturates", UMul, 0xFFFFFFFF, 0x20000, kUFix32Max},
        BinaryCase{"UnsignedDivideTooLarge", UDiv, 65535u * 65536u, 1, kUFix32Max},
        BinaryCase{"UnsignedDivideHalf", UDiv, 0x10000, 0x20000, 0x8000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FixedMulDiv, ScalesWithoutRescalingAndSaturates) {
    EXPECT_EQ(SFix32_MulDiv(44100, 3, 2), 66150);
    EXPECT_EQ(SFix32_MulDiv(-7, 3, 2), -10); // toward zero
    EXPECT_EQ(SFix32_MulDiv(0x7FFFFFFF, 0x7FFFFFFF, 1), kSFix32Max);
    EXPECT_EQ(SFix32_MulDiv(std::numeric_limits<std::int32_t>::min(), 1, -1), kSFix32Max);
    EXPECT_EQ(SFix32_MulDiv(5, 5, 0), 0);
    EXPECT_EQ(UFix32_MulDiv(0xFFFFFFFF, 0xFFFFFFFF, 1), kUFix32Max);
    EXPECT_EQ(UFix32_MulDiv(10, 10, 3), 33u);
    EXPECT_EQ(UInt64_ByteSwap(0x0102030405060708ull), 0x0807060504030201ull);
}

} // namespace
