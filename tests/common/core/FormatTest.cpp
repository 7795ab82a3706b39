#include "core/Format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string format(const char* fmt, auto... args) {
    char buffer[512];
    std::memset(buffer, 'Z', sizeof(buffer));
    CStr_FormatN(buffer, sizeof(buffer), fmt, args...);
    return buffer;
}

struct FormatCase {
    const char* name;
    std::string actual;
    const char* expected;
};

class Formatter : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formatter, WritesTheLibrarysOwnFormat) {
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

const unsigned char kPascal[] = "\x05hello";

// Where the library differs from printf, and where it agrees.
INSTANTIATE_TEST_SUITE_P(
    Conversions, Formatter,
    ::testing::Values(
        FormatCase{"WidthsAndZeroFill", format("%d|%5d|%-5d|%05d", 42, 42, 42, 42),
                   "42|   42|   42|00042"},
        FormatCase{"SignPrecedesFill", format("%05d|%5d", -42, -42), "-00042|-   42"},
        FormatCase{"PlusSign", format("%+d|%+d|%+u", 42, 0, 7u), "+42|0|+7"},
        FormatCase{"Bases", format("%x %X %o", 255, 255, 255), "ff FF 377"},
        FormatCase{"Pointer", format("%p", reinterpret_cast<void*>(0x1234)), "0x00001234"},
        FormatCase{"LongLongTakesTwoWords", format("%lld|%d", 0x100000001ll, 7), "4294967297|7"},
        FormatCase{"QuadAndBigL", format("%qu %Lx", 18446744073709551615ull, 0xabcull),
                   "18446744073709551615 abc"},
        FormatCase{"LongIsThirtyTwoBits", format("%lu|%ld", 0x100000005ul, -3l), "5|-3"},
        FormatCase{"ShortIsPlain", format("%hd", 70000), "70000"},
        FormatCase{"FloatCopiedAsWritten", format("%f|%5.2e|%d", 1.5, 2.5, 3), "%f|%5.2e|3"},
        FormatCase{"MissingString",
                   format("%s|%-8s|", static_cast<const char*>(nullptr),
                          static_cast<const char*>(nullptr)),
                   "<NULL>|<NULL>  |"},
        FormatCase{"PrecisionKeepsWholeLength", format("%.3s|", "abcdef"), "   abc|"},
        FormatCase{"LeftPrecision", format("%-.3s|", "abcdef"), "abc   |"},
        FormatCase{"WidthAndPrecision", format("%5.2s|%-5.2s|", "abc", "abc"), "   ab|ab   |"},
        FormatCase{"StarWidthAndPrecision", format("%*.*s|", 6, 2, "abcd"), "    ab|"},
        FormatCase{"NegativeStarWidthIsNone", format("%*d|", -4, 7), "7|"},
        FormatCase{"PascalString", format("%#s", kPascal), "hello"},
        FormatCase{"Char", format("%c%c", 'o', 0x100 | 'k'), "ok"},
        FormatCase{"Percent", format("100%%"), "100%"},
        FormatCase{"MinDigits", format("%.4d|%.0d|% .0d|%.0d", 7, 0, 0, 5), "0007|0| |5"},
        FormatCase{"Minimum64BitNegative", format("%lld", (-9223372036854775807ll - 1)),
                   "-9223372036854775808"},
        FormatCase{"UnknownConversion", format("%5k|%y"), "%5k|%y"},
        FormatCase{"TruncatedConversion", format("ab%5"), "ab%5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatterBounds, SizeFiveKeepsFourBytes) {
    char buffer[8];
    CStr_FormatN(buffer, 5, "%s", "abcdefgh");
    EXPECT_STREQ(buffer, "abcd");
}

TEST(FormatterBounds, SizeZeroWritesNothingAndSizeOneTerminates) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    CStr_FormatN(buffer, 0, "%d", 12345);
    EXPECT_EQ(buffer[0], 'x');
    CStr_FormatN(buffer, 1, "%d", 12345);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
}

struct BoundsCase {
    const char* name;
    const char* format;
    int value;
    std::size_t length;
    char fill;
};

class FormatterWideFields : public ::testing::TestWithParam<BoundsCase> {};

// Widths and precisions larger than any scratch space stay inside the output buffer.
TEST_P(FormatterWideFields, StayInsideTheBuffer) {
    const BoundsCase& c = GetParam();
    char buffer[1024];
    std::memset(buffer, 'Z', sizeof(buffer));
    CStr_FormatN(buffer, 600, c.format, c.value);
    EXPECT_EQ(std::strlen(buffer), c.length);
    EXPECT_EQ(buffer[0], c.fill);
    EXPECT_EQ(buffer[600], 'Z');
}

INSTANTIATE_TEST_SUITE_P(Fields, FormatterWideFields,
                         ::testing::Values(BoundsCase{"HugeWidth", "%2000000000d", 5, 599, ' '},
                                           BoundsCase{"HugePrecision", "%.1000d", 5, 599, '0'},
                                           BoundsCase{"WideZeroFill", "%0300d", 5, 300, '0'},
                                           BoundsCase{"HugeStringWidth", "%900s", 0, 599, ' '}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatterCount, StoresBytesWrittenSoFar) {
    char buffer[32];
    std::int32_t written = -1;
    CStr_FormatN(buffer, sizeof(buffer), "abc%nde", &written);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(written, 3);
}

TEST(FormatNumber, AppendsFieldAfterExistingText) {
    char buffer[32] = "-";
    CStr_FormatNumber(buffer, 42, 10, "0123456789", kFormatZeroFill, 5, 1);
    EXPECT_STREQ(buffer, "-00042");
    char small[4] = "ab";
    CStr_FormatNumber(small, 12345, 10, "0123456789", 0, -1, 1, sizeof(small));
    EXPECT_STREQ(small, "ab1");
}

TEST(FormatString, LowersBytesLeftAndTerminates) {
    char buffer[16];
    std::uint32_t left = 4;
    char* end = CStr_FormatString(buffer, "abcdef", &left, 0, -1, -1);
    EXPECT_EQ(end, buffer + 4);
    EXPECT_EQ(left, 0u);
    EXPECT_STREQ(buffer, "abcd");
}

} // namespace
