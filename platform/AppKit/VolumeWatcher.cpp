#include "AppKit/VolumeWatcher.h"

#include "AppKit/Workspace.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace AppKit {

// Lives on the loop's thread: the watcher clears center there when it goes, so work served
// later finds nobody to post to.
struct VolumeWatcher::Poster {
    Foundation::NotificationCenter* center;
};

namespace {

// The points of one list that the other lacks, in the first list's order.
std::vector<std::string> missingFrom(const std::vector<std::string>& list,
                                     const std::vector<std::string>& other) {
    std::vector<std::string> sorted = other;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> missing;
    for (const std::string& point : list)
        if (!std::binary_search(sorted.begin(), sorted.end(), point))
            missing.push_back(point);
    return missing;
}

} // namespace

VolumeWatcher::VolumeWatcher(std::unique_ptr<MountTable> table,
                             Foundation::NotificationCenter& center, Foundation::RunLoop& loop)
    : table_(std::move(table)), loop_(loop), poster_(std::make_shared<Poster>(Poster{&center})),
      stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), known_(table_->mountPoints()) {
    // Without a way to stop it the thread could not be joined: then nothing is watched.
    if (stopFd_ >= 0 && table_->changeDescriptor() >= 0)
        thread_ = std::thread([this] { watch(); });
}

VolumeWatcher::~VolumeWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (stopFd_ >= 0)
        ::close(stopFd_);
    poster_->center = nullptr;
}

void VolumeWatcher::watch() {
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {table_->changeDescriptor(), table_->changeEvents(), 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        if ((fds[1].revents & (fds[1].events | POLLERR)) != 0)
            compare();
        // A table that can no longer signal is left alone; the thread still waits to be stopped.
        if ((fds[1].revents & (POLLHUP | POLLNVAL)) != 0)
            fds[1].fd = -1;
    }
}

void VolumeWatcher::compare() {
    std::vector<std::string> now = table_->mountPoints();
    std::vector<std::string> gone = missingFrom(known_, now);
    std::vector<std::string> came = missingFrom(now, known_);
    known_ = std::move(now);
    if (gone.empty() && came.empty())
        return;
    loop_.perform(
        [poster = poster_, gone = std::move(gone), came = std::move(came)] {
            auto post = [&](const char* name, const std::string& point) {
                if (poster->center != nullptr)
                    poster->center->post(name, nullptr, kWorkspaceDevicePathKey, point);
            };
            for (const std::string& point : gone)
                post(kWorkspaceDidUnmountNotification, point);
            for (const std::string& point : came)
                post(kWorkspaceDidMountNotification, point);
        },
        false);
}

} // namespace AppKit
