#pragma once
// The process's table of registered services and handed-out objects, shared by the IOKit calls.
// Internal to the IOKit stand-in. The lock is never held while a service's code or a client's
// call-back runs.

#include "IOKit/IOKitServices.h"
#include "IOKit/IONotificationPort.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace iokit_registry {

struct Registration {
    std::uint64_t id;
    std::string className;
    std::shared_ptr<IOKitService> service;
};
using RegistrationPtr = std::shared_ptr<const Registration>;

struct Iterator {
    std::vector<RegistrationPtr> matches;
    std::size_t next = 0;
};

struct Connection {
    std::shared_ptr<IOKitUserClient> client;
};

// Queued notifications of one port, run on the run loop it was added to.
struct Port {
    std::mutex lock;
    std::deque<std::function<void()>> queue;
    bool scheduled = false;
    void post(std::function<void()> work);
    void drain();
    std::weak_ptr<Port> self;
};

struct MatchWatch {
    ~MatchWatch() { CFRelease(matching); }
    std::weak_ptr<Port> port;
    CFDictionaryRef matching = nullptr; // owned
    IOServiceMatchingCallback callback = nullptr;
    void* refcon = nullptr;
    io_iterator_t iterator = 0;
};

struct InterestWatch {
    std::weak_ptr<Port> port;
    std::uint64_t registration = 0;
    IOServiceInterestCallback callback = nullptr;
    void* refcon = nullptr;
    io_service_t service = 0;
};

struct Interest {
    std::shared_ptr<InterestWatch> watch;
};

struct Object {
    std::variant<RegistrationPtr, Iterator, Connection, Interest> value;
    int refs = 1;
};

struct Registry {
    std::mutex lock;
    std::vector<RegistrationPtr> services;
    std::map<io_object_t, Object> objects;
    std::vector<std::shared_ptr<MatchWatch>> matchWatches;
    std::vector<std::shared_ptr<InterestWatch>> interestWatches;
    IOKitRunLoopPerformer performer;
    io_object_t nextHandle = 0x1000;
    std::uint64_t nextRegistration = 1;

    io_object_t add(Object object);
    template <typename T> T* find(io_object_t handle) {
        auto it = objects.find(handle);
        return it == objects.end() ? nullptr : std::get_if<T>(&it->second.value);
    }
};

Registry& TheRegistry();
bool Matches(const Registration& r, CFDictionaryRef matching);
std::vector<RegistrationPtr> FindMatches(CFDictionaryRef matching);
RegistrationPtr RegistrationOf(io_object_t service);
// Tells the watches about a new registration and about one that went away.
void AnnounceRegistered(const RegistrationPtr& r);
void AnnounceTerminated(std::uint64_t registration);
// Drops the watch behind a released iterator or interest notification.
void ForgetWatch(io_object_t handle, const Object& object);

} // namespace iokit_registry
