#include "Utils/SRUtilsLists.h"

#include "Utils/SRHyperLink.h"
#include "Utils/VXErrorUtils.h"

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* name;
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
};

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, PiecesAsTheScannerFindsThem) {
    EXPECT_EQ(SRUtils::splitString(GetParam().text, GetParam().separator), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitStringTest,
    ::testing::Values(
        SplitCase{"RuleParts", "FREQ=WEEKLY;INTERVAL=2", ";", {"FREQ=WEEKLY", "INTERVAL=2"}},
        SplitCase{"Until", "UNTIL=20070101T000000Z", "=", {"UNTIL", "20070101T000000Z"}},
        SplitCase{"EmptyFieldStops", "a;;b", ";", {"a", ";b"}},
        SplitCase{"TrailingSeparator", "a;b;", ";", {"a", "b", ";"}},
        SplitCase{"LeadingBlanksSkipped", " a; \tb", ";", {"a", "b"}},
        SplitCase{"Empty", "", ";", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SRUtilsListsTest, TimeIntervalsAsHoursMinutesSeconds) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"}, {61.9, "00:01:01"}, {360000, "100:00:00"}, {-5, "00:00:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SRUtils::formatTimeInterval(c.seconds), c.text) << c.seconds;
    }
}

TEST(SRUtilsListsTest, CarCdrAndReverse) {
    Foundation::Array empty, one{Foundation::Value("a")};
    EXPECT_FALSE(SRUtils::car(&empty).has_value());
    EXPECT_FALSE(SRUtils::car(nullptr).has_value());
    EXPECT_EQ(SRUtils::car(&one), Foundation::Value("a"));
    EXPECT_EQ(SRUtils::cdr(&one), Foundation::Array{});
    EXPECT_FALSE(SRUtils::cdr(nullptr).has_value());
    std::vector<int> five{1, 2, 3, 4, 5};
    SRUtils::reverseMutableArray(five);
    EXPECT_EQ(five, (std::vector<int>{5, 4, 3, 2, 1}));
}

struct HTMLCase {
    const char* name;
    const char* html;
    const char* text;
};

class HyperLinkFromHTMLTest : public ::testing::TestWithParam<HTMLCase> {};

TEST_P(HyperLinkFromHTMLTest, GivesTheShownTextLinkedOverItsWholeLength) {
    const auto link = SRUtils::hyperLinkFromHTMLString(GetParam().html, "https://example.org/");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->text, GetParam().text);
    EXPECT_EQ(link->attributes, SRUtils::hyperLinkAttributes("https://example.org/"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HyperLinkFromHTMLTest,
    ::testing::Values(
        HTMLCase{"Plain", "Visit us", "Visit us"},
        HTMLCase{"Tags", "<font face=\"Lucida\"><b>Visit</b> us</font>", "Visit us"},
        HTMLCase{"WhiteSpace", "  Visit\n\t  our   site ", "Visit our site"},
        HTMLCase{"References", "Tom &amp; Jerry &lt;&#65;&#x42;&gt; &bogus; &",
                 "Tom & Jerry <AB> &bogus; &"},
        HTMLCase{"LineBreaks", "<p>One</p><p>Two<br>Three</p>", "One\nTwo\nThree\n"},
        HTMLCase{"HiddenParts",
                 "<html><head><title>T</title><style>b{}</style></head><body><!-- x -->Shown"
                 "<script>hidden()</script></body></html>",
                 "Shown"},
        HTMLCase{"ALoneAngle", "1 < 2", "1 < 2"},
        HTMLCase{"UnclosedTag", "Visit <a href=", "Visit"}, HTMLCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SRUtilsListsTest, HTMLThatIsNotASCIIGivesNoLink) {
    EXPECT_FALSE(SRUtils::hyperLinkFromHTMLString("Caf\xC3\xA9", "https://example.org/"));
}

TEST(SRUtilsListsTest, ConsoleDumpsListEveryKeyAndValue) {
    Foundation::Dictionary errors{{"NSAppleScriptErrorNumber", -1708},
                                  {"NSAppleScriptErrorMessage", "not understood"}};
    ::testing::internal::CaptureStderr();
    VXErrorUtils::dumpErrors(&errors);
    VXErrorUtils::dumpErrors(nullptr);
    SRUtils::dumpDictionary(nullptr);
    SRUtils::dumpString("ab");
    std::string console = ::testing::internal::GetCapturedStderr();
    for (const char* line :
         {"Dump Errors:\n", "NSAppleScriptErrorNumber\n", "-1708\n", "not understood\n",
          "Null errors\n", "Dump Dictionary:\n", "Null dictionary\n", "0: a\n", "1: b\n"}) {
        EXPECT_NE(console.find(line), std::string::npos) << line;
    }
}

// Dates against a virtual clock in UTC, with the user's formats set.
class FormatDateTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        clock = std::make_shared<Foundation::VirtualClock>(
            Foundation::Date::fromUnixTime(1700000000).timeIntervalSinceReferenceDate());
        previous = Foundation::setProcessClock(clock);
        auto& defaults = Foundation::UserDefaults::standard();
        defaults.setObject(SRUtils::kDateFormatKey, "%Y-%m-%d");
        defaults.setObject(SRUtils::kTimeFormatKey, "%H:%M");
        defaults.setObject(SRUtils::kThisDayDesignationsKey,
                           Foundation::Array{Foundation::Value("heute"), Foundation::Value("x")});
    }
    void TearDown() override {
        Foundation::setProcessClock(previous);
        auto& defaults = Foundation::UserDefaults::standard();
        for (const char* key :
             {SRUtils::kDateFormatKey, SRUtils::kTimeFormatKey, SRUtils::kThisDayDesignationsKey}) {
            defaults.removeObject(key);
        }
    }
    std::shared_ptr<Foundation::VirtualClock> clock;
    std::shared_ptr<Foundation::Clock> previous;
};

TEST_F(FormatDateTest, TodayWordOrTheFullDateThenTheTime) {
    Foundation::Date now = Foundation::Date::now(); // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(SRUtils::formatDate(now.addingTimeInterval(-2 * 3600)), "heute 20:13");
    EXPECT_EQ(SRUtils::formatDate(now.addingTimeInterval(7 * 86400)), "2023-11-21 22:13");
    EXPECT_EQ(SRUtils::formatDate(now.addingTimeInterval(-7 * 86400)), "2023-11-07 22:13");
    EXPECT_EQ(SRUtils::formatDate(now.addingTimeInterval(2 * 3600)), "2023-11-15 00:13");
    EXPECT_EQ(SRUtils::longDateTimeFormat(), "%Y-%m-%d %H:%M");
    EXPECT_EQ(*SRUtils::currentLocale().find(SRUtils::kTimeFormatKey), Foundation::Value("%H:%M"));
}

} // namespace
