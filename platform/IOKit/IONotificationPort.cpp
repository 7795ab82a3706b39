#include "IONotificationPort.h"
#include "IOKitRegistry.h"

#include <cstring>

using namespace iokit_registry;

// The public handle of a port: the registry's port object behind a pointer of its own type.
struct IONotificationPortObject {
    std::shared_ptr<Port> port;
};

const CFStringRef kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");

namespace {

// Every thread has the one loop the performer reaches; the handle only has to be non-null.
CFRunLoopObject* TheLoop() {
    static char loop;
    return reinterpret_cast<CFRunLoopObject*>(&loop);
}

} // namespace

void iokit_registry::Port::post(std::function<void()> work) {
    IOKitRunLoopPerformer performer;
    {
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(std::move(work));
        if (!scheduled) {
            return;
        }
        std::lock_guard<std::mutex> registry(TheRegistry().lock);
        performer = TheRegistry().performer;
    }
    if (performer) {
        performer([weak = self] {
            if (auto port = weak.lock()) {
                port->drain();
            }
        });
    } else {
        drain();
    }
}

void iokit_registry::Port::drain() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (queue.empty()) {
                return;
            }
            work = std::move(queue.front());
            queue.pop_front();
        }
        work();
    }
}

void IOKitSetRunLoopPerformer(IOKitRunLoopPerformer performer) {
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    TheRegistry().performer = std::move(performer);
}

IONotificationPortRef IONotificationPortCreate(mach_port_t) {
    auto* notify = new IONotificationPortObject{std::make_shared<Port>()};
    notify->port->self = notify->port;
    return notify;
}

void IONotificationPortDestroy(IONotificationPortRef notify) {
    delete notify;
}

CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify) {
    return reinterpret_cast<CFRunLoopSourceRef>(notify);
}

CFRunLoopRef CFRunLoopGetCurrent() {
    return TheLoop();
}

void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFStringRef) {
    if (loop == nullptr || source == nullptr) {
        return;
    }
    auto* notify = reinterpret_cast<IONotificationPortObject*>(source);
    bool waiting = false;
    {
        std::lock_guard<std::mutex> hold(notify->port->lock);
        notify->port->scheduled = true;
        waiting = !notify->port->queue.empty();
    }
    if (waiting) {
        notify->port->post([] {}); // hands what queued up before to the loop
    }
}

void CFRunLoopRemoveSource(CFRunLoopRef, CFRunLoopSourceRef source, CFStringRef) {
    if (source != nullptr) {
        auto* notify = reinterpret_cast<IONotificationPortObject*>(source);
        std::lock_guard<std::mutex> hold(notify->port->lock);
        notify->port->scheduled = false;
    }
}

kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort,
                                               const char* notificationType,
                                               CFDictionaryRef matching,
                                               IOServiceMatchingCallback callback, void* refCon,
                                               io_iterator_t* notification) {
    if (notifyPort == nullptr || notificationType == nullptr || matching == nullptr ||
        callback == nullptr || notification == nullptr ||
        std::strcmp(notificationType, kIOFirstMatchNotification) != 0) {
        CFRelease(matching);
        return kIOReturnBadArgument;
    }
    auto watch = std::make_shared<MatchWatch>();
    watch->port = notifyPort->port;
    watch->matching = matching; // the reference the call consumes
    watch->callback = callback;
    watch->refcon = refCon;
    std::vector<RegistrationPtr> now = FindMatches(matching);
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    watch->iterator = registry.add(Object{Iterator{std::move(now), 0}});
    registry.matchWatches.push_back(watch);
    *notification = watch->iterator;
    return kIOReturnSuccess;
}

kern_return_t IOServiceAddInterestNotification(IONotificationPortRef notifyPort,
                                               io_service_t service, const char* interestType,
                                               IOServiceInterestCallback callback, void* refCon,
                                               io_object_t* notification) {
    if (notifyPort == nullptr || interestType == nullptr || callback == nullptr ||
        notification == nullptr || std::strcmp(interestType, kIOGeneralInterest) != 0) {
        return kIOReturnBadArgument;
    }
    RegistrationPtr r = RegistrationOf(service);
    if (!r) {
        return kIOReturnBadArgument;
    }
    auto watch = std::make_shared<InterestWatch>();
    watch->port = notifyPort->port;
    watch->registration = r->id;
    watch->callback = callback;
    watch->refcon = refCon;
    watch->service = service;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.interestWatches.push_back(watch);
    *notification = registry.add(Object{Interest{watch}});
    return kIOReturnSuccess;
}

void iokit_registry::AnnounceRegistered(const RegistrationPtr& r) {
    std::vector<std::shared_ptr<MatchWatch>> watches;
    {
        std::lock_guard<std::mutex> hold(TheRegistry().lock);
        watches = TheRegistry().matchWatches;
    }
    for (auto& w : watches) {
        if (!Matches(*r, w->matching)) {
            continue;
        }
        auto port = w->port.lock();
        {
            std::lock_guard<std::mutex> hold(TheRegistry().lock);
            auto* it = TheRegistry().find<Iterator>(w->iterator);
            if (it == nullptr || !port) {
                continue;
            }
            it->matches.push_back(r);
        }
        port->post([w] { w->callback(w->refcon, w->iterator); });
    }
}

void iokit_registry::AnnounceTerminated(std::uint64_t registration) {
    std::vector<std::shared_ptr<InterestWatch>> fired;
    {
        std::lock_guard<std::mutex> hold(TheRegistry().lock);
        for (auto& w : TheRegistry().interestWatches) {
            if (w->registration == registration) {
                fired.push_back(w);
            }
        }
    }
    for (auto& w : fired) {
        if (auto port = w->port.lock()) {
            port->post([w] {
                w->callback(w->refcon, w->service, kIOMessageServiceIsTerminated, nullptr);
            });
        }
    }
}

void iokit_registry::ForgetWatch(io_object_t handle, const Object& object) {
    Registry& registry = TheRegistry();
    if (std::holds_alternative<Iterator>(object.value)) {
        std::erase_if(registry.matchWatches,
                      [&](const std::shared_ptr<MatchWatch>& w) { return w->iterator == handle; });
    } else if (const auto* interest = std::get_if<Interest>(&object.value)) {
        std::erase(registry.interestWatches, interest->watch);
    }
}
