// Decoding a script request whose record has many keys: the time per key stays flat as the
// record grows (up to the largest record a message can carry).

#include "AppleScript/ScriptWire.h"

#include <benchmark/benchmark.h>

namespace {

ScriptBytes WideRecordRequest(std::uint32_t keys) {
    ScriptRequest request;
    request.kind = ScriptRequest::Kind::Set;
    request.property = FourCharCodeOf("csrc");
    std::vector<std::pair<AEKeyword, NSAppleEventDescriptor>> fields;
    fields.reserve(keys);
    for (std::uint32_t key = 0; key < keys; ++key) {
        fields.emplace_back(key, NSAppleEventDescriptor());
    }
    request.value = NSAppleEventDescriptor::recordDescriptor(std::move(fields));
    return ScriptEncodeRequest(request);
}

void DecodeWideRecord(benchmark::State& state) {
    const ScriptBytes body = WideRecordRequest(std::uint32_t(state.range(0)));
    for (auto _ : state) {
        auto request = ScriptDecodeRequest(body);
        benchmark::DoNotOptimize(request);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DecodeWideRecord)->RangeMultiplier(8)->Range(1 << 10, 131064)->Unit(benchmark::kMillisecond);

} // namespace
