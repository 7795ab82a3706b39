#include "Carbon/EventLoopTimer.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "Carbon/MacTypes.h"

struct OpaqueEventLoopRef {};

struct OpaqueEventLoopTimerRef {
    EventLoopTimerUPP proc;
    void* userData;
    EventTimerInterval nextFire; // seconds from when it is armed; kEventDurationForever: never
    EventTimerInterval interval;
    std::uint64_t hostId; // 0 while not armed on a host
};

namespace {

OpaqueEventLoopRef gMainLoop;

// Timers are created, changed and fired on the main thread; the mutex only keeps the list
// sound should a host be swapped from elsewhere.
std::recursive_mutex gMutex;
std::vector<EventLoopTimerRef> gTimers;
Carbon::EventLoopTimerHost* gHost = nullptr;

void arm(EventLoopTimerRef timer) {
    if (gHost == nullptr || timer->nextFire < 0) {
        return;
    }
    timer->hostId = gHost->addTimer(timer->nextFire, timer->interval, [timer] {
        // A one-shot timer is disarmed before it runs; it stays installed until removed.
        if (timer->interval <= 0) {
            timer->hostId = 0;
        }
        timer->proc(timer, timer->userData);
    });
}

void disarm(EventLoopTimerRef timer) {
    if (gHost != nullptr && timer->hostId != 0) {
        gHost->removeTimer(timer->hostId);
    }
    timer->hostId = 0;
}

bool listed(EventLoopTimerRef timer) {
    return std::find(gTimers.begin(), gTimers.end(), timer) != gTimers.end();
}

} // namespace

EventLoopRef GetMainEventLoop() {
    return &gMainLoop;
}

EventLoopRef GetCurrentEventLoop() {
    return &gMainLoop;
}

EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) {
    return proc;
}

void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval firstFire,
                               EventTimerInterval interval, EventLoopTimerUPP proc, void* userData,
                               EventLoopTimerRef* outTimer) {
    if (outTimer != nullptr) {
        *outTimer = nullptr;
    }
    if (loop == nullptr || proc == nullptr || outTimer == nullptr) {
        return paramErr;
    }
    auto* timer = new (std::nothrow)
        OpaqueEventLoopTimerRef{proc, userData, firstFire, interval > 0 ? interval : 0, 0};
    if (timer == nullptr) {
        return memFullErr;
    }
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    gTimers.push_back(timer);
    arm(timer);
    *outTimer = timer;
    return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    if (timer == nullptr || !listed(timer)) {
        return paramErr;
    }
    disarm(timer);
    gTimers.erase(std::find(gTimers.begin(), gTimers.end(), timer));
    delete timer;
    return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    if (timer == nullptr || !listed(timer)) {
        return paramErr;
    }
    timer->nextFire = nextFire;
    if (gHost != nullptr && timer->hostId != 0 && nextFire >= 0) {
        gHost->rescheduleTimer(timer->hostId, nextFire);
        return noErr;
    }
    disarm(timer);
    arm(timer);
    return noErr;
}

namespace Carbon {

void SetMainEventLoopTimerHost(EventLoopTimerHost* host) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    for (EventLoopTimerRef timer : gTimers) {
        disarm(timer);
    }
    gHost = host;
    for (EventLoopTimerRef timer : gTimers) {
        arm(timer);
    }
}

} // namespace Carbon
