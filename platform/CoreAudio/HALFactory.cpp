// Chooses the backend of the hardware layer: the setting first, else the sound server when one
// answers, else the fake hardware, so that the application always starts.

#include "CoreAudio/FakeHAL.h"
#include "CoreAudio/HALControl.h"
#include "CoreAudio/HALCore.h"

#include <cstdlib>
#include <string>

namespace CoreAudio {

std::unique_ptr<HALBackend> ChooseBackend(HALCore& core) {
    const char* setting = std::getenv("SONAREL_AUDIO_BACKEND");
    const std::string wanted = setting ? setting : "";
    if (wanted != "fake") {
        if (auto pulse = MakePulseHAL(core))
            return pulse;
    }
    return MakeFakeHAL(core, FallbackFakeHardware());
}

bool HALUseBackend(const std::string& name) {
    if (name == "pulse")
        return HALCore::shared().replaceBackend([](HALCore& core) { return MakePulseHAL(core); });
    if (name == "fake")
        return HALCore::shared().replaceBackend(
            [](HALCore& core) { return MakeFakeHAL(core, FallbackFakeHardware()); });
    return false;
}

} // namespace CoreAudio
