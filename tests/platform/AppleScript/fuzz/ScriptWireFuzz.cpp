// Messages from the socket's other end: every decoder, on any bytes.
#include "AppleScript/ScriptWire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScriptBytes bytes(data, data + size);
    if (auto request = ScriptDecodeRequest(bytes)) {
        // What decodes must encode back to the same bytes.
        if (ScriptEncodeRequest(*request) != bytes) {
            __builtin_trap();
        }
    }
    ScriptDecodeReply(bytes);
    if (auto vocabulary = ScriptDecodeVocabulary(bytes)) {
        vocabulary->hasTermStartingWith("current");
    }
    return 0;
}
