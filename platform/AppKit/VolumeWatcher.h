#pragma once
// Watches a mount table and posts the workspace's did-mount and did-unmount notifications, one
// per mount point that came or went, with the point under kWorkspaceDevicePathKey. A thread of
// its own waits for the table's change signal, compares the mount points before and after, and
// hands what it found to the run loop, which posts it. Made and destroyed on the loop's thread.

#include "AppKit/MountTable.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Foundation {
class NotificationCenter;
class RunLoop;
} // namespace Foundation

namespace AppKit {

class VolumeWatcher {
public:
    // Reads the table's mount points now and watches it from then on. The centre must outlive
    // the watcher.
    VolumeWatcher(std::unique_ptr<MountTable> table, Foundation::NotificationCenter& center,
                  Foundation::RunLoop& loop);
    // Stops the thread and waits for it; work it handed over and the loop has not served yet
    // posts nothing.
    ~VolumeWatcher();
    VolumeWatcher(const VolumeWatcher&) = delete;
    VolumeWatcher& operator=(const VolumeWatcher&) = delete;

private:
    struct Poster;
    // Called on the watcher's thread.
    void watch();
    void compare();

    std::unique_ptr<MountTable> table_;
    Foundation::RunLoop& loop_;
    std::shared_ptr<Poster> poster_; // shared with the work handed to the loop
    int stopFd_ = -1;
    std::vector<std::string> known_; // the watcher thread's own once it runs
    std::thread thread_;
};

} // namespace AppKit
