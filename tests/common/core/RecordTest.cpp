#include "core/Record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A record freed at the end of the test.
struct RecordGuard {
    Record* r;
    explicit RecordGuard(std::uint32_t flags) : r(Record_Create(flags)) {}
    ~RecordGuard() { Record_Dispose(r); }
};

std::vector<std::string> KeysInOrder(Record* r) {
    std::vector<std::string> keys;
    const char* key = nullptr;
    for (std::uint32_t i = 0; Record_GetIndexed(r, i, &key, nullptr) != nullptr; ++i) {
        keys.emplace_back(key);
    }
    return keys;
}

TEST(RecordLife, ExtendedSyntaxImpliesIgnoreCase) {
    RecordGuard g(kRecordExtended);
    EXPECT_EQ(Record_GetFlags(g.r), 0x9u);
    EXPECT_EQ(g.r->bucketCount, 23u);
    RecordGuard large(kRecordLarge);
    EXPECT_EQ(large.r->bucketCount, 997u);
}

TEST(RecordLife, ValidityFollowsDisposal) {
    Record* r = Record_Create(0);
    int notARecord = 0;
    EXPECT_TRUE(Record_IsValid(r));
    EXPECT_FALSE(Record_IsValid(&notARecord));
    Record_Dispose(r);
    EXPECT_FALSE(Record_IsValid(r));
    Record_Dispose(reinterpret_cast<Record*>(&notARecord)); // ignored
}

// The probe's bytes end where its length says: nothing after them is read.
TEST(RecordLookup, ACountedProbeOfATextRecordIsReadUpToItsLengthOnly) {
    for (std::uint32_t flags : {0u, kRecordIgnoreCase}) {
        RecordGuard g(flags);
        ASSERT_EQ(Record_AppendCString(g.r, "KEY", "value"), kLibNoErr);
        std::vector<char> probe = {'K', 'E', 'Y'}; // no terminator after the three bytes
        RecordEntry* entry = Record_FindEntry(g.r, probe.data(), 3, nullptr, kRecordKeyText);
        ASSERT_NE(entry, nullptr) << "flags " << flags;
        EXPECT_STREQ(RecordEntry_Value(entry), "value");
        std::vector<char> longer = {'K', 'E', 'Y', 'S'};
        EXPECT_NE(Record_FindEntry(g.r, longer.data(), 3, nullptr, kRecordKeyText), nullptr);
    }
}

TEST(RecordLife, ClearEmptiesAndCopyKeepsOrderAndOperators) {
    RecordGuard g(0);
    ASSERT_EQ(Record_AppendCString(g.r, "B", "2"), kLibNoErr);
    ASSERT_EQ(Record_AddEntry(g.r, "A", 1, "1", 1, '<', false, kRecordKeyText), kLibNoErr);
    ASSERT_EQ(Record_AppendCString(g.r, "B", "3"), kLibNoErr);
    Record* copy = Record_Copy(g.r);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(KeysInOrder(copy), (std::vector<std::string>{"B", "A", "B"}));
    EXPECT_EQ(Record_FindEntry(copy, "A", kRecordMeasure, nullptr, kRecordKeyText)->op, '<');
    Record_Clear(g.r);
    EXPECT_TRUE(Record_IsEmpty(g.r));
    EXPECT_EQ(Record_GetValue(g.r, "A", nullptr), nullptr);
    EXPECT_STREQ(Record_GetValue(copy, "A", nullptr), "1");
    Record_Dispose(copy);
}

TEST(RecordKeys, IgnoringCaseStoresUpperCase) {
    RecordGuard g(kRecordIgnoreCase);
    ASSERT_EQ(Record_AppendCString(g.r, "Version", "1.0"), kLibNoErr);
    EXPECT_STREQ(Record_GetValue(g.r, "VERSION", nullptr), "1.0");
    EXPECT_STREQ(Record_GetValue(g.r, "version", nullptr), "1.0");
    EXPECT_EQ(Record_GetValue(g.r, "VERS", nullptr), nullptr);
    EXPECT_EQ(Record_GetValue(g.r, "VERSIONS", nullptr), nullptr);
    EXPECT_EQ(KeysInOrder(g.r), std::vector<std::string>{"VERSION"});
}

TEST(RecordKeys, ExactCaseByDefault) {
    RecordGuard g(0);
    ASSERT_EQ(Record_AppendCString(g.r, "Version", "1"), kLibNoErr);
    EXPECT_EQ(Record_GetValue(g.r, "VERSION", nullptr), nullptr);
    EXPECT_STREQ(Record_GetValue(g.r, "Version", nullptr), "1");
}

struct KeyClassCase {
    const char* name;
    std::uint32_t flags;
    const char* key;
    OSStatus status;
};

class RecordKeyClass : public ::testing::TestWithParam<KeyClassCase> {};

TEST_P(RecordKeyClass, AcceptsOnlyKeyCharacters) {
    const KeyClassCase& c = GetParam();
    RecordGuard g(c.flags);
    EXPECT_EQ(Record_AppendCString(g.r, c.key, "v"), c.status);
    EXPECT_EQ(Record_IsEmpty(g.r), c.status != kLibNoErr);
}

INSTANTIATE_TEST_SUITE_P(Keys, RecordKeyClass,
                         ::testing::Values(KeyClassCase{"Dash", 0, "na-me", kLibErrBadState},
                                           KeyClassCase{"DollarPlain", 0, "$name", kLibErrBadState},
                                           KeyClassCase{"DollarExtended", kRecordExtended, "$name",
                                                        kLibNoErr},
                                           KeyClassCase{"Underscore", 0, "a_b9", kLibNoErr},
                                           KeyClassCase{"Space", 0, "a b", kLibErrBadState},
                                           KeyClassCase{"HighByte", 0, "caf\xe9", kLibErrBadState},
                                           KeyClassCase{"Empty", 0, "", kLibNoErr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordKeys, ByteKeysOfDifferentLengthDiffer) {
    RecordGuard g(kRecordBytes);
    ASSERT_EQ(Record_PrependBinary(g.r, "", 0, "empty", 5), kLibNoErr);
    ASSERT_EQ(Record_PrependBinary(g.r, "a\0b", 3, "three", 5), kLibNoErr);
    std::uint32_t length = 99;
    EXPECT_STREQ(static_cast<const char*>(Record_GetBinaryValue(g.r, "", 0, &length, nullptr)),
                 "empty");
    EXPECT_EQ(length, 5u);
    EXPECT_STREQ(static_cast<const char*>(Record_GetBinaryValue(g.r, "a\0b", 3, &length, nullptr)),
                 "three");
    EXPECT_EQ(Record_GetBinaryValue(g.r, "a", 1, &length, nullptr), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(RecordKeys, ByteKeysIgnoringCaseCompareAsText) {
    RecordGuard g(kRecordBytes | kRecordIgnoreCase);
    ASSERT_EQ(Record_PrependBinary(g.r, "Key", 3, "v", 1), kLibNoErr);
    // A counted probe with no terminator after it is read only up to its length.
    const char probe[3] = {'k', 'E', 'y'};
    EXPECT_STREQ(static_cast<const char*>(Record_GetBinaryValue(g.r, probe, 3, nullptr, nullptr)),
                 "v");
    EXPECT_EQ(Record_GetBinaryValue(g.r, probe, 2, nullptr, nullptr), nullptr);
}

TEST(RecordKeys, Utf16RecordTakesOnlyUtf16Keys) {
    RecordGuard g(kRecordUTF16);
    EXPECT_EQ(Record_AppendCString(g.r, "abc", "v"), kLibErrBadArgument);
    ASSERT_EQ(Record_AppendUTF16(g.r, u"abc", u"v"), kLibNoErr);
    EXPECT_EQ(Record_GetValue(g.r, "abc", nullptr), nullptr);
    EXPECT_EQ(std::u16string(Record_GetUTF16Value(g.r, u"abc", nullptr)), u"v");
}

TEST(RecordOrder, FrontAndBackAndIndexes) {
    RecordGuard g(0);
    for (const char* k : {"A", "B", "C"}) {
        ASSERT_EQ(Record_AppendCString(g.r, k, k), kLibNoErr);
    }
    ASSERT_EQ(Record_PrependCString(g.r, "Z", "z"), kLibNoErr);
    EXPECT_EQ(KeysInOrder(g.r), (std::vector<std::string>{"Z", "A", "B", "C"}));
    const char* key = "x";
    const char* value = "x";
    EXPECT_STREQ(Record_GetIndexed(g.r, 3, &key, &value), "C");
    EXPECT_STREQ(key, "C");
    EXPECT_EQ(Record_GetIndexed(g.r, 4, &key, &value), nullptr);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);
    // A backwards index after the cursor moved still finds the right entry.
    EXPECT_STREQ(Record_GetIndexed(g.r, 2, nullptr, nullptr), "B");
    EXPECT_STREQ(Record_GetIndexed(g.r, 0, nullptr, nullptr), "z");
}

TEST(RecordDuplicates, ChainsKeepEveryEntry) {
    RecordGuard g(0);
    ASSERT_EQ(Record_AppendCString(g.r, "K", "first"), kLibNoErr);
    ASSERT_EQ(Record_AppendCString(g.r, "K", "second"), kLibNoErr);
    ASSERT_EQ(Record_PrependCString(g.r, "K", "zeroth"), kLibNoErr);
    const char* v = Record_GetValue(g.r, "K", nullptr);
    EXPECT_STREQ(v, "zeroth");
    v = Record_GetValue(g.r, "K", v);
    EXPECT_STREQ(v, "first");
    v = Record_GetValue(g.r, "K", v);
    EXPECT_STREQ(v, "second");
    EXPECT_EQ(Record_GetValue(g.r, "K", v), nullptr);
    EXPECT_EQ(Record_GetValue(g.r, "K", "not a value of the record"), nullptr);
    EXPECT_EQ(Record_Remove(g.r, "K"), 1);
    EXPECT_STREQ(Record_GetValue(g.r, "K", nullptr), "first");
}

TEST(RecordDuplicates, UniqueRecordRefusesAndStaysUnchanged) {
    RecordGuard g(kRecordUnique | kRecordIgnoreCase);
    ASSERT_EQ(Record_AppendCString(g.r, "K", "1"), kLibNoErr);
    EXPECT_EQ(Record_AppendCString(g.r, "k", "2"), kLibErrExists);
    EXPECT_EQ(KeysInOrder(g.r), std::vector<std::string>{"K"});
    EXPECT_STREQ(Record_GetValue(g.r, "K", nullptr), "1");
}

TEST(RecordValues, EmptyValueHasNoOperatorButIsFound) {
    RecordGuard g(0);
    ASSERT_EQ(Record_AppendCString(g.r, "K", ""), kLibNoErr);
    ASSERT_EQ(Record_AppendCString(g.r, "N", nullptr), kLibNoErr);
    ASSERT_EQ(Record_AppendCStringData(g.r, "D", "ab\0c", 4), kLibNoErr);
    EXPECT_EQ(Record_FindEntry(g.r, "K", kRecordMeasure, nullptr, kRecordKeyText)->op, 0);
    EXPECT_STREQ(Record_GetValue(g.r, "K", nullptr), "");
    EXPECT_STREQ(Record_GetValue(g.r, "N", nullptr), "");
    RecordEntry* d = Record_FindEntry(g.r, "D", kRecordMeasure, nullptr, kRecordKeyText);
    EXPECT_EQ(d->op, '=');
    EXPECT_EQ(d->valueLength, 4u);
    EXPECT_EQ(std::string(RecordEntry_Value(d), 5), std::string("ab\0c\0", 5));
}

TEST(RecordRemove, UnlinksFromOrderAndChain) {
    RecordGuard g(0);
    for (const char* k : {"A", "B", "C"}) {
        ASSERT_EQ(Record_AppendCString(g.r, k, k), kLibNoErr);
    }
    EXPECT_STREQ(Record_GetIndexed(g.r, 2, nullptr, nullptr), "C");
    EXPECT_EQ(Record_Remove(g.r, "C"), 1);
    EXPECT_EQ(Record_Remove(g.r, "C"), 0);
    EXPECT_EQ(Record_Remove(g.r, "A"), 1);
    EXPECT_EQ(KeysInOrder(g.r), std::vector<std::string>{"B"});
    EXPECT_EQ(g.r->first, g.r->last);
    ASSERT_EQ(Record_AppendCString(g.r, "D", "d"), kLibNoErr);
    EXPECT_EQ(KeysInOrder(g.r), (std::vector<std::string>{"B", "D"}));
}

TEST(RecordUTF16, KeysIgnoreCaseThroughCaseTables) {
    RecordGuard g(kRecordUTF16 | kRecordIgnoreCase);
    ASSERT_EQ(Record_AppendUTF16(g.r, u"caf\u00e9", u"value"), kLibNoErr);
    ASSERT_EQ(Record_AppendUTF16(g.r, u"\U00010428x", u"deseret"), kLibNoErr);
    EXPECT_EQ(std::u16string(Record_GetUTF16Value(g.r, u"CAF\u00c9", nullptr)), u"value");
    EXPECT_EQ(std::u16string(Record_GetUTF16Value(g.r, u"\U00010400X", nullptr)), u"deseret");
    EXPECT_EQ(Record_GetUTF16Value(g.r, u"CAFE", nullptr), nullptr);
    const UTF16Char* key = nullptr;
    Record_GetIndexedUTF16(g.r, 0, &key, nullptr);
    EXPECT_EQ(std::u16string(key), u"CAF\u00c9");
    EXPECT_EQ(Record_RemoveUTF16(g.r, u"caf\u00e9"), 1);
}

// The hash is part of the record's layout; fixed values guard it.
TEST(RecordHash, ShiftXorOverUnits) {
    EXPECT_EQ(Record_HashCString("", 0), 0u);
    EXPECT_EQ(Record_HashCString("A", 0), 0x41u);
    EXPECT_EQ(Record_HashCString("AB", 0), (0x41u << 2) ^ 0x42u);
    EXPECT_EQ(Record_HashCStringNoCase("ab", 0), Record_HashCString("AB", 0));
    EXPECT_EQ(Record_HashBytes("AB", 2), Record_HashCString("AB", 0));
    EXPECT_EQ(Record_HashBytes("AB", 0), 0u);
    EXPECT_EQ(Record_HashUTF16(u"AB", 0), Record_HashCString("AB", 0));
    EXPECT_EQ(Record_HashUTF16(u"\U00010000", 0), 0x10000u);
    // Top bits wrap round: (h << 2) ^ (h >> 29).
    const char longKey[] = "ZZZZZZZZZZZZZZZZZZ";
    std::uint32_t h = 0;
    for (const char* p = longKey; *p; ++p) {
        h = (h << 2) ^ (h >> 29) ^ static_cast<unsigned char>(*p);
    }
    EXPECT_EQ(Record_HashCString(longKey, 0), h);
}

} // namespace
