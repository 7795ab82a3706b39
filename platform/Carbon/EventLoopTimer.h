#pragma once
// Event-loop timers on the main event loop. The main event loop is whatever loop the program
// runs (the Foundation run loop in the application and in tests); that loop installs itself as
// the host below. Without a host, timers are kept and armed as soon as a host appears.

#include <cstdint>
#include <functional>

using OSStatus = std::int32_t;
using EventTimerInterval = double; // seconds
struct OpaqueEventLoopRef;
using EventLoopRef = OpaqueEventLoopRef*;
struct OpaqueEventLoopTimerRef;
using EventLoopTimerRef = OpaqueEventLoopTimerRef*;
using EventLoopTimerProcPtr = void (*)(EventLoopTimerRef timer, void* userData);
using EventLoopTimerUPP = EventLoopTimerProcPtr;

constexpr EventTimerInterval kEventDurationSecond = 1.0;
constexpr EventTimerInterval kEventDurationMillisecond = 0.001;
constexpr EventTimerInterval kEventDurationForever = -1.0;

EventLoopRef GetMainEventLoop();
EventLoopRef GetCurrentEventLoop();
EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc);
void DisposeEventLoopTimerUPP(EventLoopTimerUPP upp);

// Fires proc first after firstFire seconds, then every interval seconds (0: once). Main thread.
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval firstFire,
                               EventTimerInterval interval, EventLoopTimerUPP proc, void* userData,
                               EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire);

namespace Carbon {

// What a main loop offers so that event-loop timers fire inside it, in every mode of the loop
// (they keep firing under modal panels and menu tracking).
class EventLoopTimerHost {
public:
    virtual ~EventLoopTimerHost() = default;
    // Returns an id that is never 0.
    virtual std::uint64_t addTimer(double firstFireSeconds, double periodSeconds,
                                   std::function<void()> fire) = 0;
    virtual void removeTimer(std::uint64_t id) = 0;
    virtual void rescheduleTimer(std::uint64_t id, double nextFireSeconds) = 0;
};

// Installs (or with nullptr removes) the host of the main event loop. Timers installed before
// are moved onto the new host.
void SetMainEventLoopTimerHost(EventLoopTimerHost* host);

} // namespace Carbon
