#include "Foundation/Value.h"
#include "Foundation/PropertyList.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace Foundation;

namespace {

Value sample() {
    return Value(Dictionary{{"zeta", 1},
                            {"alpha", "text"},
                            {"list", Array{true, 2.5, Bytes{1, 2}, Date(3600.0)}},
                            {"nested", Dictionary{{"n", -7}}}});
}

TEST(Value, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    Dictionary d{{"b", 1}, {"a", 2}, {"c", 3}};
    d.set("a", 20);
    d.set("d", 4);
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_EQ(*d.find("a"), Value(20));
    EXPECT_TRUE(d.remove("b"));
    EXPECT_FALSE(d.remove("b"));
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(*d.find("d"), Value(4));
}

TEST(Value, DeepCopySharesNothing) {
    Value original = sample();
    Value copy = original.deepCopy();
    copy.dictionary()->find("nested")->dictionary()->set("n", 99);
    copy.dictionary()->find("list")->array()->push_back("more");
    EXPECT_EQ(*original.dictionary()->find("nested")->dictionary()->find("n"), Value(-7));
    EXPECT_EQ(original.dictionary()->find("list")->array()->size(), 4u);
    EXPECT_NE(original, copy);
}

struct EqualityCase {
    const char* name;
    Value a, b;
    bool equal;
};

class ValueEquality : public testing::TestWithParam<EqualityCase> {};

TEST_P(ValueEquality, Compares) {
    EXPECT_EQ(GetParam().a == GetParam().b, GetParam().equal);
    EXPECT_EQ(GetParam().b == GetParam().a, GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueEquality,
    testing::Values(EqualityCase{"IntegerAndEqualReal", Value(2), Value(2.0), true},
                    EqualityCase{"IntegerAndOtherReal", Value(2), Value(2.5), false},
                    EqualityCase{"BoolIsNotInteger", Value(true), Value(1), false},
                    EqualityCase{"StringAndData", Value("ab"), Value(Bytes{'a', 'b'}), false},
                    EqualityCase{"DictionaryOrderIgnored", Value(Dictionary{{"a", 1}, {"b", 2}}),
                                 Value(Dictionary{{"b", 2}, {"a", 1}}), true},
                    EqualityCase{"ArrayOrderMatters", Value(Array{1, 2}), Value(Array{2, 1}),
                                 false},
                    EqualityCase{"NullEqualsNull", Value(), Value(nullptr), true},
                    EqualityCase{"DatesBySeconds", Value(Date(5.0)), Value(Date(5.0)), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Value, DescriptionIsReadable) {
    Value v(Dictionary{{"Name", "two words"},
                       {"Count", 3},
                       {"Bytes", Bytes{0xde, 0xad}},
                       {"When", Date(0.0)},
                       {"Items", Array{1, "x"}}});
    EXPECT_EQ(v.description(), "{\n"
                               "    Name = \"two words\";\n"
                               "    Count = 3;\n"
                               "    Bytes = <dead>;\n"
                               "    When = 2001-01-01 00:00:00 +0000;\n"
                               "    Items = (\n"
                               "        1,\n"
                               "        x\n"
                               "    );\n"
                               "}");
}

class PropertyListRoundTrip : public testing::TestWithParam<PropertyListFormat> {};

TEST_P(PropertyListRoundTrip, KeepsEveryTypeAndTheKeyOrder) {
    Value v = sample();
    v.dictionary()->set("big", std::int64_t(1) << 40);
    v.dictionary()->set("unicode", "Grüße");
    auto bytes = PropertyList::toBytes(v, GetParam());
    ASSERT_TRUE(bytes);
    PropertyListFormat format{};
    auto back = PropertyList::fromBytes(*bytes, nullptr, &format);
    ASSERT_TRUE(back);
    EXPECT_EQ(format, GetParam());
    EXPECT_EQ(*back, v);
    EXPECT_EQ(back->dictionary()->keys(), v.dictionary()->keys());
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip,
                         testing::Values(PropertyListFormat::Xml, PropertyListFormat::Binary),
                         [](const auto& info) {
                             return info.param == PropertyListFormat::Xml ? "Xml" : "Binary";
                         });

struct UnwritableCase {
    const char* name;
    Value value;
    PropertyListFormat format;
};

class UnwritableValue : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableValue, GivesAnError) {
    Error error;
    EXPECT_FALSE(PropertyList::toBytes(Value(Array{GetParam().value}), GetParam().format, &error));
    EXPECT_EQ(error.code, Error::InvalidArgument);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableValue,
    testing::Values(UnwritableCase{"NullXml", Value(), PropertyListFormat::Xml},
                    UnwritableCase{"NullBinary", Value(), PropertyListFormat::Binary},
                    UnwritableCase{"FarDateXml", Value(Date(1e300)), PropertyListFormat::Xml},
                    UnwritableCase{"NaNDateXml", Value(Date(std::nan(""))),
                                   PropertyListFormat::Xml}),
    [](const auto& info) { return std::string(info.param.name); });

struct DateCase {
    const char* name;
    double seconds;
    PropertyListFormat format;
};

class PropertyListDate : public testing::TestWithParam<DateCase> {};

// Dates beyond 68 years of 2001, and fractions before it, come back as they were written.
TEST_P(PropertyListDate, ComesBackExactly) {
    auto bytes =
        PropertyList::toBytes(Value(Array{Value(Date(GetParam().seconds))}), GetParam().format);
    ASSERT_TRUE(bytes);
    auto back = PropertyList::fromBytes(*bytes);
    ASSERT_TRUE(back && back->array() && back->array()->size() == 1);
    ASSERT_TRUE((*back->array())[0].date());
    EXPECT_EQ((*back->array())[0].date()->timeIntervalSinceReferenceDate(), GetParam().seconds);
}

constexpr double kYear9999 = 252423993599.0; // 9999-12-31 23:59:59 UTC
constexpr double kYear1 = -63113904000.0;    // 0001-01-01 00:00:00 UTC

INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyListDate,
    testing::Values(DateCase{"Year9999Binary", kYear9999, PropertyListFormat::Binary},
                    DateCase{"Year1Binary", kYear1, PropertyListFormat::Binary},
                    DateCase{"Year9999Xml", kYear9999, PropertyListFormat::Xml},
                    DateCase{"Year1Xml", kYear1, PropertyListFormat::Xml},
                    DateCase{"FractionBefore2001", -1.5, PropertyListFormat::Binary},
                    DateCase{"FarFutureBinary", 1e300, PropertyListFormat::Binary},
                    DateCase{"FarPastBinary", -3e9, PropertyListFormat::Binary}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PropertyList, XmlDateOfYear9999IsReadAsItStands) {
    const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">"
                            "<date>9999-12-31T23:59:59Z</date></plist>";
    auto value = PropertyList::fromBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
    ASSERT_TRUE(value && value->date());
    EXPECT_EQ(value->date()->timeIntervalSinceReferenceDate(), kYear9999);
    EXPECT_EQ(value->date()->description(), "9999-12-31 23:59:59 +0000");
}

TEST(PropertyList, LongArraysAndDictionariesKeepEveryItemInOrder) {
    Array items;
    Dictionary dict;
    for (int i = 0; i < 20000; ++i) {
        items.emplace_back(i);
        dict.set("k" + std::to_string(i), i);
    }
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        Value v(Dictionary{{"items", Value(items)}, {"dict", Value(dict)}});
        auto back = PropertyList::fromBytes(*PropertyList::toBytes(v, format));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
        EXPECT_EQ(back->dictionary()->find("dict")->dictionary()->keys(), dict.keys());
    }
}

struct DamagedCase {
    const char* name;
    std::string bytes;
};

class DamagedPropertyList : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedPropertyList, GivesAnError) {
    const std::string& s = GetParam().bytes;
    Error error;
    auto value = PropertyList::fromBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), &error);
    EXPECT_FALSE(value);
    EXPECT_TRUE(error);
}

std::string truncatedBinary() {
    auto bytes = *PropertyList::toBytes(sample(), PropertyListFormat::Binary);
    return std::string(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
}

std::string deeplyNestedXml() {
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 5000; ++i) {
        s += "<array>";
    }
    return s;
}

// An array of two references to the next array, 40 levels down: 2^40 values once expanded.
std::string exponentialBinary() {
    std::string body = "bplist00";
    std::vector<std::size_t> offsets;
    const int levels = 40;
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(body.size());
        body += char(0xA2);
        body += char(i + 1);
        body += char(i + 1);
    }
    offsets.push_back(body.size());
    body += char(0x09); // true
    std::size_t table = body.size();
    for (std::size_t o : offsets) {
        body += char(o);
    }
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = char(offsets.size());
    trailer[31] = char(table);
    return body + trailer;
}

// A dictionary whose only key is the text "a" followed by a NUL.
std::string binaryKeyWithNul() {
    std::string body = "bplist00";
    body += "\xD1\x01\x02"; // dictionary: key 1, value 2
    body += std::string("\x52"
                        "a\0",
                        3);
    body += "\x09";
    body += "\x08\x0B\x0E"; // offsets
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 3;
    trailer[31] = 15;
    return body + trailer;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedPropertyList,
    testing::Values(DamagedCase{"Empty", ""}, DamagedCase{"Text", "hello, world"},
                    DamagedCase{"TruncatedBinary", truncatedBinary()},
                    DamagedCase{"BinaryHeaderOnly", "bplist00"},
                    DamagedCase{"UnclosedXml", "<?xml version=\"1.0\"?><plist><dict><key>a"},
                    DamagedCase{"DeeplyNestedXml", deeplyNestedXml()},
                    DamagedCase{"ExponentialBinary", exponentialBinary()},
                    DamagedCase{"BinaryKeyWithNul", binaryKeyWithNul()},
                    DamagedCase{"XmlKeyWithNul", "<?xml version=\"1.0\"?><plist><dict>"
                                                 "<key>a&#x00;b</key><true/></dict></plist>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Small dictionaries are searched in order and larger ones through an index: across that
// threshold, and back below it by removals, every key is found, replaced in place and kept in
// the order it was first set.
TEST(Dictionary, KeysAreFoundAndOrderedWhateverTheSize) {
    Dictionary dict;
    for (int i = 0; i < 20; ++i) {
        dict.set("k" + std::to_string(i), Value(std::int64_t(i)));
        for (int j = 0; j <= i; ++j) {
            ASSERT_EQ(dict.find("k" + std::to_string(j))->integer(), j) << i << " " << j;
        }
        EXPECT_EQ(dict.find("k" + std::to_string(i + 1)), nullptr);
    }
    dict.set("k3", Value("three"));
    EXPECT_EQ(dict.size(), 20u);
    EXPECT_EQ(dict.keys()[3], "k3");
    EXPECT_EQ(*dict.find("k3")->string(), "three");
    for (int i = 0; i < 15; ++i) {
        EXPECT_TRUE(dict.remove("k" + std::to_string(i)));
        EXPECT_FALSE(dict.contains("k" + std::to_string(i)));
        for (int j = i + 1; j < 20; ++j) {
            ASSERT_TRUE(dict.contains("k" + std::to_string(j))) << i << " " << j;
        }
    }
    EXPECT_EQ(dict.keys(), (std::vector<std::string>{"k15", "k16", "k17", "k18", "k19"}));
    dict.set("k0", Value(true));
    EXPECT_EQ(dict.keys().back(), "k0");
}

// A reader of small records asks for fewer values or less nesting than the property lists'
// own bounds; beyond them the bytes are refused in either form, before they are parsed.
TEST(PropertyList, LimitsOfAReadingRefuseMoreValuesOrDeeperNesting) {
    Array items;
    for (int i = 0; i < 100; ++i) {
        items.emplace_back(std::int64_t(i));
    }
    // Ten arrays, each the only item of the one before.
    std::vector<Array> levels(10);
    for (std::size_t i = levels.size() - 1; i > 0; --i) {
        levels[i - 1].emplace_back(std::move(levels[i]));
    }
    const Value nested(std::move(levels[0]));
    for (PropertyListFormat format : {PropertyListFormat::Binary, PropertyListFormat::Xml}) {
        const auto many = PropertyList::toBytes(Value(items), format);
        const auto deep = PropertyList::toBytes(nested, format);
        ASSERT_TRUE(many && deep);
        EXPECT_TRUE(PropertyList::fromBytes(*many, nullptr, nullptr, {200, 256}));
        EXPECT_TRUE(PropertyList::fromBytes(*deep, nullptr, nullptr, {200, 256}));
        Error error;
        EXPECT_FALSE(PropertyList::fromBytes(*many, &error, nullptr, {50, 256}));
        EXPECT_NE(error.code, Error::None);
        EXPECT_FALSE(PropertyList::fromBytes(*deep, &error, nullptr, {200, 5}));
        EXPECT_NE(error.code, Error::None);
    }
}

TEST(PropertyList, FileIsWrittenAtomicallyAndReadBack) {
    TempHome home;
    std::string path = home.file("settings.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, sample(), PropertyListFormat::Xml));
    ASSERT_TRUE(
        PropertyList::writeFile(path, Value(Dictionary{{"v", 2}}), PropertyListFormat::Xml));
    EXPECT_NE(home.readText("settings.plist").find("<key>v</key>"), std::string::npos);
    auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(Dictionary{{"v", 2}}));
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(home.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 3); // config, tmp and the file
}

TEST(PropertyList, DamagedFileGivesAnError) {
    TempHome home;
    home.writeText("bad.plist", "bplist00\x01\x02garbage");
    Error error;
    EXPECT_FALSE(PropertyList::readFile(home.file("bad.plist"), &error));
    EXPECT_EQ(error.code, Error::DamagedData);
    EXPECT_FALSE(PropertyList::readFile(home.file("missing.plist"), &error));
    EXPECT_EQ(error.code, Error::FileNotFound);
}

} // namespace
