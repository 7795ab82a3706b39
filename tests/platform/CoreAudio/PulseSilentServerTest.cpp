// The hardware layer against a sound server that accepts the connection and never answers:
// choosing it fails within its limit instead of hanging the caller.

#include "tests/platform/SilentSoundServer.h"
#include "CoreAudio/HALControl.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace CoreAudio;

namespace {

TEST(PulseSilentServer, ChoosingItFailsWithinTheLimit) {
    SilentSoundServer server;
    ASSERT_TRUE(server.listening());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(HALUseBackend("pulse"));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

} // namespace
