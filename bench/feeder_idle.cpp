// The feeder's CPU while play-through runs on an input whose readying failed (a session with no
// source chosen: no graph), on the scripted hardware. The controller starts play-through as the
// equalizer window's button does; the main thread then sleeps, so the process's CPU time over
// the wall time is what the input's threads take. Counter: feeder_cpu_pct (100 is one whole
// core); it must stay near 0.

#include "CoreAudio/FakeHAL.h"
#include "CoreAudio/HALControl.h"
#include "Recording/SRRecController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

namespace {

// A private home and temporary folder for the whole run.
void privateHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-feeder-XXXXXX").string();
    const std::string made = mkdtemp(pattern.data());
    for (const char* folder : {"/config", "/data", "/cache", "/tmp"})
        std::filesystem::create_directories(made + folder);
    setenv("HOME", made.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (made + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (made + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (made + "/cache").c_str(), 1);
    setenv("TMPDIR", (made + "/tmp").c_str(), 1);
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void FeederWithFailedReadying(benchmark::State& state) {
    privateHome();
    CoreAudio::FakeHardware hardware;
    CoreAudio::FakeDevice mic;
    mic.uid = "bench.mic";
    mic.name = "Bench Mic";
    mic.inputChannels = 2;
    CoreAudio::FakeDevice speakers;
    speakers.uid = "bench.speakers";
    speakers.name = "Bench Speakers";
    speakers.outputChannels = 2;
    hardware.devices = {mic, speakers};
    hardware.defaultInputUID = "bench.mic";
    CoreAudio::FakeHALInstall(hardware);

    Foundation::UserDefaults defaults("com.sonarel.bench.feeder");
    SRSession none;
    none.setRecFromMicAudio(false);
    none.setRecFromMacAudio(false);
    none.setInputDeviceUID(std::string("bench.mic"));
    SRSession::storeDefaultSession(none, defaults);
    SRRecControllerOptions options;
    options.radioBackend = RSSDKController::Backend::InProcess;
    options.defaults = &defaults;
    SRRecController controller(options);
    controller.finishedLoading();
    controller.startPlayThru();

    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        const double before = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += processSeconds() - before;
    }
    controller.stopPlayThru();
    state.counters["feeder_cpu_pct"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
}

BENCHMARK(FeederWithFailedReadying)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
