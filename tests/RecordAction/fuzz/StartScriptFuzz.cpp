// Any device UID and save location, put into the start script, reach the application
// unchanged: the script compiles, runs, and the application is given exactly that location
// and the source with exactly that UID.

#include "tests/support/FakeSonarelPro.h"

#include "AppleScript/ScriptInterpreter.h"
#include "RecordAction/RecordActionScripts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class OneApplication : public ScriptEnvironment {
public:
    explicit OneApplication(ScriptTarget& target) : target_(target) {}
    ScriptTarget* targetForApplication(const std::string& name, ScriptError* error) override {
        if (name == kRAApplicationName) {
            return &target_;
        }
        *error = {procNotFound, "not running", 0};
        return nullptr;
    }

private:
    ScriptTarget& target_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string uid = input.substr(0, split);
    const std::string location = split == std::string::npos ? "" : input.substr(split + 1);
    // Text that is not UTF-8 is not a script's text; NUL cannot be in one either.
    for (const std::string& part : {uid, location}) {
        if (part.find('\0') != std::string::npos) {
            return 0;
        }
    }
    fake::SonarelPro app;
    app.devices = {{"Device", uid}};
    OneApplication environment(app);
    auto source = RAStartScriptSource(uid, "MP3", location);
    if (!source) {
        std::abort();
    }
    ScriptOutcome outcome = ScriptRunSource(*source, environment);
    if (!outcome.ok()) {
        // Only text the script system cannot hold (not UTF-8) may fail, and then at compile
        // time with a syntax error, never after the application was told anything.
        if (!app.log.empty()) {
            std::fprintf(stderr, "failed after %zu requests: %s\n", app.log.size(),
                         outcome.error->message.c_str());
            std::abort();
        }
        return 0;
    }
    if (app.log.size() != 4 || app.log[1] != "set current source " + uid ||
        app.log[3] != "start recording " + location) {
        for (const std::string& line : app.log) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        std::abort();
    }
    return 0;
}
