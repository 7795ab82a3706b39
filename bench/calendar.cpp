// Reading a calendar file as the agent does on each pass: a calendar of ordinary events, and
// the same with one line of 7 MB (in an event, and between the events), which is left out at
// the cost of a look at its bytes rather than handed to the parser; and the agent's whole pass.

#include "Calendar/CalendarAlarms.h"
#include "Calendar/CalendarFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kLongLine = 7u << 20;

std::string calendarText(std::size_t events, bool longLineInEvent, bool longLineOutside) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    if (longLineOutside) {
        text += "X-NOTE:" + std::string(kLongLine, 'x') + "\r\n";
    }
    for (std::size_t n = 0; n < events; ++n) {
        text += "BEGIN:VEVENT\r\nUID:E" + std::to_string(n) +
                "\r\nDTSTART:20270101T100000\r\nRRULE:FREQ=DAILY\r\nSUMMARY:Show\r\n";
        if (longLineInEvent && n == 0) {
            text += "DESCRIPTION:" + std::string(kLongLine, 'x') + "\r\n";
        }
        text += "END:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

void ParseCalendar(benchmark::State& state) {
    const std::string text = calendarText(std::size_t(state.range(0)), state.range(1) == 1,
                                          state.range(1) == 2);
    for (auto _ : state) {
        auto calendar = Calendars::CalendarDocument::parse(text);
        benchmark::DoNotOptimize(calendar);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Events; where the 7 MB line is: 0 nowhere, 1 in the first event, 2 between the events.
BENCHMARK(ParseCalendar)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({100, 2})
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// One pass of the alarm agent over a calendars folder holding one calendar of 10,000 events
// with open-file alarms: everyday repeating events, rules of every kind the calendar writes,
// and a share of rules whose days are named from the month's end (a rule that costs libical's
// iterator close to half a second per query) and of rules that can never occur. The figure is
// the time of one pass of the 10 s the agent waits between passes.
std::string agentCalendar(std::size_t events, std::size_t slowEvery) {
    static const char* const kRules[] = {
        "FREQ=DAILY",
        "FREQ=WEEKLY;BYDAY=MO,WE,FR",
        "FREQ=MONTHLY;BYDAY=-1FR",
        "FREQ=YEARLY;BYMONTH=3,9;BYMONTHDAY=5,28,-28",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=SA",
        "FREQ=MONTHLY;BYMONTHDAY=5,28,-2;BYSETPOS=3,-2",
        "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30",
    };
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (std::size_t n = 0; n < events; ++n) {
        const char* rule = n % slowEvery == 0 ? "FREQ=DAILY;BYMONTHDAY=-1"
                                              : kRules[n % (sizeof kRules / sizeof *kRules)];
        text += "BEGIN:VEVENT\r\nUID:E" + std::to_string(n) +
                "\r\nDTSTART:20200101T" + (n % 2 ? "093000" : "211500") +
                "\r\nDTEND:20200101T235900\r\nRRULE:" + rule +
                "\r\nSUMMARY:Show\r\nBEGIN:VALARM\r\nACTION:PROCEDURE\r\n"
                "ATTACH;VALUE=URI:file:///tmp/none/session" +
                std::to_string(n) + ".srsession\r\nTRIGGER:-PT0S\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

void AgentPass(benchmark::State& state) {
    char folder[] = "/tmp/sonarel-bench-calendar-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string calendars = std::string(folder) + "/Calendars";
    std::filesystem::create_directories(calendars);
    std::ofstream(calendars + "/Shows.ics", std::ios::binary)
        << agentCalendar(std::size_t(state.range(0)), std::size_t(state.range(1)));
    std::size_t opened = 0;
    Calendars::AlarmAgent agent({calendars, std::string(folder) + "/last-pass",
                                 [&](const std::string&) { return ++opened, true; }});
    Foundation::Date now = Foundation::Date::fromUnixTime(1830000000.0); // 2027-12-28
    for (auto _ : state) {
        agent.runOnce(now, now.addingTimeInterval(-10));
        now = now.addingTimeInterval(10);
    }
    state.counters["opened"] = double(opened);
    std::filesystem::remove_all(folder);
}

// Events; one in that many has the month's-end rule.
BENCHMARK(AgentPass)->Args({10000, 10})->Args({10000, 1})->Unit(benchmark::kMillisecond);

} // namespace
