#include "AudioSupportClient.h"

#include "AudioSupport/AudioSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

extern char** environ;

namespace {

constexpr std::int32_t kRate44100 = static_cast<std::int32_t>(0xAC440000u);

class AudioSupportPulse : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
        }
        ASSERT_TRUE(AudioSupport_Register());
    }
    void TearDown() override { AudioSupport_Unregister(); }
};

TEST_F(AudioSupportPulse, MonitorOfTheNullSinkFillsTheRing) {
    AudioSupportTestClient client;
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    ASSERT_EQ(client.configure(kRate44100, 2, {"sonarel_null"}), kIOReturnSuccess);
    ASSERT_EQ(client.map(), kIOReturnSuccess);
    // The null sink runs on its own clock; its monitor delivers silence until something plays.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.word(AudioSupportState::kWritePosition + 4) < 2048 &&
           client.word(AudioSupportState::kWritePosition) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        // Poll the write position (bounded).
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A loaded machine may look only after the writer has gone round the ring.
    const std::uint64_t written = std::uint64_t(client.word(AudioSupportState::kWritePosition)) *
                                      client.word(AudioSupportState::kRingFrames) +
                                  client.word(AudioSupportState::kWritePosition + 4);
    EXPECT_GE(written, 2048u);
    EXPECT_EQ(client.word(AudioSupportState::kWritePosition + 4) % 512, 0u);
    client.close();
}

TEST_F(AudioSupportPulse, UnknownSinkCannotBeMapped) {
    AudioSupportTestClient client;
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    ASSERT_EQ(client.configure(kRate44100, 2, {"no_such_sink"}), kIOReturnSuccess);
    EXPECT_EQ(client.map(), kIOReturnNoDevice);
}

TEST_F(AudioSupportPulse, DefaultOutputNameReachesTheDefaultSink) {
    AudioSupportTestClient client;
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    ASSERT_EQ(client.configure(kRate44100, 1, {kAudioSupportDefaultDeviceUID}), kIOReturnSuccess);
    EXPECT_EQ(client.map(), kIOReturnSuccess);
}

// Plays silence into the default output with the sound server's own player and its default
// buffering (seconds, as most programs ask), until destroyed.
class Player {
public:
    Player() {
        const char* argv[] = {"pacat",        "--playback",   "--raw",     "--format=s16le",
                              "--rate=44100", "--channels=2", "/dev/zero", nullptr};
        if (posix_spawnp(&pid_, "pacat", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = 0;
        }
    }
    ~Player() {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool playing() const { return pid_ != 0; }

private:
    pid_t pid_ = 0;
};

// Waits, bounded, until the service keeps the default output prompt; the seconds it took.
double WaitUntilKept() {
    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0; i < 500 && AudioSupport_KeptOutput().empty(); ++i) {
        // Poll the kept output (bounded).
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

struct PromptCase {
    const char* name;
    bool playingBeforeTheService; // else the service is there before anything plays
};

class AudioSupportPrompt : public AudioSupportPulse,
                           public ::testing::WithParamInterface<PromptCase> {};

// Something has been playing into the default output (a null sink here) for a second when a
// capture begins. Left to itself, such an output renders seconds ahead and then has nothing
// new for its monitor until real time catches up; the service keeps it prompt from the moment
// it is offered, so the capture gets blocks at once.
TEST_P(AudioSupportPrompt, ACaptureBegunWhileSomethingPlaysGetsBlocksAtOnce) {
    std::unique_ptr<Player> player;
    if (GetParam().playingBeforeTheService) {
        AudioSupport_Unregister();
        player = std::make_unique<Player>();
        std::this_thread::sleep_for(std::chrono::seconds(1)); // what the output renders ahead
        ASSERT_TRUE(AudioSupport_Register());
        EXPECT_LT(WaitUntilKept(), 0.5);
    } else {
        WaitUntilKept();
        player = std::make_unique<Player>();
        std::this_thread::sleep_for(std::chrono::seconds(1)); // playing before the capture begins
    }
    ASSERT_TRUE(player->playing());
    AudioSupportTestClient client;
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    ASSERT_EQ(client.configure(kRate44100, 2, {kAudioSupportDefaultDeviceUID}), kIOReturnSuccess);
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(client.map(), kIOReturnSuccess);
    const auto deadline = begun + std::chrono::seconds(10);
    while (client.word(AudioSupportState::kWritePosition + 4) < 4 * 512 &&
           client.word(AudioSupportState::kWritePosition) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        // Poll the write position (bounded).
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    std::printf("first four blocks after %.3f s\n", waited);
    EXPECT_LT(waited, 0.5);
    client.close();
}

INSTANTIATE_TEST_SUITE_P(Orders, AudioSupportPrompt,
                         ::testing::Values(PromptCase{"PlayingBeforeTheService", true},
                                           PromptCase{"ServiceBeforeThePlaying", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
