#include "Sessions/Window/VCalParser.h"

#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

// A property line and the value read from it, or none.
struct PropertyCase {
    const char* name;
    std::string line;
    std::optional<std::string> value;
};

class VCalPropertyTest : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(VCalPropertyTest, ReadsTheUIDValue) {
    EXPECT_EQ(VCalParser::getProperty("UID", {GetParam().line}), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, VCalPropertyTest,
    ::testing::Values(PropertyCase{"Plain", "UID:abc", "abc"},
                      PropertyCase{"ParametersBeforeTheColon", "UID;X-ID=7:abc", "X-ID=7:abc"},
                      PropertyCase{"ValueCutAtItsFirstColon", "UID:abc:def", "abc"},
                      PropertyCase{"SemicolonOnly", "UID;abc", "abc"},
                      PropertyCase{"FoldedContinuation", " UID:abc", std::nullopt},
                      PropertyCase{"NameIsCaseSensitive", "uid:abc", std::nullopt},
                      PropertyCase{"LongerName", "UIDX:abc", std::nullopt},
                      PropertyCase{"NoSeparator", "UID", std::nullopt},
                      PropertyCase{"OtherProperty", "SUMMARY:UID:abc", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VCalParserLines, KeepsCarriageReturnsAndTrimsValues) {
    const auto lines = VCalParser::splitLines("UID: a1 \r\nSEQUENCE:2\r\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "UID: a1 \r");
    EXPECT_EQ(VCalParser::getUIDsFromLines(lines), std::vector<std::string>{"a1"});
    EXPECT_EQ(VCalParser::getSequencesFromLines(lines), std::vector<std::string>{"2"});
}

std::string event(const std::string& uid, const std::string& sequence,
                  const std::string& summary = "Morning", const std::string& schedule = "") {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\n" + schedule +
           (sequence.empty() ? "" : "SEQUENCE:" + sequence + "\r\n") + "END:VEVENT\r\n";
}

const std::string kSchedule = "DTSTART:20270105T090000\r\nDTEND:20270105T100000\r\n"
                              "RRULE:FREQ=DAILY\r\nEXDATE:20270107T090000\r\n";

std::string calendar(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + events + "END:VCALENDAR\r\n";
}

// A rewrite of the calendar file and whether the parser reports changed events.
struct RewriteCase {
    const char* name;
    std::string text;
    bool changed;
};

const std::string kBase = calendar(event("A", "1") + event("B", "4"));

class VCalRewriteTest : public ::testing::TestWithParam<RewriteCase> {
protected:
    TempHome home;
};

TEST_P(VCalRewriteTest, ReportsOnlyChangedEvents) {
    home.writeText("cal.ics", kBase);
    VCalParser parser(home.file("cal.ics"));
    EXPECT_EQ(parser.savedEventInfo(), (std::vector<std::string>{"A 1", "B 4"}));
    home.writeText("cal.ics", GetParam().text);
    EXPECT_EQ(parser.hasBeenUpdated(), GetParam().changed);
    // The new list is the one compared next time.
    EXPECT_FALSE(parser.hasBeenUpdated());
}

INSTANTIATE_TEST_SUITE_P(
    Calendars, VCalRewriteTest,
    ::testing::Values(
        RewriteCase{"SameText", kBase, false},
        RewriteCase{"SummaryEdited", calendar(event("A", "1", "Evening") + event("B", "4")), false},
        RewriteCase{"EventsReordered", calendar(event("B", "4") + event("A", "1")), false},
        RewriteCase{"SequenceRaised", calendar(event("A", "2") + event("B", "4")), true},
        RewriteCase{"EventAdded", calendar(event("A", "1") + event("B", "4") + event("C", "0")),
                    true},
        RewriteCase{"EventRemoved", calendar(event("A", "1")), true},
        RewriteCase{"LineFeedsOnly",
                    "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:A\nSEQUENCE:1\nEND:VEVENT\n"
                    "BEGIN:VEVENT\nUID:B\nSEQUENCE:4\nEND:VEVENT\n",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// Edits of what decides when an event records count whether or not SEQUENCE was raised, and
// whether or not the event has one at all; edits of anything else do not.
const std::string kScheduled = calendar(event("A", "1", "Morning", kSchedule) + event("B", ""));

class VCalScheduleEditTest : public VCalRewriteTest {};

TEST_P(VCalScheduleEditTest, CountsEditsOfTheScheduleWithoutASequenceChange) {
    home.writeText("cal.ics", kScheduled);
    VCalParser parser(home.file("cal.ics"));
    home.writeText("cal.ics", GetParam().text);
    EXPECT_EQ(parser.hasBeenUpdated(), GetParam().changed);
    EXPECT_FALSE(parser.hasBeenUpdated());
}

std::string edited(const std::string& from, const std::string& to) {
    std::string text = kScheduled;
    text.replace(text.find(from), from.size(), to);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Calendars, VCalScheduleEditTest,
    ::testing::Values(
        RewriteCase{"StartEarlier", edited("DTSTART:20270105T090000", "DTSTART:20270105T085950"),
                    true},
        RewriteCase{"EndShorter", edited("DTEND:20270105T100000", "DTEND:20270105T091500"), true},
        RewriteCase{"ZoneGiven", edited("DTSTART:", "DTSTART;TZID=Europe/Berlin:"), true},
        RewriteCase{"RuleChanged", edited("FREQ=DAILY", "FREQ=WEEKLY"), true},
        RewriteCase{"DateExcluded", edited("EXDATE:20270107T090000", "EXDATE:20270108T090000"),
                    true},
        RewriteCase{"EndFolded", edited("DTEND:20270105T100000", "DTEND:2027010\r\n 5T100000"),
                    false},
        RewriteCase{"ScheduleLinesReordered",
                    edited("DTSTART:20270105T090000\r\nDTEND:20270105T100000",
                           "DTEND:20270105T100000\r\nDTSTART:20270105T090000"),
                    false},
        RewriteCase{"SummaryEdited", edited("SUMMARY:Morning", "SUMMARY:Evening"), false},
        RewriteCase{"AlarmAdded",
                    edited("END:VEVENT", "BEGIN:VALARM\r\nTRIGGER:-PT1M\r\nUID:alarm\r\n"
                                         "END:VALARM\r\nEND:VEVENT"),
                    false},
        RewriteCase{"EventWithoutSequenceRemoved",
                    calendar(event("A", "1", "Morning", kSchedule)), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VCalParserEvents, AnEventWithoutSequenceKeepsTheOthersApart) {
    TempHome home;
    home.writeText("cal.ics", calendar("BEGIN:VEVENT\r\nUID:A\r\nEND:VEVENT\r\n" + event("B", "4") +
                                       event("C", "7")));
    VCalParser parser(home.file("cal.ics"));
    EXPECT_EQ(parser.savedEventInfo(), (std::vector<std::string>{"A", "B 4", "C 7"}));
}

// Files that cannot be read leave the list seen last in place.
struct UnreadableCase {
    const char* name;
    std::optional<std::string> text; // none: the file is removed
};

class VCalUnreadableTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(VCalUnreadableTest, AnswersNoAndKeepsTheList) {
    TempHome home;
    home.writeText("cal.ics", kBase);
    VCalParser parser(home.file("cal.ics"));
    if (GetParam().text)
        home.writeText("cal.ics", *GetParam().text);
    else
        std::remove(home.file("cal.ics").c_str());
    EXPECT_FALSE(parser.hasBeenUpdated());
    EXPECT_EQ(parser.savedEventInfo(), (std::vector<std::string>{"A 1", "B 4"}));
    home.writeText("cal.ics", kBase);
    EXPECT_FALSE(parser.hasBeenUpdated());
}

INSTANTIATE_TEST_SUITE_P(
    Files, VCalUnreadableTest,
    ::testing::Values(UnreadableCase{"Missing", std::nullopt}, UnreadableCase{"Empty", ""},
                      UnreadableCase{"NotUTF8", "UID:\xff\xfe\r\nSEQUENCE:1\r\n"},
                      UnreadableCase{"TruncatedUTF8", "UID:A\r\nSEQUENCE:\xc3"}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO put in the calendar's place is refused at once (it would hold the main thread until
// someone wrote to it), and the list seen last stays.
TEST(VCalParserEvents, AFifoInTheCalendarsPlaceAnswersNoAtOnce) {
    TempHome home;
    home.writeText("cal.ics", kBase);
    VCalParser parser(home.file("cal.ics"));
    std::remove(home.file("cal.ics").c_str());
    ASSERT_EQ(::mkfifo(home.file("cal.ics").c_str(), 0600), 0);
    EXPECT_FALSE(parser.hasBeenUpdated());
    EXPECT_EQ(parser.savedEventInfo(), (std::vector<std::string>{"A 1", "B 4"}));
}

TEST(VCalParserEvents, AMissingFileAtStartGivesAnEmptyList) {
    TempHome home;
    VCalParser parser(home.file("none.ics"));
    EXPECT_TRUE(parser.savedEventInfo().empty());
    home.writeText("none.ics", kBase);
    EXPECT_TRUE(parser.hasBeenUpdated());
}

} // namespace
