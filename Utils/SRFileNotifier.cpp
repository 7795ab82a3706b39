#include "Utils/SRFileNotifier.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::shared_ptr<SRFileNotifier> SRFileNotifier::start(std::string path,
                                                      std::function<void()> changed,
                                                      Foundation::RunLoop& loop) {
    const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0)
        return nullptr;
    const int stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stopFd < 0) {
        ::close(inotifyFd);
        return nullptr;
    }
    std::shared_ptr<SRFileNotifier> notifier(
        new SRFileNotifier(std::move(path), std::move(changed), loop, inotifyFd, stopFd));
    notifier->arm();
    if (notifier->mWatch.load() < 0) {
        notifier->mStopped = true;
        return nullptr;
    }
    notifier->mThread = std::thread(&SRFileNotifier::waitForChanges, notifier.get());
    return notifier;
}

SRFileNotifier::SRFileNotifier(std::string path, std::function<void()> changed,
                               Foundation::RunLoop& loop, int inotifyFd, int stopFd)
    : mPath(std::move(path)), mChanged(std::move(changed)), mLoop(loop), mInotifyFd(inotifyFd),
      mStopFd(stopFd) {}

SRFileNotifier::~SRFileNotifier() {
    stop();
    ::close(mInotifyFd);
    ::close(mStopFd);
}

void SRFileNotifier::stop() {
    mStopped = true;
    mLoop.cancelPerforms(this);
    if (mThread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(mStopFd, &one, sizeof one);
        mThread.join();
    }
}

void SRFileNotifier::arm() {
    // The file's folder when it exists; else the nearest one above it, whose changes tell when
    // the path comes nearer to existing.
    std::string folder = folderOf(mPath);
    for (;;) {
        const int watch = inotify_add_watch(mInotifyFd, folder.c_str(), kFolderEvents);
        if (watch >= 0) {
            const int old = mWatch.exchange(watch);
            if (old >= 0 && old != watch)
                inotify_rm_watch(mInotifyFd, old);
            mWatchesFolder = folder == folderOf(mPath);
            return;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || folder == "/" || folder == ".")
            return;
        folder = folderOf(folder);
    }
}

void SRFileNotifier::waitForChanges() {
    const std::string name = nameOf(mPath);
    alignas(inotify_event) char buffer[8192];
    pollfd fds[2] = {{mInotifyFd, POLLIN, 0}, {mStopFd, POLLIN, 0}};
    while (!mStopped.load()) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        bool relevant = false;
        for (;;) {
            const ssize_t got = ::read(mInotifyFd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                // Any change above the folder may bring the folder into being; in the folder
                // only the file's own name matters.
                relevant = relevant || (event->mask & (IN_IGNORED | IN_DELETE_SELF |
                                                       IN_MOVE_SELF | IN_Q_OVERFLOW)) ||
                           !mWatchesFolder.load() ||
                           (event->len > 0 && name == event->name);
            }
        }
        if (relevant && !mPending.exchange(true)) {
            std::weak_ptr<SRFileNotifier> self = weak_from_this();
            mLoop.perform(
                [self] {
                    if (auto notifier = self.lock())
                        notifier->mLoop.performAfterDelay(
                            notifier.get(), 0.0, [self] {
                                if (auto n = self.lock())
                                    n->serve();
                            });
                },
                false);
        }
    }
}

void SRFileNotifier::serve() {
    mPending = false;
    if (mStopped.load())
        return;
    arm();
    if (mChanged)
        mChanged();
}
