#include "core/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<UTF8Char>;
using Units = std::vector<UTF16Char>;

std::string NameOf(const char* name) {
    return name;
}

// UTF-8 to UTF-16 through the forgiving copy: every unit that cannot be converted becomes 0x13.
struct Utf8Case {
    const char* name;
    Bytes utf8;
    Units utf16;
};

class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16, CopiesAndMeasures) {
    const Utf8Case& c = GetParam();
    Bytes text = c.utf8;
    text.push_back(0);
    UTF16Char out[32];
    UTF8_CopyAsUTF16(out, text.data(), sizeof out, kUnicodeNoBound, true);
    EXPECT_EQ(Units(out, out + std::char_traits<char16_t>::length(out)), c.utf16);
    EXPECT_EQ(UTF8_SizeAsUTF16(text.data(), 4), c.utf16.size() * 2);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8ToUtf16,
    ::testing::Values(Utf8Case{"TwoByte", {0xC3, 0xA9}, {0x00E9}},
                      Utf8Case{"FourByteToPair", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
                      Utf8Case{"BadByteReplaced", {0x41, 0xFF, 0x42}, {0x41, 0x13, 0x42}},
                      Utf8Case{"OverlongEachByteReplaced", {0xE0, 0x80, 0x80}, {0x13, 0x13, 0x13}},
                      Utf8Case{"EncodedSurrogateReplaced", {0xED, 0xA0, 0x80}, {0x13, 0x13, 0x13}},
                      Utf8Case{"CutAtTerminator", {0x41, 0xE2, 0x82}, {0x41, 0x13, 0x13}},
                      Utf8Case{"Empty", {}, {}}),
    [](const auto& info) { return NameOf(info.param.name); });

struct Utf16Case {
    const char* name;
    Units utf16;
    Bytes utf8;
};

class Utf16ToUtf8 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8, CopiesAndMeasures) {
    const Utf16Case& c = GetParam();
    Units text = c.utf16;
    text.push_back(0);
    UTF8Char out[32];
    UTF16_CopyAsUTF8(out, text.data(), sizeof out, kUnicodeNoBound, true);
    EXPECT_EQ(Bytes(out, out + std::char_traits<char>::length(reinterpret_cast<char*>(out))),
              c.utf8);
    EXPECT_EQ(UTF16_SizeAsUTF8(text.data(), kUnicodeNoBound), c.utf8.size());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf16ToUtf8,
    ::testing::Values(Utf16Case{"Latin", {0x00E9}, {0xC3, 0xA9}},
                      Utf16Case{"Pair", {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
                      Utf16Case{"LoneHighSurrogate", {0xD800, 0x0041}, {0x13, 0x41}},
                      Utf16Case{"LoneLowSurrogate", {0xDC00}, {0x13}},
                      Utf16Case{"ThreeByte", {0x20AC}, {0xE2, 0x82, 0xAC}}),
    [](const auto& info) { return NameOf(info.param.name); });

struct LegalCase {
    const char* name;
    Bytes bytes;
    bool legal;
};

class Utf8Legality : public ::testing::TestWithParam<LegalCase> {};

TEST_P(Utf8Legality, JudgesSequence) {
    const LegalCase& c = GetParam();
    EXPECT_EQ(UTF8_IsLegal(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.legal);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Legality,
                         ::testing::Values(LegalCase{"OverlongThree", {0xE0, 0x80, 0x80}, false},
                                           LegalCase{"Surrogate", {0xED, 0xA0, 0x80}, false},
                                           LegalCase{"AboveMax", {0xF4, 0x90, 0x80, 0x80}, false},
                                           LegalCase{"OverlongTwo", {0xC0, 0x80}, false},
                                           LegalCase{
                                               "LeadAboveF4", {0xF5, 0x80, 0x80, 0x80}, false},
                                           LegalCase{"BadContinuation", {0xC3, 0x41}, false},
                                           LegalCase{"LengthMismatch", {0xC3, 0xA9, 0x41}, false},
                                           LegalCase{"Empty", {}, false},
                                           LegalCase{"SmallestThree", {0xE0, 0xA0, 0x80}, true},
                                           LegalCase{"LargestFour", {0xF4, 0x8F, 0xBF, 0xBF}, true},
                                           LegalCase{"Ascii", {0x41}, true}),
                         [](const auto& info) { return NameOf(info.param.name); });

TEST(UnicodeCopy, CapacityKeepsRoomForTerminator) {
    const UTF8Char text[] = {'a', 'b', 'c', 0};
    UTF16Char out[4] = {0x7777, 0x7777, 0x7777, 0x7777};
    UTF8_CopyAsUTF16(out, text, 4, kUnicodeNoBound, true);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0x7777);
}

TEST(UnicodeCopy, PairIsNeverSplit) {
    const UTF8Char text[] = {'a', 0xF0, 0x9F, 0x98, 0x80, 0};
    UTF16Char out[4] = {0x7777, 0x7777, 0x7777, 0x7777};
    UTF8_CopyAsUTF16(out, text, 6, kUnicodeNoBound, true);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 0);
}

TEST(UnicodeCopy, CapacityBelowTerminatorWritesNothing) {
    const UTF16Char text[] = {'a', 0};
    UTF32Char out[1] = {0x7777};
    UTF16_CopyAsUTF32(out, text, 3, kUnicodeNoBound, true);
    EXPECT_EQ(out[0], 0x7777u);
}

TEST(UnicodeCopy, LimitCountsCharacters) {
    const UTF32Char text[] = {0x1F600, 'b', 'c', 0};
    UTF16Char out[8];
    UTF32_CopyAsUTF16(out, text, sizeof out, 2, true);
    EXPECT_EQ(Units(out, out + 3), (Units{0xD83D, 0xDE00, 'b'}));
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(UTF32_SizeAsUTF16(text, 2), 8u);
    EXPECT_EQ(UTF16_SizeAsUTF32(out, 2), 8u);
}

TEST(UnicodeCounted, StopsAtEndOrZeroAndReplacesCutSequence) {
    const UTF8Char bytes[] = {'a', 0xC3, 0xA9, 0xE2, 0x82};
    UTF16Char out[8];
    EXPECT_EQ(UTF8_CountedToUTF16(bytes, 5, out, sizeof out), 8u);
    EXPECT_EQ(Units(out, out + 4), (Units{'a', 0xE9, 0x13, 0x13}));
    const UTF8Char withZero[] = {'a', 0, 'b'};
    EXPECT_EQ(UTF8_CountedToUTF16(withZero, 3, nullptr, 0), 2u);
}

// The strict step converters report why they stopped and where.
struct StepCase {
    const char* name;
    Units source;       // no terminator; the source end is its size
    uint32_t targetCap; // target units
    uint32_t budget;
    uint32_t flags;
    int result;
    size_t consumed;
    Bytes written;
};

class Utf16Step : public ::testing::TestWithParam<StepCase> {};

TEST_P(Utf16Step, StopsWithReason) {
    const StepCase& c = GetParam();
    const UTF16Char* src = c.source.data();
    UTF8Char buffer[16] = {};
    UTF8Char* dst = buffer;
    uint32_t budget = c.budget;
    int r = UTF16_StepToUTF8(&src, c.source.data() + c.source.size(), &dst, buffer + c.targetCap,
                             &budget, c.flags);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(static_cast<size_t>(src - c.source.data()), c.consumed);
    EXPECT_EQ(Bytes(buffer, dst), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Results, Utf16Step,
    ::testing::Values(
        StepCase{
            "SourceEnd", {'a', 'b'}, 16, 10, kUnicodeStrict, kUnicodeStopSourceEnd, 2, {'a', 'b'}},
        StepCase{"NulEnds", {'a', 0, 'b'}, 16, 10, kUnicodeStrict, kUnicodeStopNul, 1, {'a'}},
        StepCase{
            "NulIsText", {'a', 0}, 16, 10, kUnicodeNulIsText, kUnicodeStopSourceEnd, 2, {'a', 0}},
        StepCase{
            "TargetFull", {'a', 0xE9}, 2, 10, kUnicodeStrict, kUnicodeStopTargetFull, 1, {'a'}},
        StepCase{
            "Budget", {'a', 'b', 'c'}, 16, 2, kUnicodeStrict, kUnicodeStopBudget, 2, {'a', 'b'}},
        StepCase{"StrictLoneSurrogate",
                 {'a', 0xDC00},
                 16,
                 10,
                 kUnicodeStrict,
                 kUnicodeStopIllegal,
                 1,
                 {'a'}},
        StepCase{"LooseLoneSurrogate",
                 {0xDC00},
                 16,
                 10,
                 0,
                 kUnicodeStopSourceEnd,
                 1,
                 {0xED, 0xB0, 0x80}},
        StepCase{"HighAtSourceEnd", {0xD83D}, 16, 10, kUnicodeStrict, kUnicodeStopIllegal, 0, {}}),
    [](const auto& info) { return NameOf(info.param.name); });

TEST(UnicodeStep, Utf8CutByEndIsPartial) {
    const UTF8Char bytes[] = {'a', 0xF0, 0x9F};
    const UTF8Char* src = bytes;
    UTF32Char out[4];
    UTF32Char* dst = out;
    uint32_t budget = 10;
    EXPECT_EQ(UTF8_StepToUTF32(&src, bytes + 3, &dst, out + 4, &budget, kUnicodeStrict),
              kUnicodeStopPartial);
    EXPECT_EQ(src, bytes + 1);
    EXPECT_EQ(dst, out + 1);
    EXPECT_EQ(budget, 9u);
}

TEST(UnicodeStep, AboveMaximumIsIllegalWhenStrictElseReplaced) {
    const UTF32Char text[] = {0x110000};
    const UTF32Char* src = text;
    UTF16Char out[2];
    UTF16Char* dst = out;
    uint32_t budget = 5;
    EXPECT_EQ(UTF32_StepToUTF16(&src, text + 1, &dst, out + 2, &budget, kUnicodeStrict),
              kUnicodeStopIllegal);
    EXPECT_EQ(src, text);
    EXPECT_EQ(UTF32_StepToUTF16(&src, text + 1, &dst, out + 2, &budget, 0), kUnicodeStopSourceEnd);
    EXPECT_EQ(out[0], 0xFFFD);
}

TEST(UnicodeStep, NullTargetOnlyCounts) {
    const UTF16Char text[] = {'a', 0xE9, 0xD83D, 0xDE00, 0};
    const UTF16Char* src = text;
    UTF8Char* dst = nullptr;
    uint32_t budget = kUnicodeNoBound;
    EXPECT_EQ(UTF16_StepToUTF8(&src, nullptr, &dst, nullptr, &budget, kUnicodeStrict),
              kUnicodeStopNul);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(dst), 7u);
    EXPECT_EQ(src, text + 4);
}

TEST(UnicodeStep, Utf16ToUtf32CombinesPair) {
    const UTF16Char text[] = {0xD83D, 0xDE00, 'x'};
    const UTF16Char* src = text;
    UTF32Char out[4];
    UTF32Char* dst = out;
    uint32_t budget = 10;
    EXPECT_EQ(UTF16_StepToUTF32(&src, text + 3, &dst, out + 4, &budget, kUnicodeStrict),
              kUnicodeStopSourceEnd);
    EXPECT_EQ(dst - out, 2);
    EXPECT_EQ(out[0], 0x1F600u);
    EXPECT_EQ(out[1], U'x');
}

} // namespace
