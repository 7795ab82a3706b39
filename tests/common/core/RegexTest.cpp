#include "core/Regex.h"
#include "core/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

TEST(RegexMatch, WholeMatchOffsets) {
    std::uint32_t start = 99;
    std::uint32_t end = 99;
    EXPECT_TRUE(Regex_Match("abbbc", "b+", &start, &end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 4u);
    EXPECT_FALSE(Regex_Match("abc", "x", &start, &end));
    EXPECT_EQ(start, 0u);
    EXPECT_TRUE(Regex_Match("abc", "b", nullptr, nullptr));
    EXPECT_FALSE(Regex_Match("abc", "(", nullptr, nullptr));
}

struct FindCase {
    const char* name;
    const char* text;
    const char* pattern;
    std::uint32_t options;
    std::uint32_t start;
    bool found;
    std::uint32_t lastStart; // where the last match visited starts
};

class RegexFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(RegexFind, LastMatchAndLineRules) {
    const FindCase& c = GetParam();
    RegexCapture captures[kRegexCaptureCount];
    EXPECT_EQ(Regex_Find(c.text, c.pattern, c.options, c.start, captures), c.found);
    EXPECT_EQ(captures[0].matched, c.found ? 1 : 0);
    EXPECT_EQ(captures[0].start, c.lastStart);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, RegexFind,
    ::testing::Values(FindCase{"AllLines", "x\nx", "^x", kRegexAll, 0, true, 2},
                      FindCase{"OffsetAfterNewlineBeginsLine", "x\nx", "^x", kRegexAll, 2, true, 2},
                      FindCase{"OffsetMidLineDoesNot", "ax", "^x", 0, 1, false, 0},
                      FindCase{"OffsetAfterCarriageReturnBeginsLine", "a\rx", "^x", 0, 2, true, 2},
                      FindCase{"NextLineFromOffset", "ax\nx\nx", "^x", kRegexNextLine, 1, true, 5},
                      FindCase{"FirstOnlyWithoutOptions", "aXbX", "X", 0, 0, true, 1},
                      FindCase{"CrLfIsOneLineEnd", "x\r\nx", "^x", kRegexNextLine, 0, true, 3},
                      FindCase{"IgnoreCase", "xxABC", "abc", kRegexIgnoreCase, 0, true, 2},
                      FindCase{"LiteralPattern", "a.b(c)", ".b(", kRegexLiteral, 0, true, 1},
                      FindCase{"LiteralDoesNotMatchSpecials", "axb", "a.b", kRegexLiteral, 0, false,
                               0},
                      FindCase{"EmptyMatchesAdvance", "ab", "x*", kRegexAll, 0, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegexFind, CapturesThatDidNotTakePartAreEmpty) {
    RegexCapture c[kRegexCaptureCount];
    ASSERT_TRUE(Regex_Find("key=value", "([a-z]+)=([a-z]+)(;)?", 0, 0, c));
    EXPECT_EQ(c[1].start, 0u);
    EXPECT_EQ(c[1].end, 3u);
    EXPECT_EQ(c[2].start, 4u);
    EXPECT_EQ(c[2].end, 9u);
    EXPECT_EQ(c[3].matched, 0);
    EXPECT_EQ(c[3].start, 0u);
    EXPECT_EQ(c[9].matched, 0);
}

TEST(RegexFind, WithoutCapturesStopsAtFirst) {
    EXPECT_TRUE(Regex_Find("a\na", "^a", kRegexAll, 0, nullptr));
    EXPECT_FALSE(Regex_Find("abc", "x", kRegexAll, 0, nullptr));
    EXPECT_FALSE(Regex_Find("abc", "a", 0, 10, nullptr));
}

struct ReplaceCase {
    const char* name;
    const char* text;
    const char* pattern;
    const char* replacement;
    std::uint32_t options;
    std::uint32_t capacity;
    bool replaced;
    const char* result;
};

class RegexReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplace, BufferAndHandleAgree) {
    const ReplaceCase& c = GetParam();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.text);
    EXPECT_EQ(Regex_Replace(buffer, c.capacity, c.pattern, c.replacement, c.options, 0),
              c.replaced);
    EXPECT_STREQ(buffer, c.result);
    if (c.capacity < 64) {
        return; // only the buffer form cuts
    }
    Handle h = Handle_FromData(c.text, static_cast<std::int32_t>(std::strlen(c.text)));
    EXPECT_EQ(Regex_ReplaceHandle(h, c.pattern, c.replacement, c.options, 0), kLibNoErr);
    EXPECT_EQ(std::string(*h, static_cast<std::size_t>(Handle_GetSize(h))), c.result);
    Handle_Dispose(h);
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, RegexReplace,
    ::testing::Values(
        ReplaceCase{"BackReferencesAll", "abab", "(a)(b)", "\\2\\1", kRegexAll, 64, true, "baba"},
        ReplaceCase{"LiteralReplacement", "x(a)(b)x", "(a)(b)", "\\2\\1", kRegexAll | kRegexLiteral,
                    64, true, "x\\2\\1x"},
        ReplaceCase{"LiteralBoth", "a.b", ".", "\\1", kRegexLiteral, 64, true, "a\\1b"},
        ReplaceCase{"FirstOnly", "aXbX", "X", "--", 0, 64, true, "a--bX"},
        ReplaceCase{"DeleteEveryMatch", "aab", "a", "", kRegexAll, 64, true, "b"},
        ReplaceCase{"EmptyMatchesInsertBetween", "ab", "x*", "-", kRegexAll, 64, true, "-a-b"},
        ReplaceCase{"UnsetGroupIsEmpty", "k=", "k=(v)?", "[\\1]", 0, 64, true, "[]"},
        ReplaceCase{"OtherBackslashKept", "a", "a", "\\n\\0", 0, 64, true, "\\n\\0"},
        ReplaceCase{"NoMatch", "abc", "x", "y", kRegexAll, 64, false, "abc"},
        ReplaceCase{"EachLine", "a1\na2\na3", "^a", "b", kRegexNextLine, 64, true, "b1\nb2\nb3"},
        ReplaceCase{"CutTailThenReplacement", "aXb", "X", "LONG", 0, 5, true, "aLON"},
        ReplaceCase{"CutKeepsTerminator", "abc", "b", "bbbbbbbb", kRegexAll, 4, true, "abb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegexCompiled, BlockGivesSameAnswersAsText) {
    char* block = Regex_Compile("B(\\w+)", kRegexIgnoreCase);
    ASSERT_NE(block, nullptr);
    for (const char* text : {"abcd", "xyz", "ABCD b1"}) {
        RegexCapture fromBlock[kRegexCaptureCount];
        RegexCapture fromText[kRegexCaptureCount];
        const bool a = Regex_Find(text, block, kRegexAll, 0, fromBlock);
        char* again = Regex_Compile("B(\\w+)", kRegexIgnoreCase);
        const bool b = Regex_Find(text, again, kRegexAll, 0, fromText);
        Regex_Free(again);
        EXPECT_EQ(a, b) << text;
        EXPECT_EQ(fromBlock[1].start, fromText[1].start);
        EXPECT_EQ(fromBlock[1].end, fromText[1].end);
    }
    std::uint32_t start = 0;
    EXPECT_TRUE(Regex_Match("xxbyy", block, &start, nullptr));
    EXPECT_EQ(start, 2u);
    Regex_Free(block);
    EXPECT_EQ(Regex_Compile("(", 0), nullptr);
}

TEST(RegexHandles, StatusesAndBinaryContents) {
    Handle h = Handle_FromData("ab\0cd", 5);
    RegexCapture whole;
    EXPECT_EQ(Regex_MatchHandle(h, "cd", &whole), kLibNoErr);
    EXPECT_EQ(whole.matched, 1);
    EXPECT_EQ(whole.start, 3u);
    EXPECT_EQ(Regex_MatchHandle(h, "zz", &whole), kLibNoErr);
    EXPECT_EQ(whole.matched, 0);
    EXPECT_EQ(Regex_MatchHandle(h, "a(", &whole), kLibErrBadArgument);
    RegexCapture c[kRegexCaptureCount];
    EXPECT_EQ(Regex_FindHandle(h, "[a-d]", kRegexAll, 1, c), kLibNoErr);
    EXPECT_EQ(c[0].start, 4u);
    EXPECT_EQ(Regex_ReplaceHandle(h, "[[:alpha:]]+", "<\\0>", kRegexAll, 0), kLibNoErr);
    EXPECT_EQ(std::string(*h, static_cast<std::size_t>(Handle_GetSize(h))),
              std::string("<\\0>\0<\\0>", 9));
    EXPECT_EQ(Regex_ReplaceHandle(h, "[", "x", 0, 0), kLibErrBadArgument);
    Handle_Dispose(h);
    Handle empty = Handle_New(0);
    EXPECT_EQ(Regex_MatchHandle(empty, "^$", &whole), kLibNoErr);
    EXPECT_EQ(whole.matched, 1);
    Handle_Dispose(empty);
}

} // namespace
