// Record text form: parsing a message into a record and writing it back, for a version query of
// a few entries and for larger messages with quoted and escaped values.

#include "core/Memory.h"
#include "core/RecordText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A message of `entries` entries mixing bare, quoted and escaped values.
std::string Message(int entries) {
    std::string text;
    for (int i = 0; i < entries; ++i) {
        const std::string key = "KEY" + std::to_string(i);
        switch (i % 3) {
        case 0:
            text += key + "=" + std::to_string(i * 7919) + " ";
            break;
        case 1:
            text += key + "=\"value with spaces " + std::to_string(i) + "\" ";
            break;
        default:
            text += key + "=\"tab%09and%22quote%25\" ";
            break;
        }
    }
    return text;
}

void ParseAndWrite(benchmark::State& state) {
    const std::string text = Message(static_cast<int>(state.range(0)));
    Handle h = Handle_FromData(text.data(), static_cast<std::int32_t>(text.size()));
    for (auto _ : state) {
        Record* r = Record_FromHandle(kRecordExtended, h);
        Handle out = Record_ToHandle(r);
        benchmark::DoNotOptimize(out);
        Handle_Dispose(out);
        Record_Dispose(r);
    }
    Handle_Dispose(h);
    state.SetItemsProcessed(state.iterations()); // messages per second
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ParseAndWrite)->Arg(4)->Arg(32)->Arg(256);

void LookUp(benchmark::State& state) {
    Record* r =
        Record_FromCString(kRecordExtended, Message(static_cast<int>(state.range(0))).c_str());
    const std::string probe = "key" + std::to_string(state.range(0) / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Record_GetValue(r, probe.c_str(), nullptr));
    }
    Record_Dispose(r);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LookUp)->Arg(32)->Arg(256);

} // namespace
