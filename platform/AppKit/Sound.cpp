#include "AppKit/Sound.h"

#include "Foundation/LocalizedString.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace AppKit {

namespace {

// The fake backend: the sound is taken and counted, and nothing is heard.
class SilentSoundPlayer final : public SoundPlayer {
public:
    bool play(const std::string&, std::function<void(bool)> done) override {
        if (done) {
            done(true);
        }
        return true;
    }
};

std::mutex gPlayerLock;
std::shared_ptr<SoundPlayer> gPlayer;
bool gPlayerChosen = false;
std::atomic<int> gPlayCount{0};

std::shared_ptr<SoundPlayer> defaultPlayer() {
    const char* backend = std::getenv("SONAREL_AUDIO_BACKEND");
    if (backend != nullptr && std::strcmp(backend, "fake") == 0) {
        return std::make_shared<SilentSoundPlayer>();
    }
    return makeEventSoundPlayer();
}

std::shared_ptr<SoundPlayer> player() {
    std::lock_guard<std::mutex> lock(gPlayerLock);
    if (!gPlayerChosen) {
        gPlayer = defaultPlayer();
        gPlayerChosen = true;
    }
    return gPlayer;
}

} // namespace

std::shared_ptr<Sound> Sound::named(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) {
        return nullptr;
    }
    std::string path = Foundation::resourcesFolder() + "/sounds/" + name + ".wav";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return nullptr;
    }
    return std::make_shared<Sound>(std::move(path));
}

bool Sound::play(std::function<void(bool)> done) {
    std::shared_ptr<SoundPlayer> p = player();
    if (!p) {
        return false;
    }
    ++gPlayCount;
    return p->play(path_, std::move(done));
}

void Sound::setPlayer(std::shared_ptr<SoundPlayer> newPlayer) {
    std::lock_guard<std::mutex> lock(gPlayerLock);
    gPlayer = std::move(newPlayer);
    gPlayerChosen = gPlayer != nullptr;
}

int Sound::playCount() {
    return gPlayCount.load();
}

} // namespace AppKit
