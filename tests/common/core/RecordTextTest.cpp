#include "core/RecordText.h"
#include "core/Memory.h"
#include "Carbon/MacMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    std::string key;
    char op;
    std::string value;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << e.key << " op=" << (e.op ? e.op : '0') << " value=[" << e.value << "]";
}

std::vector<Entry> EntriesOf(const Record* r) {
    std::vector<Entry> out;
    for (RecordEntry* e = r->first; e != nullptr; e = e->orderNext) {
        out.push_back({std::string(static_cast<const char*>(e->key), e->keyLength),
                       static_cast<char>(e->op),
                       std::string(RecordEntry_Value(e), e->valueLength)});
    }
    return out;
}

std::string Contents(Handle h) {
    return std::string(*h, static_cast<std::size_t>(Handle_GetSize(h)));
}

std::string Written(Record* r) {
    Handle h = Record_ToHandle(r);
    EXPECT_NE(h, nullptr);
    std::string s = h ? Contents(h) : "";
    Handle_Dispose(h);
    return s;
}

// Parsing and writing back: the text form is byte-exact.
struct TextCase {
    const char* name;
    std::uint32_t flags;
    std::string text;
    std::vector<Entry> entries;
    std::string written;
};

class RecordTextForm : public ::testing::TestWithParam<TextCase> {};

TEST_P(RecordTextForm, ParsesAndWritesBack) {
    const TextCase& c = GetParam();
    Record* r = Record_FromCString(c.flags, c.text.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(EntriesOf(r), c.entries);
    EXPECT_EQ(Written(r), c.written);
    Record_Dispose(r);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RecordTextForm,
    ::testing::Values(
        TextCase{"BareQuotedAndKeyOnly",
                 0,
                 "A=1 B=\"x y\" C",
                 {{"A", '=', "1"}, {"B", '=', "x y"}, {"C", 0, ""}},
                 "A=1 B=\"x y\" C "},
        TextCase{"KeyOnlyLast", 0, "A=1 B", {{"A", '=', "1"}, {"B", 0, ""}}, "A=1 B "},
        TextCase{"ExtendedOperators",
                 kRecordExtended,
                 "X<=5 $Y~abc",
                 {{"X", '<', "5"}, {"$Y", '~', "abc"}},
                 "X<=5 $Y~=abc "},
        TextCase{
            "SingleQuotedHoldsDoubleQuote", 0, "K='it\"s'", {{"K", '=', "it\"s"}}, "K='it\"s' "},
        TextCase{
            "BothQuotesEscaped", 0, "K=\"it%22s%27\"", {{"K", '=', "it\"s'"}}, "K=\"it%22s%27\" "},
        TextCase{"PercentEscapesAndZeroAsSpace",
                 0,
                 "K=a%20b%00c",
                 {{"K", '=', "a b c"}},
                 "K=\"a b c\" "},
        TextCase{"UnexpectedIsSpace", 0, "a,b", {{"a", 0, ""}, {"b", 0, ""}}, "a b "},
        TextCase{"LeadingOperator", 0, "=x", {{"x", 0, ""}}, "x "},
        TextCase{"UniqueKeepsFirst", kRecordUnique, "K=1 K=2", {{"K", '=', "1"}}, "K=1 "},
        TextCase{"DuplicatesKept", 0, "K=1 K=2", {{"K", '=', "1"}, {"K", '=', "2"}}, "K=1 K=2 "},
        TextCase{
            "SpacesAroundOperator", 0, " A = 1\tB\r\n", {{"A", '=', "1"}, {"B", 0, ""}}, "A=1 B "},
        TextCase{"KeyThenOperatorAtEnd",
                 kRecordExtended,
                 "A B<",
                 {{"A", 0, ""}, {"B", '<', ""}},
                 "A B<=\"\" "},
        TextCase{"DoubleEqualsIsEquals", 0, "A==3", {{"A", '=', "3"}}, "A=3 "},
        TextCase{
            "GraveQuote", 0, "A=`x y` B=2", {{"A", '=', "x y"}, {"B", '=', "2"}}, "A=\"x y\" B=2 "},
        TextCase{"UnclosedQuoteRunsToEnd", 0, "A=\"x y", {{"A", '=', "x y"}}, "A=\"x y\" "},
        TextCase{"PercentValueStaysBare",
                 0,
                 "P=50% Q=%",
                 {{"P", '=', "50%"}, {"Q", '=', "%"}},
                 "P=50% Q=% "},
        TextCase{"TrailingPercentNotEscaped", 0, "K=\"abc%\"", {{"K", '=', "abc%"}}, "K=\"abc%\" "},
        TextCase{
            "EscapedAmpersandAndPercent", 0, "K=a%26b%25", {{"K", '=', "a&b%"}}, "K=\"a%26b%25\" "},
        TextCase{"VersionReply",
                 kRecordExtended,
                 "$VERSION=\"2.1.3\" $URL='http://x/y?a=b'",
                 {{"$VERSION", '=', "2.1.3"}, {"$URL", '=', "http://x/y?a=b"}},
                 "$VERSION=\"2.1.3\" $URL=\"http://x/y?a=b\" "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordTextWrite, SkipsKeysOutsideKeyClass) {
    Record* r = Record_Create(kRecordBytes);
    ASSERT_EQ(Record_AddEntry(r, "a b", 3, "1", 1, '=', false, kRecordKeyBytes), kLibNoErr);
    ASSERT_EQ(Record_AddEntry(r, "", 0, "2", 1, '=', false, kRecordKeyBytes), kLibNoErr);
    ASSERT_EQ(Record_AddEntry(r, "ok", 2, "3", 1, '=', false, kRecordKeyBytes), kLibNoErr);
    EXPECT_EQ(Written(r), "ok=3 ");
    Record_Dispose(r);
}

TEST(RecordTextWrite, ControlAndHighBytesAreEscaped) {
    Record* r = Record_Create(0);
    ASSERT_EQ(Record_AppendCString(r, "K", "line1\nline2\xe9"), kLibNoErr);
    EXPECT_EQ(Written(r), "K=\"line1%0Aline2%E9\" ");
    Record_Dispose(r);
}

TEST(RecordTextParse, HandleIsKeptAndItsLockStateRestored) {
    Handle h = Handle_FromData("A=1", 3);
    Record* r = Record_FromHandle(0, h);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(Handle_IsLocked(h));
    EXPECT_EQ(Contents(h), "A=1");
    Record_Dispose(r);
    Handle_SetLock(h, true);
    r = Record_FromHandle(0, h);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Handle_IsLocked(h));
    Handle_SetLock(h, false);
    Record_Dispose(r);
    Handle_Dispose(h);
}

TEST(RecordTextParse, ZeroByteInsideTextIsUnexpected) {
    Handle h = Handle_FromData("A=1\0B=2", 7);
    Record* r = Record_FromHandle(0, h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(EntriesOf(r), (std::vector<Entry>{{"A", '=', std::string("1\0B=2", 5)}}));
    Record_Dispose(r);
    Handle_Dispose(h);
}

TEST(RecordTextParse, FlagsThatCannotApplyGiveNone) {
    EXPECT_EQ(Record_FromCString(kRecordUTF16, "A=1"), nullptr);
    EXPECT_EQ(Record_FromUTF16(kRecordBytes, u"A=1"), nullptr);
    EXPECT_EQ(Record_FromCString(0, nullptr), nullptr);
    EXPECT_EQ(Record_ToHandle(nullptr), nullptr);
}

TEST(RecordTextUTF16, ParsesWideKeysAndValuesAndWritesBack) {
    Record* r = Record_FromUTF16(0, u"Caf\u00e9=cr\u00e8me N=\"a%C3%A9\" E");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Record_GetFlags(r) & kRecordUTF16, kRecordUTF16);
    EXPECT_EQ(std::u16string(Record_GetUTF16Value(r, u"Caf\u00e9", nullptr)), u"cr\u00e8me");
    EXPECT_EQ(std::u16string(Record_GetUTF16Value(r, u"N", nullptr)), u"a\u00e9");
    EXPECT_EQ(std::u16string(Record_GetUTF16Value(r, u"E", nullptr)), u"");
    Handle h = Record_ToHandle(r);
    ASSERT_NE(h, nullptr);
    std::u16string written(reinterpret_cast<const char16_t*>(*h),
                           static_cast<std::size_t>(Handle_GetSize(h)) / 2);
    EXPECT_EQ(written, u"Caf\u00e9=\"cr%C3%A8me\" N=\"a%C3%A9\" E ");
    Handle_Dispose(h);
    Record_Dispose(r);
}

struct EscapeCase {
    const char* name;
    std::string plain;
    std::string escaped;
};

class PercentEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(PercentEscaping, EscapesInPlace) {
    const EscapeCase& c = GetParam();
    Handle h = Handle_FromData(c.plain.data(), static_cast<std::int32_t>(c.plain.size()));
    ASSERT_EQ(Handle_PercentEscape(h), kLibNoErr);
    EXPECT_EQ(Contents(h), c.escaped);
    ASSERT_EQ(Handle_PercentUnescape(h), kLibNoErr);
    EXPECT_EQ(Contents(h), c.plain);
    Handle_Dispose(h);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PercentEscaping,
    ::testing::Values(EscapeCase{"FinalPercentAlone", "50%", "50%"},
                      EscapeCase{"FinalPercentAfterText", "abc%", "abc%"},
                      EscapeCase{"FinalPercentAfterEscape", "a&b%", "a%26b%25"},
                      EscapeCase{"Quotes", "\"'", "%22%27"},
                      EscapeCase{"HighAndControl", std::string("\x7f\xff\t", 3), "%7F%FF%09"},
                      EscapeCase{"NothingToDo", "plain text", "plain text"},
                      EscapeCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PercentUnescape, AShrinkThatFailsLeavesTheBytesAsTheyWere) {
    const std::string escaped = "a%20b%21";
    Handle h = Handle_FromData(escaped.data(), static_cast<std::int32_t>(escaped.size()));
    Carbon::MemoryTesting::FailAllocationAfter(0);
    EXPECT_EQ(Handle_PercentUnescape(h), kLibErrNoMemory);
    Carbon::MemoryTesting::FailAllocationAfter(-1);
    EXPECT_EQ(Contents(h), escaped);
    Handle_Dispose(h);
}

struct UnescapeCase {
    const char* name;
    std::string escaped;
    std::string plain;
};

class PercentUnescaping : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(PercentUnescaping, Decodes) {
    const UnescapeCase& c = GetParam();
    Handle h = Handle_FromData(c.escaped.data(), static_cast<std::int32_t>(c.escaped.size()));
    ASSERT_EQ(Handle_PercentUnescape(h), kLibNoErr);
    EXPECT_EQ(Contents(h), c.plain);
    Handle_Dispose(h);
}

INSTANTIATE_TEST_SUITE_P(Bytes, PercentUnescaping,
                         ::testing::Values(UnescapeCase{"LowerCaseHex", "%e9%2a", "\xe9*"},
                                           UnescapeCase{"ZeroBecomesSpace", "a%00b", "a b"},
                                           UnescapeCase{"ShortHandleLeftAlone", "%4", "%4"},
                                           UnescapeCase{"CutAtEnd", "ab%4", "ab%4"},
                                           UnescapeCase{"NotHex", "%zz%", "%zz%"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PercentEscaping, LockedHandleIsUnchanged) {
    Handle h = Handle_FromData("a&b", 3);
    Handle_SetLock(h, true);
    EXPECT_EQ(Handle_PercentEscape(h), kLibErrBadState);
    Handle_SetLock(h, false);
    EXPECT_EQ(Contents(h), "a&b");
    Handle_Dispose(h);
}

TEST(PercentEscaping, Utf16GoesThroughUtf8) {
    const std::u16string text = u"\u00e9 & x";
    Handle h = Handle_FromData(text.data(), static_cast<std::int32_t>(text.size() * 2));
    ASSERT_EQ(Handle_PercentCodeUTF16(h, true), kLibNoErr);
    std::u16string escaped(reinterpret_cast<const char16_t*>(*h),
                           static_cast<std::size_t>(Handle_GetSize(h)) / 2);
    EXPECT_EQ(escaped, u"%C3%A9 %26 x");
    ASSERT_EQ(Handle_PercentCodeUTF16(h, false), kLibNoErr);
    std::u16string back(reinterpret_cast<const char16_t*>(*h),
                        static_cast<std::size_t>(Handle_GetSize(h)) / 2);
    EXPECT_EQ(back, text);
    Handle_Dispose(h);
}

} // namespace
