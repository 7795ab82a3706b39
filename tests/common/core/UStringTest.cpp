#include "core/UString.h"
#include "core/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::u16string S(const UTF16Char* p) {
    return p ? std::u16string(p) : std::u16string();
}

TEST(UStrMeasure, CountsCharactersAndUnits) {
    const UTF16Char text[] = u"a\U0001F600b";
    EXPECT_EQ(UStr_ByteLength(text), 8u);
    EXPECT_EQ(UStr_CharCount(text), 3u);
    EXPECT_EQ(UStr_CharCountN(text, 4), 1u); // the pair is not split
    EXPECT_EQ(UStr_CharCountN(text, 6), 2u);
    EXPECT_EQ(UStr_OffsetOfChar(text, 0), 0u);
    EXPECT_EQ(UStr_OffsetOfChar(text, 2), 6u);
    EXPECT_EQ(UStr_CharAt(text, 1), 0x1F600u);
    EXPECT_EQ(UStr_CharAt(text, 5), 0u);
    const UTF16Char lone[] = {0xD800, 'x', 0};
    EXPECT_EQ(UStr_CharCount(lone), 2u);
}

struct BoundedCase {
    const char* name;
    std::u16string source;
    std::uint32_t capacity;
    std::uint32_t limit;
    std::u16string result;
};

class UStrCopyBounded : public ::testing::TestWithParam<BoundedCase> {};

TEST_P(UStrCopyBounded, CopiesWholeCharactersThatFit) {
    const BoundedCase& c = GetParam();
    UTF16Char buffer[16];
    for (auto& u : buffer) {
        u = 0x7777;
    }
    UStr_CopyBounded(buffer, c.source.c_str(), c.capacity, c.limit);
    if (c.capacity < 2) {
        EXPECT_EQ(buffer[0], 0x7777);
        return;
    }
    EXPECT_EQ(S(buffer), c.result);
    EXPECT_EQ(buffer[c.capacity / 2], 0x7777); // nothing written past the capacity
}

INSTANTIATE_TEST_SUITE_P(
    Copies, UStrCopyBounded,
    ::testing::Values(BoundedCase{"SixBytesTwoChars", u"abcdef", 6, kUStrNoLimit, u"ab"},
                      BoundedCase{"PairNotSplit", u"a\U0001F600", 6, kUStrNoLimit, u"a"},
                      BoundedCase{"PairFits", u"a\U0001F600", 8, kUStrNoLimit, u"a\U0001F600"},
                      BoundedCase{"OddCapacityRoundsDown", u"abc", 7, kUStrNoLimit, u"ab"},
                      BoundedCase{"LimitInCharacters", u"\U0001F600\U0001F600x", 20, 2,
                                  u"\U0001F600\U0001F600"},
                      BoundedCase{"OnlyTerminator", u"abc", 2, kUStrNoLimit, u""},
                      BoundedCase{"BelowTerminator", u"abc", 1, kUStrNoLimit, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UStrAppend, BoundedByCapacityAndLimit) {
    UTF16Char buffer[8] = u"abc";
    UStr_AppendBounded(buffer, u"defgh", 12, kUStrNoLimit);
    EXPECT_EQ(S(buffer), u"abcde");
    UStr_AppendBounded(buffer, u"xyz", 12, kUStrNoLimit);
    EXPECT_EQ(S(buffer), u"abcde");
    UTF16Char limited[8] = u"ab";
    UStr_AppendBounded(limited, u"cdef", sizeof limited, 3);
    EXPECT_EQ(S(limited), u"abc");
    UTF16Char plain[8] = u"ab";
    EXPECT_EQ(S(UStr_Append(plain, u"cd")), u"abcd");
    UTF16Char* dup = UStr_Duplicate(plain);
    EXPECT_EQ(S(dup), u"abcd");
    Ptr_Dispose(dup);
}

struct CompareCase {
    const char* name;
    std::u16string a;
    std::u16string b;
    int sign;
};

class UStrOrder : public ::testing::TestWithParam<CompareCase> {};

int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST_P(UStrOrder, CodePointOrder) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(Sign(UStr_Compare(c.a.c_str(), c.b.c_str())), c.sign);
    EXPECT_EQ(Sign(UStr_Compare(c.b.c_str(), c.a.c_str())), -c.sign);
    EXPECT_EQ(Sign(UStr_CompareLen(c.a.c_str(), kUStrNoLimit, c.b.c_str(), kUStrNoLimit)), c.sign);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, UStrOrder,
    ::testing::Values(CompareCase{"FullWidthBeforeSupplementary", u"\uFF21", u"\U00010000", -1},
                      CompareCase{"PrivateUseBeforePair", u"\uE000", u"\U0001F600", -1},
                      CompareCase{"LoneSurrogateBeforeE000", u"\xD800", u"\uE000", -1},
                      CompareCase{"PrefixFirst", u"ab", u"abc", -1},
                      CompareCase{"Equal", u"abc", u"abc", 0},
                      CompareCase{"ByUnit", u"abd", u"abc", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UStrOrder, CountedForms) {
    EXPECT_EQ(UStr_CompareN(u"abcx", u"abcy", 3), 0);
    EXPECT_LT(UStr_CompareN(u"abcx", u"abcy", 4), 0);
    EXPECT_EQ(UStr_CompareLen(u"abX", 2, u"abY", 2), 0);
    EXPECT_LT(UStr_CompareLen(u"ab", 1, u"ab", 2), 0);
}

TEST(UStrTokens, NextTokenLikeTheByteForm) {
    UTF16Char text[] = u"a,b,,c";
    UTF16Char* position = nullptr;
    std::u16string tokens;
    while (UTF16Char* t = UStr_NextToken(text, ',', &position)) {
        tokens += S(t) + u"|";
    }
    EXPECT_EQ(tokens, u"a|b||c|");
}

TEST(UStrTokens, TokenizeSetSkipsDelimiterRuns) {
    UTF16Char text[] = u"  one, two;;three  ";
    UTF16Char* position = nullptr;
    std::u16string tokens;
    for (UTF16Char* t = UStr_TokenizeSet(text, u" ,;", &position); t != nullptr;
         t = UStr_TokenizeSet(nullptr, u" ,;", &position)) {
        tokens += S(t) + u"|";
    }
    EXPECT_EQ(tokens, u"one|two|three|");
    EXPECT_EQ(position, nullptr);
    UTF16Char single[] = u"last";
    EXPECT_EQ(S(UStr_TokenizeSet(single, u" ", &position)), u"last");
    EXPECT_EQ(position, nullptr);
}

TEST(UStrSearch, FindAndSpans) {
    const UTF16Char text[] = u"ab\U0001F600cd";
    EXPECT_EQ(UStr_FindAnyOf(text, u"\U0001F600"), text + 2);
    EXPECT_EQ(UStr_FindAnyOf(text, u"xyz"), nullptr);
    EXPECT_EQ(UStr_Span(text, u"c", 1), 4u);
    EXPECT_EQ(UStr_Span(text, u"z", 1), ~6u);
    EXPECT_EQ(UStr_SpanIn(text, u"ba"), 2u);
    EXPECT_EQ(UStr_SpanNotIn(text, u"d"), 5u);
    EXPECT_EQ(UStr_SpanIn(text, u"ab\U0001F600cd"), 6u);
}

TEST(UStrForEach, StopsWhenCallbackSaysSo) {
    struct Seen {
        std::u32string cps;
        std::uint32_t stopAt;
    } seen{U"", 2};
    auto cb = [](const UTF16Char*, void* ref, std::uint32_t cp, std::uint32_t index,
                 std::uint32_t) -> int {
        auto* s = static_cast<Seen*>(ref);
        s->cps += static_cast<char32_t>(cp);
        return index + 1 == s->stopAt ? 0 : 1;
    };
    EXPECT_EQ(UStr_ForEach(u"x\U0001F600yz", cb, &seen), 1);
    EXPECT_EQ(seen.cps, U"x\U0001F600");
    seen = {U"", 100};
    EXPECT_EQ(UStr_ForEach(u"xy", cb, &seen), 0);
}

struct CaseMapCase {
    const char* name;
    std::uint32_t cp;
    std::uint32_t upper;
    std::uint32_t lower;
};

class UStrCaseMapping : public ::testing::TestWithParam<CaseMapCase> {};

TEST_P(UStrCaseMapping, SimpleMappings) {
    const CaseMapCase& c = GetParam();
    EXPECT_EQ(UStr_ToUpperChar(c.cp), c.upper);
    EXPECT_EQ(UStr_ToLowerChar(c.cp), c.lower);
}

INSTANTIATE_TEST_SUITE_P(Characters, UStrCaseMapping,
                         ::testing::Values(CaseMapCase{"YDiaeresis", 0x00FF, 0x0178, 0x00FF},
                                           CaseMapCase{"CapitalYDiaeresis", 0x0178, 0x0178, 0x00FF},
                                           CaseMapCase{"DottedCapitalI", 0x0130, 0x0130, 0x0069},
                                           CaseMapCase{"OddFromU0101", 0x0101, 0x0100, 0x0101},
                                           CaseMapCase{"EvenFromU0100", 0x0100, 0x0100, 0x0101},
                                           CaseMapCase{"Micro", 0x00B5, 0x039C, 0x00B5},
                                           CaseMapCase{"FullWidth", 0xFF41, 0xFF21, 0xFF41},
                                           CaseMapCase{"Ascii", 'q', 'Q', 'q'},
                                           CaseMapCase{"Greek", 0x03C9, 0x03A9, 0x03C9},
                                           CaseMapCase{"Cyrillic", 0x0416, 0x0416, 0x0436},
                                           CaseMapCase{"RomanNumeral", 0x2170, 0x2160, 0x2170},
                                           CaseMapCase{"CircledLetter", 0x24D0, 0x24B6, 0x24D0},
                                           CaseMapCase{"DeseretLower", 0x10428, 0x10400, 0x10428},
                                           CaseMapCase{"DeseretUpper", 0x10400, 0x10400, 0x10428},
                                           CaseMapCase{"GeorgianLeftAlone", 0x10D0, 0x10D0, 0x10D0},
                                           CaseMapCase{"Cjk", 0x4E00, 0x4E00, 0x4E00}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every BMP code point outside the blocks left alone maps as the Unicode character database says.
TEST(UStrCaseMapping, TablesAgreeWithUnicodeData) {
    std::ifstream in("/usr/share/unicode/UnicodeData.txt");
    if (!in) {
        GTEST_SKIP() << "unicode-data is not installed";
    }
    auto leftAlone = [](std::uint32_t cp) {
        return (cp >= 0x0600 && cp <= 0x1DFF) || (cp >= 0x2000 && cp <= 0x20FF) ||
               (cp >= 0x2200 && cp <= 0x23FF) || (cp >= 0x2500 && cp <= 0xFEFF);
    };
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string f[15];
        for (auto& s : f) {
            std::getline(fields, s, ';');
        }
        const std::uint32_t cp = std::stoul(f[0], nullptr, 16);
        if (cp > 0xFFFF || leftAlone(cp)) {
            continue;
        }
        const std::uint32_t upper = f[12].empty() ? cp : std::stoul(f[12], nullptr, 16);
        const std::uint32_t lower = f[13].empty() ? cp : std::stoul(f[13], nullptr, 16);
        if (upper <= 0xFFFF) {
            EXPECT_EQ(UStr_ToUpperChar(cp), upper) << std::hex << cp;
        }
        if (lower <= 0xFFFF) {
            EXPECT_EQ(UStr_ToLowerChar(cp), lower) << std::hex << cp;
        }
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST(UStrCaseMapping, BoundedCopies) {
    UTF16Char buffer[8];
    EXPECT_EQ(S(UStr_CopyUpper(buffer, u"\u00e9t\u00e9", sizeof buffer, kUStrNoLimit)),
              u"\u00c9T\u00c9");
    EXPECT_EQ(S(UStr_CopyLower(buffer, u"ABCDEFGHIJ", 8, kUStrNoLimit)), u"abc");
}

TEST(UStrDigits, ValuesAndCharacters) {
    EXPECT_TRUE(UStr_IsDigit('7'));
    EXPECT_FALSE(UStr_IsDigit(0x0667)); // Arabic-Indic seven
    EXPECT_EQ(UStr_DigitValue('7'), 7u);
    EXPECT_EQ(UStr_DigitValue('x'), 0u);
    EXPECT_EQ(UStr_DigitChar(11, 16), u'B');
    EXPECT_EQ(UStr_DigitChar(35, 36), u'Z');
    EXPECT_EQ(UStr_DigitChar(16, 16), 0);
    EXPECT_EQ(UStr_DigitChar(1, 37), 0);
}

// The formatter follows the byte formatter's rules with UTF-16 output.
TEST(UStrFormat, IntegerFieldsMatchTheByteFormatter) {
    UTF16Char out[64];
    EXPECT_EQ(S(UStr_Format(out, u"%d|%5d|%-5d|%05d", 42, 42, 42, 42)), u"42|   42|   42|00042");
    EXPECT_EQ(S(UStr_Format(out, u"%5d|%05d", -42, -42)), u"-   42|-00042");
    EXPECT_EQ(S(UStr_Format(out, u"%+d %+d", 42, 0)), u"+42 0");
    EXPECT_EQ(S(UStr_Format(out, u"%x %X %o", 255, 255, 255)), u"ff FF 377");
    EXPECT_EQ(S(UStr_Format(out, u"%p", reinterpret_cast<void*>(0x1234))), u"0x00001234");
    EXPECT_EQ(S(UStr_Format(out, u"%lld|%u", -5000000000LL, 7u)), u"-5000000000|7");
    EXPECT_EQ(S(UStr_Format(out, u"%f %% %q", 1.0)), u"%f % %q");
}

TEST(UStrFormat, TextFields) {
    UTF16Char out[64];
    const UTF16Char wide[] = u"caf\u00e9";
    EXPECT_EQ(S(UStr_Format(out, u"%ls", wide)), S(UStr_Format(out, u"%s", "caf\x8E")));
    EXPECT_EQ(S(UStr_Format(out, u"%s", "caf\x8E")), u"caf\u00e9");
    EXPECT_EQ(S(UStr_Format(out, u"%.3s", "abcdef")), u"   abc");
    EXPECT_EQ(S(UStr_Format(out, u"[%-6.2s]", "abcdef")), u"[ab    ]");
    EXPECT_EQ(S(UStr_Format(out, u"%s", static_cast<const char*>(nullptr))), u"<NULL>");
    const unsigned char pascal[] = "\x03xyz";
    EXPECT_EQ(S(UStr_Format(out, u"%#s", pascal)), u"xyz");
    EXPECT_EQ(S(UStr_Format(out, u"%c%lc", 0x8E, 0x1F600u)), u"\u00e9\U0001F600");
    EXPECT_EQ(S(UStr_Format(out, u"\U0001F600=%d", 1)), u"\U0001F600=1");
    std::int32_t n = 0;
    UStr_Format(out, u"\U0001F600ab%n", &n);
    EXPECT_EQ(n, 4);
}

TEST(UStrFormat, BoundedOutputStaysInBuffer) {
    UTF16Char out[8];
    for (auto& u : out) {
        u = 0x7777;
    }
    UStr_FormatN(out, 10, kUStrNoLimit, u"%s", "abcdefgh");
    EXPECT_EQ(S(out), u"abcd");
    EXPECT_EQ(out[5], 0x7777);
    UStr_FormatN(out, 16, 3, u"%d", 123456);
    EXPECT_EQ(S(out), u"123");
    UStr_FormatN(out, 16, kUStrNoLimit, u"%2000000000d", 5);
    EXPECT_EQ(S(out), u"       ");
    UStr_FormatN(out, 16, kUStrNoLimit, u"%.2000000000d", 5);
    EXPECT_EQ(S(out), u"0000000");
    UStr_FormatN(out, 6, kUStrNoLimit, u"a\U0001F600", 0);
    EXPECT_EQ(S(out), u"a");
    out[0] = 0x7777;
    UStr_FormatN(out, 1, kUStrNoLimit, u"abc");
    EXPECT_EQ(out[0], 0x7777);
}

TEST(UStrMacRoman, ConvertsBothWays) {
    UTF16Char wide[16];
    EXPECT_EQ(S(UStr_FromMacRoman(wide, "caf\x8E", sizeof wide, kUStrNoLimit)), u"caf\u00e9");
    EXPECT_EQ(S(UStr_AppendMacRoman(wide, "!\xDB", sizeof wide, kUStrNoLimit)),
              u"caf\u00e9!\u20ac");
    char narrow[16];
    EXPECT_STREQ(UStr_ToMacRoman(narrow, u"\u00e9\u4e00x", sizeof narrow, kUStrNoLimit),
                 "\x8E\x1Ax");
    EXPECT_STREQ(UStr_ToMacRoman(narrow, u"abcdef", 4, kUStrNoLimit), "abc");
    EXPECT_STREQ(CStr_AppendUStrAsMac(narrow, u"\u00e9", sizeof narrow, kUStrNoLimit), "abc\x8E");
    EXPECT_EQ(UStr_ByteSizeOfCStr("abc"), 6u);
}

TEST(UStrUnicodeForms, Utf8AndUtf32) {
    UTF16Char wide[16];
    EXPECT_EQ(S(UStr_FromUTF8(wide, "a\xC3\xA9\xF0\x9F\x98\x80", sizeof wide, kUStrNoLimit)),
              u"a\u00e9\U0001F600");
    char utf8[16];
    EXPECT_STREQ(UStr_ToUTF8(utf8, u"a\u00e9", sizeof utf8, kUStrNoLimit), "a\xC3\xA9");
    UTF32Char utf32[8];
    UStr_ToUTF32(utf32, u"\U0001F600b", sizeof utf32, kUStrNoLimit);
    EXPECT_EQ(std::u32string(utf32), U"\U0001F600b");
    EXPECT_EQ(S(UStr_FromUTF32(wide, U"\U0001F600", sizeof wide, kUStrNoLimit)), u"\U0001F600");
    EXPECT_EQ(S(UStr_AppendUTF32(wide, U"z", sizeof wide, kUStrNoLimit)), u"\U0001F600z");
}

TEST(UStrLiterals, CachedForTheProcess) {
    const UTF16Char* a = UStr_Literal(L"caf\u00e9 \U0001F600");
    EXPECT_EQ(S(a), u"caf\u00e9 \U0001F600");
    EXPECT_EQ(UStr_Literal(L"caf\u00e9 \U0001F600"), a);
    const UTF16Char* b = UStr_LiteralFromC("plain");
    EXPECT_EQ(S(b), u"plain");
    EXPECT_EQ(UStr_LiteralFromC("plain"), b);
}

TEST(UStrHandles, MacRomanAndUtf16) {
    Handle mac = Handle_FromData("caf\x8E", 4);
    Handle wide = Handle_MacToUTF16(mac, true);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(*wide), 5), u"\uFEFFcaf\u00e9");
    Handle back = Handle_UTF16ToMac(wide);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(*back, static_cast<std::size_t>(Handle_GetSize(back))), "caf\x8E");
    Handle_SetLock(back, true);
    EXPECT_EQ(Handle_SetUTF16FromMac(back, mac, false), kLibErrBadState);
    EXPECT_EQ(Handle_SetMacFromUTF16(back, wide), kLibErrBadState);
    Handle_SetLock(back, false);
    Handle_Dispose(mac);
    Handle_Dispose(wide);
    Handle_Dispose(back);
}

} // namespace
