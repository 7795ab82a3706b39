// Script text from users: compiled and run against a recorder-like application.
#include "AppleScript/ScriptInterpreter.h"
#include "tests/support/FakeSonarelPro.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fake::SonarelPro app;
    app.devices = {{"USB Microphone", "usb-mic"}};
    fake::Environment env;
    env.targets["Sonarel Pro"] = &app;
    ScriptVocabularies vocabularies;
    ScriptOutcome outcome = ScriptRunSource(
        std::string_view(reinterpret_cast<const char*>(data), size), env, &vocabularies);
    if (outcome.ok()) {
        ScriptDisplayText(outcome.result, vocabularies);
    }
    return 0;
}
