// The audio input engine's feeder pass: one 128-frame render of the whole graph (slot rings,
// converters, mixer, equalizer, metering mixer, play-through copy) for one and for ten device
// slots, on the scripted hardware. Prints the cost per pass and how many times faster than real
// time a pass runs at 44.1 kHz.

#include "Recording/AudioInput/SRAudioInput.h"
#include "AudioInputTool/AudioInputUtils.h"
#include "CoreAudio/FakeHAL.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

AudioStreamBasicDescription FloatStereo() {
    return {44100.0, kAudioFormatLinearPCM, kAudioFormatFlagsNativeFloatPacked, 8, 1, 8, 2, 32, 0};
}

void FeederPass(benchmark::State& state) {
    const auto slots = UInt32(state.range(0));
    CoreAudio::FakeHardware hardware;
    CoreAudio::FakeDevice mic;
    mic.uid = "bench.mic";
    mic.name = "Bench Mic";
    mic.inputChannels = 2;
    hardware.devices = {mic};
    CoreAudio::FakeHALInstall(hardware);
    AudioDeviceID device = 0;
    AI_GetDeviceWithUID("bench.mic", &device);

    SRAudioInput input;
    for (UInt32 i = 0; i < slots; ++i) {
        AudioStreamBasicDescription format = FloatStereo();
        SInt32 slot = -1;
        if (input.addAudioInput(device, 0, &format, &slot) != noErr) {
            state.SkipWithError("no slot");
            return;
        }
    }
    if (input.createGraph(FloatStereo(), true) != noErr) {
        state.SkipWithError("no graph");
        return;
    }
    input.adjustEQ({3, -2, 1, 0, 4, -3, 2, 0, 1, -1}); // every band does work
    std::vector<float> captured(kSRFeederFrames * 2, 0.25f);
    std::vector<UInt8> rendered(kSRAudioInputRingBytes);
    for (auto _ : state) {
        // What the device threads bring for one pass, then the pass itself.
        for (UInt32 slot = 0; slot < slots; ++slot)
            input.writeRingBuffer(slot, captured.data(), UInt32(captured.size() * sizeof(float)));
        UInt32 length = UInt32(rendered.size());
        if (input.readGraph(rendered.data(), &length, kSRFeederFrames) != noErr) {
            state.SkipWithError("render failed");
            return;
        }
        benchmark::DoNotOptimize(rendered.data());
    }
    // Real time of one pass over the time it took.
    state.counters["x_realtime"] =
        benchmark::Counter(double(kSRFeederFrames) / 44100.0 * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}

BENCHMARK(FeederPass)->Arg(1)->Arg(10)->ArgName("slots")->Unit(benchmark::kMicrosecond);

} // namespace
