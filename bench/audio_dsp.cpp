// How many times faster than real time the audio toolbox processes 44.1 kHz stereo float:
// the converter to 48 kHz (beside libsoxr called directly on the same buffers), the 31-band
// equalizer with every band in use, and the recording graph pulled 128 frames at a time.
// The "xRealtime" counter is seconds of audio processed per second of wall time.

#include "AudioToolbox/AudioToolbox.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr UInt32 kSeconds = 10;
constexpr UInt32 kFrames = UInt32(kRate) * kSeconds;

AudioStreamBasicDescription StereoFloat(double rate) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = 2;
    f.mBitsPerChannel = 32;
    f.mBytesPerFrame = f.mBytesPerPacket = 8;
    return f;
}

// Ten seconds of noise-like music stand-in: three sines per channel.
const std::vector<float>& Input() {
    static const std::vector<float> samples = [] {
        std::vector<float> s(std::size_t(kFrames) * 2);
        for (UInt32 i = 0; i < kFrames; ++i) {
            const double t = i / kRate;
            s[2 * i] =
                float(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 3100 * t));
            s[2 * i + 1] =
                float(0.3 * std::sin(2 * M_PI * 330 * t) + 0.2 * std::sin(2 * M_PI * 9000 * t));
        }
        return s;
    }();
    return samples;
}

void ReportRealtime(benchmark::State& state) {
    state.counters["xRealtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

// Hands out the input 512 frames at a time.
struct Cursor {
    std::size_t frame = 0;
    static OSStatus Proc(AudioConverterRef, UInt32* packets, AudioBufferList* data,
                         AudioStreamPacketDescription**, void* user) {
        auto* c = static_cast<Cursor*>(user);
        const UInt32 give = UInt32(std::min<std::size_t>(*packets, kFrames - c->frame));
        data->mBuffers[0].mData = const_cast<float*>(Input().data() + c->frame * 2);
        data->mBuffers[0].mDataByteSize = give * 8;
        data->mBuffers[0].mNumberChannels = 2;
        c->frame += give;
        *packets = give;
        return noErr;
    }
};

void Converter44To48(benchmark::State& state) {
    const auto in = StereoFloat(44100), out = StereoFloat(48000);
    std::vector<float> block(512 * 2);
    for (auto _ : state) {
        AudioConverterRef converter = nullptr;
        AudioConverterNew(&in, &out, &converter);
        Cursor cursor;
        UInt64 produced = 0;
        for (;;) {
            AudioBufferList list{1, {{2, UInt32(block.size() * 4), block.data()}}};
            UInt32 packets = 512;
            AudioConverterFillComplexBuffer(converter, Cursor::Proc, &cursor, &packets, &list,
                                            nullptr);
            produced += packets;
            if (packets == 0)
                break;
        }
        benchmark::DoNotOptimize(produced);
        AudioConverterDispose(converter);
    }
    ReportRealtime(state);
}
BENCHMARK(Converter44To48)->Unit(benchmark::kMillisecond);

void Soxr44To48Direct(benchmark::State& state) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::vector<float> out(std::size_t(kFrames) * 2 * 48000 / 44100 + 4096);
    for (auto _ : state) {
        soxr_error_t error = nullptr;
        soxr_t soxr = soxr_create(44100, 48000, 2, &error, &io, &quality, nullptr);
        std::size_t produced = 0;
        for (std::size_t frame = 0; frame < kFrames; frame += 512) {
            const std::size_t n = std::min<std::size_t>(512, kFrames - frame);
            std::size_t inDone = 0, outDone = 0;
            soxr_process(soxr, Input().data() + frame * 2, n, &inDone, out.data() + produced * 2,
                         out.size() / 2 - produced, &outDone);
            produced += outDone;
        }
        std::size_t outDone = 0;
        soxr_process(soxr, nullptr, 0, nullptr, out.data() + produced * 2,
                     out.size() / 2 - produced, &outDone);
        benchmark::DoNotOptimize(produced + outDone);
        soxr_delete(soxr);
    }
    ReportRealtime(state);
}
BENCHMARK(Soxr44To48Direct)->Unit(benchmark::kMillisecond);

// Feeds a unit's input from the test signal, wrapping around.
struct Feed {
    std::size_t frame = 0;
    static OSStatus Proc(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* data) {
        auto* f = static_cast<Feed*>(refCon);
        if (f->frame + frames > kFrames)
            f->frame = 0;
        std::memcpy(data->mBuffers[0].mData, Input().data() + f->frame * 2, frames * 8);
        data->mBuffers[0].mDataByteSize = frames * 8;
        f->frame += frames;
        return noErr;
    }
};

AudioUnit OpenUnit(OSType type, OSType subtype) {
    const AudioComponentDescription d{type, subtype, kAudioUnitManufacturer_Apple, 0, 0};
    AudioUnit unit = nullptr;
    AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit);
    return unit;
}

void SetAllBands(AudioUnit eq) {
    for (UInt32 band = 0; band < 31; ++band)
        AudioUnitSetParameter(eq, band, kAudioUnitScope_Global, 0, band % 2 ? 3.0f : -3.0f, 0);
}

// Pulls `unit` for the whole signal, `slice` frames per render.
void Pull(AudioUnit unit, UInt32 slice, double outRate) {
    std::vector<float> out(std::size_t(slice) * 2);
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    const UInt32 renders = UInt32(kFrames * outRate / kRate) / slice;
    for (UInt32 r = 0; r < renders; ++r) {
        AudioBufferList list{1, {{2, UInt32(out.size() * 4), out.data()}}};
        AudioUnitRender(unit, nullptr, &time, 0, slice, &list);
        time.mSampleTime += slice;
    }
    benchmark::DoNotOptimize(out.data());
}

void Equalizer31Bands(benchmark::State& state) {
    AudioUnit eq = OpenUnit(kAudioUnitType_Effect, kAudioUnitSubType_GraphicEQ);
    const auto f = StereoFloat(kRate);
    AudioUnitSetProperty(eq, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &f,
                         sizeof f);
    AudioUnitSetProperty(eq, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f,
                         sizeof f);
    Feed feed;
    const AURenderCallbackStruct callback{Feed::Proc, &feed};
    AudioUnitSetProperty(eq, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                         &callback, sizeof callback);
    SetAllBands(eq);
    AudioUnitInitialize(eq);
    for (auto _ : state)
        Pull(eq, 512, kRate);
    ReportRealtime(state);
    AudioComponentInstanceDispose(eq);
}
BENCHMARK(Equalizer31Bands)->Unit(benchmark::kMillisecond);

// The recording graph: converter -> mixer -> equalizer -> metering mixer -> generic output.
void GraphRender(benchmark::State& state) {
    const double graphRate = double(state.range(0));
    AUGraph graph = nullptr;
    NewAUGraph(&graph);
    AUGraphOpen(graph);
    const AudioComponentDescription descs[5] = {
        {kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter,
         kAudioUnitManufacturer_Apple, 0, 0},
        {kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer, kAudioUnitManufacturer_Apple, 0, 0},
        {kAudioUnitType_Effect, kAudioUnitSubType_GraphicEQ, kAudioUnitManufacturer_Apple, 0, 0},
        {kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer, kAudioUnitManufacturer_Apple, 0, 0},
        {kAudioUnitType_Output, kAudioUnitSubType_GenericOutput, kAudioUnitManufacturer_Apple, 0,
         0}};
    AUNode nodes[5];
    AudioUnit units[5];
    for (int i = 0; i < 5; ++i) {
        AUGraphAddNode(graph, &descs[i], &nodes[i]);
        AUGraphNodeInfo(graph, nodes[i], nullptr, &units[i]);
    }
    const auto in = StereoFloat(kRate), out = StereoFloat(graphRate);
    AudioUnitSetProperty(units[0], kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &in,
                         sizeof in);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        AudioUnitSetProperty(units[4], kAudioUnitProperty_StreamFormat, scope, 0, &out, sizeof out);
    const UInt32 on = 1;
    AudioUnitSetProperty(units[3], kAudioUnitProperty_MeteringMode, kAudioUnitScope_Global, 0, &on,
                         sizeof on);
    Feed feed;
    const AURenderCallbackStruct callback{Feed::Proc, &feed};
    AudioUnitSetProperty(units[0], kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                         &callback, sizeof callback);
    for (int i = 0; i < 4; ++i)
        AUGraphConnectNodeInput(graph, nodes[i], 0, nodes[i + 1], 0);
    AUGraphInitialize(graph);
    SetAllBands(units[2]);
    for (auto _ : state)
        Pull(units[4], 128, graphRate);
    ReportRealtime(state);
    DisposeAUGraph(graph);
}
BENCHMARK(GraphRender)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

} // namespace
