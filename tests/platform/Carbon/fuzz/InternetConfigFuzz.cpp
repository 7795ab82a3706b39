// The user's file-name mapping text, as read from the preferences folder.
#include "Carbon/InternetConfig.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto entries = ICParseMapEntries(std::string(reinterpret_cast<const char*>(data), size));
    return entries.size() > 1000 ? 1 : 0;
}
