// Reading a calendar file as the agent does on each pass: a calendar of ordinary events, and
// the same with one line of 7 MB (in an event, and between the events), which is left out at
// the cost of a look at its bytes rather than handed to the parser.

#include "Calendar/CalendarFile.h"

#include <benchmark/benchmark.h>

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
