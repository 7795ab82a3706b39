#include "core/CString.h"
#include "core/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct BoundedCase {
    const char* name;
    const char* start;
    const char* source;
    std::uint32_t size;
    bool append;
    const char* expected;
};

class BoundedCopy : public ::testing::TestWithParam<BoundedCase> {};

TEST_P(BoundedCopy, StaysWithinSizeAndTerminates) {
    const BoundedCase& c = GetParam();
    char buffer[16];
    std::memset(buffer, 'Z', sizeof(buffer));
    std::memcpy(buffer, c.start, std::strlen(c.start) + 1);
    if (c.append) {
        CStr_AppendBounded(buffer, c.source, c.size);
    } else {
        CStr_CopyBounded(buffer, c.source, c.size);
    }
    EXPECT_EQ(std::string(buffer, std::strlen(c.expected)), c.expected);
    if (std::strlen(c.start) < c.size) {
        EXPECT_EQ(buffer[c.size], 'Z'); // nothing past the size
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BoundedCopy,
    ::testing::Values(BoundedCase{"CopyTruncates", "", "abcdef", 4, false, "abc"},
                      BoundedCase{"CopySizeOne", "", "abcdef", 1, false, ""},
                      BoundedCase{"CopyFits", "", "ab", 8, false, "ab"},
                      BoundedCase{"AppendTruncates", "abc", "def", 6, true, "abcde"},
                      BoundedCase{"AppendFull", "abc", "def", 4, true, "abc"},
                      BoundedCase{"AppendNoTerminatorInSize", "abcdef", "x", 3, true, "abcdef"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundedCopy, SizeZeroWritesNothing) {
    char buffer[4] = {'x', 'x', 'x', '\0'};
    CStr_CopyBounded(buffer, "abc", 0);
    CStr_CopyUpper(buffer, "abc", 0);
    CStr_AppendBounded(buffer, "abc", 0);
    EXPECT_STREQ(buffer, "xxx");
}

TEST(Tokens, ReturnsEmptyTokensThenNone) {
    char text[] = "a,b,,c";
    char* position = nullptr;
    std::vector<std::string> tokens;
    while (char* token = CStr_NextToken(text, ',', &position)) {
        tokens.emplace_back(token);
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(CStr_NextToken(text, ',', &position), nullptr);
}

struct CompareCase {
    const char* a;
    const char* b;
    std::uint32_t n;
    int whole;
    int bounded;
};

class Compare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Compare, ByUnsignedBytes) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(CStr_Compare(c.a, c.b), c.whole);
    EXPECT_EQ(CStr_CompareN(c.a, c.b, c.n), c.bounded);
}

INSTANTIATE_TEST_SUITE_P(Pairs, Compare,
                         ::testing::Values(CompareCase{"abc", "abd", 2, -1, 0},
                                           CompareCase{"abc", "abc", 5, 0, 0},
                                           CompareCase{"\xe9", "z", 1, 1, 1},
                                           CompareCase{"ab", "abc", 3, -1, -1},
                                           CompareCase{"b", "a", 0, 1, 0}));

TEST(Find, EmptyTextOrPatternGivesNone) {
    const char* text = "hello world";
    EXPECT_EQ(CStr_Find(text, "wor"), text + 6);
    EXPECT_EQ(CStr_Find(text, ""), nullptr);
    EXPECT_EQ(CStr_Find("", "a"), nullptr);
    EXPECT_EQ(CStr_FindAnyOf(text, "xyzo"), text + 4);
    EXPECT_EQ(CStr_FindAnyOf(text, ""), nullptr);
}

struct DecimalCase {
    std::uint32_t value;
    const char* text;
};

class Decimal : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(Decimal, RoundTrips) {
    char buffer[11];
    EXPECT_STREQ(UInt32_To_Decimal(buffer, GetParam().value), GetParam().text);
    EXPECT_EQ(Decimal_To_UInt32(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, Decimal,
                         ::testing::Values(DecimalCase{0, "0"}, DecimalCase{7, "7"},
                                           DecimalCase{4294967295u, "4294967295"}));

TEST(Decimal, LeadingDigitsOnlyAndWrapping) {
    EXPECT_EQ(Decimal_To_UInt32("12ab"), 12u);
    EXPECT_EQ(Decimal_To_UInt32("x12"), 0u);
    EXPECT_EQ(Decimal_To_UInt32("4294967296"), 0u);
}

TEST(PascalStrings, ConvertCopyAndAppendCappedAt255) {
    Str255 p;
    CStr_ToPString(p, std::string(300, 'a').c_str());
    EXPECT_EQ(p[0], 255);
    CStr_ToPString(p, std::string(100, 'b').c_str());
    Str255 more;
    CStr_ToPString(more, std::string(200, 'c').c_str());
    PStr_Append(p, more);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[255], 'c');
    Str255 copy;
    PStr_Copy(copy, more);
    char c[256];
    EXPECT_EQ(std::string(PStr_ToCString(c, copy)), std::string(200, 'c'));
    unsigned char inPlace[] = "\x03xyz";
    EXPECT_STREQ(PStr_ToCStringInPlace(inPlace), "xyz");
}

TEST(Case, AsciiOnlyMapping) {
    char buffer[16];
    EXPECT_STREQ(CStr_CopyUpper(buffer, "abc-\xe9z", sizeof(buffer)), "ABC-\xe9Z");
    EXPECT_STREQ(CStr_CopyLower(buffer, "ABC", 3), "ab");
    char text[] = "MiXeD";
    EXPECT_STREQ(CStr_ToLower(text), "mixed");
    EXPECT_STREQ(CStr_ToUpper(text), "MIXED");
}

TEST(Duplicate, CopiesIntoPointerBlock) {
    char* copy = CStr_Duplicate("dup");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "dup");
    EXPECT_EQ(Ptr_GetSize(copy), 4);
    Ptr_Dispose(copy);
    char target[8] = "ab";
    CStr_Append(target, "cd");
    EXPECT_STREQ(target, "abcd");
    EXPECT_EQ(CStr_Length(target), 4u);
}

} // namespace
