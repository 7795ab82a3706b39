// Packaged session files come from other users: reading one must never crash, whatever bytes.
#include "Sessions/Files/SRPackagedSession.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Foundation::Error error;
    auto package = SRPackagedSession::packageWithData(std::span(data, size), &error);
    if (package)
        (void)SRPackagedSession::initWithPackagedSession(*package);
    return 0;
}
