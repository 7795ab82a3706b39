#pragma once
// Records the did-mount and did-unmount notifications a centre posts (name and mount path) and
// runs the main run loop until enough have come, for at most a few seconds.

#include "AppKit/Workspace.h"
#include "Foundation/Notification.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

class VolumeEvents {
public:
    using Event = std::pair<std::string, std::string>; // notification name, mount path

    explicit VolumeEvents(Foundation::NotificationCenter& center) {
        for (const char* name :
             {AppKit::kWorkspaceDidMountNotification, AppKit::kWorkspaceDidUnmountNotification})
            tokens_.push_back(center.addObserver(name, nullptr, [this](const auto& note) {
                const std::string* path = note.userInfoString(AppKit::kWorkspaceDevicePathKey);
                events_.emplace_back(note.name, path ? *path : "");
                onMainThread_ = onMainThread_ && Foundation::RunLoop::isMainThread();
                Foundation::RunLoop::main().stop();
            }));
    }

    // Runs the main loop until an event matches, or until the wait is over; the matching
    // events seen so far.
    template <class Match> std::vector<Event> waitFor(std::size_t count, Match match) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        Foundation::RunLoop& loop = Foundation::RunLoop::main();
        for (;;) {
            std::vector<Event> matching;
            for (const Event& event : events_)
                if (match(event))
                    matching.push_back(event);
            if (matching.size() >= count || std::chrono::steady_clock::now() > deadline)
                return matching;
            loop.runMode(Foundation::RunLoopMode::Default, loop.now().addingTimeInterval(0.2));
        }
    }
    std::vector<Event> waitFor(std::size_t count) {
        return waitFor(count, [](const Event&) { return true; });
    }
    bool postedOnMainThread() const { return onMainThread_; }

private:
    std::vector<Foundation::ObserverToken> tokens_;
    std::vector<Event> events_;
    bool onMainThread_ = true;
};
