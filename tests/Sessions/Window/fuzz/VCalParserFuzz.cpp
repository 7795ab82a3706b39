// Any bytes as a calendar file: reading and comparing its events never crashes.
#include "Sessions/Window/VCalParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& scratchPath() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/vcalparser-fuzz-" +
               std::to_string(getpid()) + ".ics";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (FILE* f = std::fopen(scratchPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    VCalParser parser(scratchPath());
    parser.hasBeenUpdated();
    for (const std::string& line : parser.lines())
        VCalParser::splitLine(line);
    return 0;
}
