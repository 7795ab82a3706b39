#pragma once
// A short sound of the program's resources, played without blocking the caller: the system's
// alert and event sounds. By default it goes to the desktop's event-sound service (the sound
// server); with SONAREL_AUDIO_BACKEND=fake, as with the audio devices, it goes nowhere and is
// only counted. Main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace AppKit {

// Plays sound files to their end.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing the file and answers whether playing began. done, when given, is told
    // once whether the sound played to its end; it may be called on another thread.
    virtual bool play(const std::string& path, std::function<void(bool played)> done) = 0;
};

// The desktop's event-sound service; nullptr when it cannot be opened.
std::unique_ptr<SoundPlayer> makeEventSoundPlayer();

class Sound {
public:
    // The resource "<name>.wav" of the sounds folder; nullptr when there is none.
    static std::shared_ptr<Sound> named(const std::string& name);
    explicit Sound(std::string path) : path_(std::move(path)) {}

    // Starts the sound; false when no player took it (the caller goes on silently).
    bool play(std::function<void(bool played)> done = {});
    const std::string& path() const { return path_; }

    // The player of every sound; nullptr gives back the default one.
    static void setPlayer(std::shared_ptr<SoundPlayer> player);
    // How many sounds were started since the process began, whatever the player.
    static int playCount();

private:
    std::string path_;
};

} // namespace AppKit
