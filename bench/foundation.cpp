// Notifications per second through the notification centre, the cost of dispatching a due
// timer in the run loop (driven by a virtual clock, so only the dispatch is measured), and the
// time to parse a long property-list array (history entries): it grows linearly with the
// length, which the fitted complexity shows.

#include "Foundation/Notification.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"

#include <benchmark/benchmark.h>

using namespace Foundation;

namespace {

// One post reaching `observers` matching observers among as many that listen to other names.
void NotificationPost(benchmark::State& state) {
    NotificationCenter center;
    std::vector<ObserverToken> tokens;
    std::int64_t delivered = 0;
    for (int i = 0; i < state.range(0); ++i) {
        tokens.push_back(center.addObserver("SR_State_Changed", nullptr,
                                            [&](const Notification&) { ++delivered; }));
        tokens.push_back(center.addObserver("SR_Update_Status", nullptr,
                                            [&](const Notification&) { ++delivered; }));
    }
    Notification note{"SR_State_Changed", nullptr, Value(), Dictionary{{"state", "krec"}}};
    for (auto _ : state) {
        center.post(note);
    }
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(state.iterations()); // notifications per second
    state.counters["deliveries/s"] =
        benchmark::Counter(double(delivered), benchmark::Counter::kIsRate);
}
BENCHMARK(NotificationPost)->Arg(1)->Arg(8)->Arg(64);

// One pass of the loop with `timers` repeating timers, all due: the cost per timer fired.
void TimerDispatch(benchmark::State& state) {
    auto clock = std::make_shared<VirtualClock>(0);
    RunLoop loop(clock);
    std::int64_t fired = 0;
    std::vector<std::shared_ptr<Timer>> timers;
    for (int i = 0; i < state.range(0); ++i) {
        timers.push_back(loop.scheduleTimer(0.1, true, kCommonModes, [&](Timer&) { ++fired; }));
    }
    for (auto _ : state) {
        clock->advance(0.1);
        loop.runDue();
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(fired); // timers fired per second
}
BENCHMARK(TimerDispatch)->Arg(1)->Arg(16)->Arg(128);

// Handing work to the loop from its own thread and serving it.
void PerformDispatch(benchmark::State& state) {
    RunLoop loop(std::make_shared<VirtualClock>(0));
    std::int64_t ran = 0;
    for (auto _ : state) {
        loop.perform([&] { ++ran; }, false);
        loop.runDue();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(ran);
}
BENCHMARK(PerformDispatch);

// Parsing an array of `range` history entries, each a small dictionary with a path and a date.
void PropertyListArrayParse(benchmark::State& state, PropertyListFormat format) {
    Array entries;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        entries.emplace_back(
            Dictionary{{"SR_File_Path", "/home/user/Music/take " + std::to_string(i) + ".mp3"},
                       {"SR_iTunes_Track_Date_Added", Date(8e8 + double(i))}});
    }
    const Bytes bytes =
        *PropertyList::toBytes(Value(Dictionary{{"HistoryEntries", entries}}), format);
    for (auto _ : state) {
        auto value = PropertyList::fromBytes(bytes);
        benchmark::DoNotOptimize(value);
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0)); // entries per second
}
BENCHMARK_CAPTURE(PropertyListArrayParse, Binary, PropertyListFormat::Binary)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(PropertyListArrayParse, Xml, PropertyListFormat::Xml)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
