// The vocabulary reader on any bytes: it answers a vocabulary or a refusal, never a crash.
#include "Application/App/SRScriptVocabularyFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    SRParseScriptVocabulary(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    return 0;
}
