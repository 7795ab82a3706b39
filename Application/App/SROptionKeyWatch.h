#pragma once
// Watches the option key for the controller window's record button, which offers a timed
// recording while the key is down: from the key events while the application is in front,
// and by polling the keyboard every 0.2 s while it is in the background (no key events come
// then). Main thread.

#include "Application/MainWindow/SRAppRoles.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Timer.h"

#include <functional>
#include <memory>

class SROptionKeyWatch {
public:
    // modifiers answers the keyboard's modifier bits now.
    SROptionKeyWatch(Foundation::RunLoop& loop, std::function<unsigned()> modifiers)
        : mLoop(loop), mModifiers(std::move(modifiers)) {}
    ~SROptionKeyWatch();
    SROptionKeyWatch(const SROptionKeyWatch&) = delete;
    SROptionKeyWatch& operator=(const SROptionKeyWatch&) = delete;

    // The controller window whose button follows the key; nullptr: none yet (not owned).
    void setController(SRControllerWindow* controller) { mController = controller; }
    SRControllerWindow* controller() const { return mController; }

    // A key event changed the modifiers while the application is in front.
    void modifiersChanged(unsigned modifiers);
    // The application went to the background: the poll starts (once, however often told).
    void startPolling();
    // The application came to the front, or goes away: the poll ends.
    void stopPolling();
    // One poll: the button changes only when the key did since the last poll.
    void check();
    // The poll's timer while the application is in the background, else nullptr.
    const std::shared_ptr<Foundation::Timer>& pollTimer() const { return mTimer; }

private:
    void showButtonFor(bool optionDown);

    Foundation::RunLoop& mLoop;
    std::function<unsigned()> mModifiers;
    SRControllerWindow* mController = nullptr;
    std::shared_ptr<Foundation::Timer> mTimer;
    bool mOptionDown = false;
};
