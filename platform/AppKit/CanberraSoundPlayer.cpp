// The real backend of the sounds: the desktop's event-sound library, which hands the file to
// the sound server and lets it play there.

#include "AppKit/Sound.h"

#include <QCoreApplication>
#include <canberra.h>
#include <cstdio>

namespace AppKit {

namespace {

class CanberraSoundPlayer final : public SoundPlayer {
public:
    explicit CanberraSoundPlayer(ca_context* context) : context_(context) {}
    ~CanberraSoundPlayer() override { ca_context_destroy(context_); }

    bool play(const std::string& path, std::function<void(bool)> done) override {
        ca_proplist* properties = nullptr;
        if (ca_proplist_create(&properties) != CA_SUCCESS) {
            return false;
        }
        ca_proplist_sets(properties, CA_PROP_MEDIA_FILENAME, path.c_str());
        ca_proplist_sets(properties, CA_PROP_MEDIA_ROLE, "event");
        ca_proplist_sets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");
        // Owned by the library's thread until it calls back, which it does exactly once.
        auto* pending = new std::function<void(bool)>(std::move(done));
        int status = ca_context_play_full(context_, nextID_++, properties, &finished, pending);
        ca_proplist_destroy(properties);
        if (status != CA_SUCCESS) {
            std::fprintf(stderr, "Sound %s not played: %s\n", path.c_str(), ca_strerror(status));
            delete pending;
            return false;
        }
        return true;
    }

private:
    // Called on the library's event thread.
    static void finished(ca_context*, uint32_t, int error, void* user) {
        auto* done = static_cast<std::function<void(bool)>*>(user);
        if (*done) {
            (*done)(error == CA_SUCCESS);
        }
        delete done;
    }

    ca_context* context_;
    uint32_t nextID_ = 1;
};

} // namespace

std::unique_ptr<SoundPlayer> makeEventSoundPlayer() {
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS) {
        return nullptr;
    }
    // The server is reached at the first sound, so one that starts later is still found.
    const std::string name = QCoreApplication::applicationName().toStdString();
    if (!name.empty()) {
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, name.c_str(), nullptr);
    }
    return std::make_unique<CanberraSoundPlayer>(context);
}

} // namespace AppKit
