#include "Foundation/UserDefaults.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace Foundation;

namespace {

TEST(UserDefaults, ValuesSurviveARestart) {
    TempHome home;
    {
        UserDefaults defaults("com.example.recorder");
        defaults.setObject("FloatWindow", false);
        defaults.setObject("NextSessionID", 42);
        defaults.setObject("LastSavedLocation", "~/Music");
        defaults.setObject("DefaultSession", Bytes{1, 2, 3});
        defaults.setObject("HistoryEntries", Array{Dictionary{{"SR_File_Path", "/tmp/a.mp3"}}});
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults again("com.example.recorder");
    EXPECT_EQ(again.path(), home.file("config/com.example.recorder.plist"));
    ASSERT_TRUE(again.objectForKey("FloatWindow"));
    EXPECT_FALSE(again.boolForKey("FloatWindow"));
    EXPECT_EQ(again.integerForKey("NextSessionID"), 42);
    EXPECT_EQ(again.stringForKey("LastSavedLocation"), "~/Music");
    EXPECT_EQ(again.dataForKey("DefaultSession"), (Bytes{1, 2, 3}));
    EXPECT_EQ(again.arrayForKey("HistoryEntries")->size(), 1u);
    // The file is a property list that any reader can open.
    auto onDisk = PropertyList::readFile(again.path());
    ASSERT_TRUE(onDisk && onDisk->dictionary());
    EXPECT_EQ(*onDisk->dictionary()->find("NextSessionID"), Value(42));
}

TEST(UserDefaults, AbsentDiffersFromFalseAndRegistrationFillsIn) {
    TempHome home;
    UserDefaults defaults("app");
    EXPECT_FALSE(defaults.objectForKey("SonarelFirstRun"));
    defaults.setObject("SonarelFirstRun", false);
    ASSERT_TRUE(defaults.objectForKey("SonarelFirstRun"));
    EXPECT_EQ(*defaults.objectForKey("SonarelFirstRun"), Value(false));

    defaults.registerDefaults(
        Dictionary{{"SREqualizer_Preset_Name", "Flat"}, {"SonarelFirstRun", true}});
    EXPECT_EQ(defaults.stringForKey("SREqualizer_Preset_Name"), "Flat");
    EXPECT_FALSE(defaults.boolForKey("SonarelFirstRun")); // stored beats registered
    defaults.removeObject("SonarelFirstRun");
    EXPECT_TRUE(defaults.boolForKey("SonarelFirstRun"));
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults again("app");
    EXPECT_FALSE(again.objectForKey("SREqualizer_Preset_Name")); // registered values stay in memory
}

struct TypedCase {
    const char* name;
    Value stored;
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
};

class UserDefaultsTyped : public testing::TestWithParam<TypedCase> {};

TEST_P(UserDefaultsTyped, ConvertsAsReadersExpect) {
    TempHome home;
    UserDefaults defaults("typed");
    defaults.setObject("k", GetParam().stored);
    EXPECT_EQ(defaults.boolForKey("k"), GetParam().asBool);
    EXPECT_EQ(defaults.integerForKey("k"), GetParam().asInteger);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), GetParam().asDouble);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserDefaultsTyped,
                         testing::Values(TypedCase{"True", true, true, 1, 1.0},
                                         TypedCase{"Integer", 7, true, 7, 7.0},
                                         TypedCase{"Zero", 0, false, 0, 0.0},
                                         TypedCase{"Real", 2.75, true, 2, 2.75},
                                         TypedCase{"YesString", "YES", true, 0, 0.0},
                                         TypedCase{"NumberString", "12", true, 12, 12.0},
                                         TypedCase{"Data", Bytes{1}, false, 0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserDefaults, DamagedFileIsKeptAsideAndReplaced) {
    TempHome home;
    home.writeText("config/app.plist", "<?xml version=\"1.0\"?><plist><dict><key>a");
    UserDefaults defaults("app");
    EXPECT_FALSE(defaults.objectForKey("a"));
    defaults.setObject("a", 1);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(home.readText("config/app.plist.damaged"),
              "<?xml version=\"1.0\"?><plist><dict><key>a");
    EXPECT_EQ(UserDefaults("app").integerForKey("a"), 1);
}

struct OutsideNumberCase {
    const char* name;
    Value stored;
    std::int64_t asInteger;
    float asFloat;
};

class UserDefaultsOutsideNumber : public testing::TestWithParam<OutsideNumberCase> {};

// Numbers in a settings file written by anyone: what no integer or float can hold reads as 0.
TEST_P(UserDefaultsOutsideNumber, ReadsAsZeroWhenItDoesNotFit) {
    TempHome home;
    ASSERT_TRUE(
        PropertyList::writeFile(home.file("config/outside.plist"),
                                Value(Dictionary{{"PlayThruDeviceSourceID", GetParam().stored}}),
                                PropertyListFormat::Binary));
    UserDefaults defaults("outside");
    EXPECT_FALSE(defaults.damagedCopyPath());
    EXPECT_EQ(defaults.integerForKey("PlayThruDeviceSourceID"), GetParam().asInteger);
    EXPECT_EQ(defaults.floatForKey("PlayThruDeviceSourceID"), GetParam().asFloat);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserDefaultsOutsideNumber,
    testing::Values(OutsideNumberCase{"NaN", std::nan(""), 0, 0.0f},
                    OutsideNumberCase{"Infinity", std::numeric_limits<double>::infinity(), 0, 0.0f},
                    OutsideNumberCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), 0,
                                      0.0f},
                    OutsideNumberCase{"Huge", 1e300, 0, 0.0f},
                    OutsideNumberCase{"BeyondInt64", 1e19, 0, 1e19f},
                    OutsideNumberCase{"Largest", 9.2e18, 9200000000000000000, 9.2e18f},
                    OutsideNumberCase{"NegativeFraction", -2.75, -2, -2.75f},
                    OutsideNumberCase{"WrongType", Value(Array{1}), 0, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

struct DamagedSettingsCase {
    const char* name;
    std::string bytes;
};

class UserDefaultsDamaged : public testing::TestWithParam<DamagedSettingsCase> {};

// Every setting starts from its default; the damaged file is kept for the user, and says where.
TEST_P(UserDefaultsDamaged, StartsFromDefaultsAndKeepsTheDamagedCopy) {
    TempHome home;
    home.writeText("config/damaged.plist", GetParam().bytes);
    UserDefaults defaults("damaged");
    EXPECT_FALSE(defaults.objectForKey("a"));
    ASSERT_TRUE(defaults.damagedCopyPath());
    EXPECT_EQ(*defaults.damagedCopyPath(), home.file("config/damaged.plist.damaged"));
    // Written even with nothing changed, so the copy exists once the user is told.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(home.readText("config/damaged.plist.damaged"), GetParam().bytes);
    UserDefaults again("damaged");
    EXPECT_FALSE(again.damagedCopyPath());
}

std::string truncatedSettings() {
    auto bytes = *PropertyList::toBytes(Value(Dictionary{{"a", 1}, {"b", "text"}}),
                                        PropertyListFormat::Binary);
    return std::string(bytes.begin(), bytes.begin() + long(bytes.size() - 5));
}

INSTANTIATE_TEST_SUITE_P(Cases, UserDefaultsDamaged,
                         testing::Values(DamagedSettingsCase{"Truncated", truncatedSettings()},
                                         DamagedSettingsCase{"Garbage", "\x01\x02garbage"},
                                         DamagedSettingsCase{
                                             "NotADictionary",
                                             "<?xml version=\"1.0\"?><plist><array><integer>1"
                                             "</integer></array></plist>"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserDefaults, SoundFileHasNoDamagedCopy) {
    TempHome home;
    UserDefaults defaults("sound");
    EXPECT_FALSE(defaults.damagedCopyPath());
}

TEST(UserDefaults, ThreadsMayWriteAndReadTogether) {
    TempHome home;
    UserDefaults defaults("threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                defaults.setObject("key" + std::to_string(t), i);
                (void)defaults.integerForKey("key" + std::to_string((t + 1) % 4));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults again("threads");
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(again.integerForKey("key" + std::to_string(t)), 199);
    }
}

} // namespace

namespace {

// The rules' conversion: each kind holds what it can and nothing else, texts included.
struct RuleCase {
    const char* name;
    NumberKind kind;
    Value value;
    std::optional<double> expected;
};

class NumberRuleConversion : public testing::TestWithParam<RuleCase> {};

TEST_P(NumberRuleConversion, HoldsOnlyWhatTheKindCanHold) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(checkedNumber(NumberRule{"Key", c.kind, 7.0}, c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberRuleConversion,
    testing::Values(
        RuleCase{"Int32Whole", NumberKind::Int32, Value(-5), -5.0},
        RuleCase{"Int32Fraction", NumberKind::Int32, Value(2.75), 2.0},
        RuleCase{"Int32TooLarge", NumberKind::Int32, Value(3e9), std::nullopt},
        RuleCase{"UInt32Negative", NumberKind::UInt32, Value(-1), std::nullopt},
        RuleCase{"UInt32Largest", NumberKind::UInt32, Value(4294967295.0), 4294967295.0},
        RuleCase{"Float32NaN", NumberKind::Float32, Value(std::nan("")), std::nullopt},
        RuleCase{"Float32Infinity", NumberKind::Float32, Value(HUGE_VAL), std::nullopt},
        RuleCase{"Float32Huge", NumberKind::Float32, Value(1e308), std::nullopt},
        RuleCase{"Float32Fits", NumberKind::Float32, Value(50.0), 50.0},
        RuleCase{"DoubleHuge", NumberKind::Double, Value(1e308), 1e308},
        RuleCase{"DoubleMinusInfinity", NumberKind::Double, Value(-HUGE_VAL), std::nullopt},
        RuleCase{"Int64Text", NumberKind::Int64, Value("12"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Unfit stored numbers take their fallback, fitting and unlisted ones stay, absent ones stay
// absent; what was replaced is written at the next synchronize.
TEST(UserDefaults, UnfitNumbersOfTheRulesAreReplacedByTheirFallbacks) {
    TempHome home;
    const NumberRule rules[] = {{"SourceID", NumberKind::UInt32, 0.0},
                                {"Level", NumberKind::Float32, 50.0},
                                {"Fine", NumberKind::Int32, 1.0},
                                {"Absent", NumberKind::Int32, 1.0}};
    {
        UserDefaults defaults("org.sonarel.rules");
        defaults.setObject("SourceID", Value(1e308));
        defaults.setObject("Level", Value(std::nan("")));
        defaults.setObject("Fine", Value(3));
        defaults.setObject("Unlisted", Value(HUGE_VAL));
        EXPECT_EQ(defaults.replaceUnfitNumbers(rules),
                  (std::vector<std::string>{"SourceID", "Level"}));
        EXPECT_TRUE(defaults.replaceUnfitNumbers(rules).empty());
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reread("org.sonarel.rules");
    EXPECT_EQ(reread.objectForKey("SourceID")->integer(), std::optional<std::int64_t>(0));
    EXPECT_EQ(reread.objectForKey("Level")->number(), std::optional<double>(50.0));
    EXPECT_EQ(reread.integerForKey("Fine"), 3);
    EXPECT_FALSE(reread.objectForKey("Absent"));
    EXPECT_TRUE(std::isinf(*reread.objectForKey("Unlisted")->number()));
}

} // namespace
