// Session archives come from files of other users: reading one, and everything a session then
// derives from the containers it read, must never crash.

#include "SessionModel/SRSession.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Foundation::Error error;
    auto session = SRSession::sessionWithData(std::span<const std::uint8_t>(data, size), &error);
    if (!session)
        return 0;
    for (const char* format : {"aiff", "mov", "mpeg4", "mp3"}) {
        session->setFileFormat(std::string(format));
        (void)session->getCompressorName();
        (void)session->getSettingsString();
    }
    auto again = SRSession::sessionWithData(session->data());
    (void)again;
    return 0;
}
