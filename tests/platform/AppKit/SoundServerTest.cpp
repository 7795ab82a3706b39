// The application's sounds reach the real sound server and play to their end there.
#include "AppKit/Sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

TEST(SoundServerTest, TheStopSoundPlaysToItsEndOnTheSoundServer) {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
    }
    std::shared_ptr<AppKit::Sound> morse = AppKit::Sound::named("Morse");
    ASSERT_NE(morse, nullptr) << "the stop sound is not among the resources";
    std::unique_ptr<AppKit::SoundPlayer> player = AppKit::makeEventSoundPlayer();
    ASSERT_NE(player, nullptr);

    std::mutex lock;
    std::condition_variable changed;
    std::optional<bool> played;
    ASSERT_TRUE(player->play(morse->path(), [&](bool ok) {
        std::lock_guard<std::mutex> hold(lock);
        played = ok;
        changed.notify_all();
    }));
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(30), [&] {
        return played.has_value();
    })) << "the sound server never finished the sound";
    EXPECT_TRUE(*played) << "the sound server did not play the sound to its end";
}

TEST(SoundServerTest, ASoundThatIsNotAmongTheResourcesIsNone) {
    EXPECT_EQ(AppKit::Sound::named("No Such Sound"), nullptr);
    EXPECT_EQ(AppKit::Sound::named("../sounds/Morse"), nullptr);
}

} // namespace
