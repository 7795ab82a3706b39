#include "OpenTransport/NotifierThread.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace OTInternal {

namespace {

constexpr int kEventsPerWait = 32;

struct Loop {
    int epollFd = -1;
    std::mutex activityMutex;
    std::condition_variable activity;
    std::uint64_t activityCount = 0;
};

Loop& loop() {
    // Never destroyed: the thread runs until the process ends.
    static Loop* instance = [] {
        auto* created = new Loop;
        created->epollFd = epoll_create1(EPOLL_CLOEXEC);
        if (created->epollFd >= 0) {
            std::thread([created] {
                epoll_event events[kEventsPerWait];
                for (;;) {
                    int n = epoll_wait(created->epollFd, events, kEventsPerWait, -1);
                    for (int i = 0; i < n; ++i) {
                        auto ref = reinterpret_cast<ProviderRef>(events[i].data.ptr);
                        if (ProviderPtr provider = Lookup(ref)) {
                            provider->onReady(events[i].events);
                        }
                    }
                    if (n > 0) {
                        NoteActivity();
                    }
                }
            }).detach();
        }
        return created;
    }();
    return *instance;
}

} // namespace

bool Watch(int fd, ProviderRef ref) {
    Loop& l = loop();
    if (l.epollFd < 0) {
        return false;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.ptr = ref;
    return epoll_ctl(l.epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
}

void Unwatch(int fd) {
    Loop& l = loop();
    if (l.epollFd >= 0) {
        epoll_ctl(l.epollFd, EPOLL_CTL_DEL, fd, nullptr);
    }
}

void WaitForActivity(std::uint32_t milliseconds) {
    Loop& l = loop();
    std::unique_lock<std::mutex> lock(l.activityMutex);
    std::uint64_t seen = l.activityCount;
    l.activity.wait_for(lock, std::chrono::milliseconds(milliseconds),
                        [&] { return l.activityCount != seen; });
}

void NoteActivity() {
    Loop& l = loop();
    {
        std::lock_guard<std::mutex> lock(l.activityMutex);
        ++l.activityCount;
    }
    l.activity.notify_all();
}

} // namespace OTInternal
