#include "IOKitLib.h"
#include "IOKitServices.h"

#include "IOKitRegistry.h"

#include <cstdio>

using namespace iokit_registry;

namespace {

struct MatchContext {
    CFDictionaryRef properties;
    bool matches = true;
};

void MatchProperty(const void* key, const void* value, void* context) {
    auto* match = static_cast<MatchContext*>(context);
    if (CFEqual(key, CFStringMakeConstant(kIOProviderClassKey))) {
        return;
    }
    if (!CFEqual(CFDictionaryGetValue(match->properties, key), value)) {
        match->matches = false;
    }
}

std::shared_ptr<IOKitUserClient> ClientOf(io_connect_t connect) {
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    auto* c = TheRegistry().find<Connection>(connect);
    return c == nullptr ? nullptr : c->client;
}

} // namespace

io_object_t Registry::add(Object object) {
    io_object_t handle = nextHandle++;
    if (nextHandle == 0) {
        nextHandle = 0x1000;
    }
    objects.emplace(handle, std::move(object));
    return handle;
}

Registry& iokit_registry::TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

bool iokit_registry::Matches(const Registration& r, CFDictionaryRef matching) {
    char className[256];
    auto wanted = static_cast<CFStringRef>(
        CFDictionaryGetValue(matching, CFStringMakeConstant(kIOProviderClassKey)));
    if (CFGetTypeID(wanted) != CFStringGetTypeID() ||
        !CFStringGetCString(wanted, className, sizeof className, kCFStringEncodingUTF8) ||
        r.className != className) {
        return false;
    }
    if (CFDictionaryGetCount(matching) == 1) {
        return true;
    }
    MatchContext context{r.service->copyProperties()};
    CFDictionaryApplyFunction(matching, MatchProperty, &context);
    bool matches = context.properties != nullptr && context.matches;
    CFRelease(context.properties);
    return matches;
}

std::vector<RegistrationPtr> iokit_registry::FindMatches(CFDictionaryRef matching) {
    std::vector<RegistrationPtr> candidates;
    {
        std::lock_guard<std::mutex> hold(TheRegistry().lock);
        candidates = TheRegistry().services;
    }
    std::vector<RegistrationPtr> found;
    for (auto& r : candidates) {
        if (matching != nullptr && Matches(*r, matching)) {
            found.push_back(r);
        }
    }
    return found;
}

RegistrationPtr iokit_registry::RegistrationOf(io_object_t service) {
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    auto* found = TheRegistry().find<RegistrationPtr>(service);
    return found == nullptr ? nullptr : *found;
}

IOReturn IOKitUserClient::setProperties(CFTypeRef) {
    return kIOReturnUnsupported;
}

IOReturn IOKitUserClient::callScalarMethod(std::uint32_t, const std::uint64_t*, std::uint32_t,
                                           std::uint64_t*, std::uint32_t*) {
    return kIOReturnUnsupported;
}

IOReturn IOKitService::newUserClient(std::uint32_t, std::shared_ptr<IOKitUserClient>*) {
    return kIOReturnUnsupported;
}

std::uint64_t IOKitRegisterService(const char* className, std::shared_ptr<IOKitService> service) {
    RegistrationPtr r;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> hold(registry.lock);
        r = std::make_shared<Registration>(
            Registration{registry.nextRegistration++, className, std::move(service)});
        registry.services.push_back(r);
    }
    AnnounceRegistered(r);
    return r->id;
}

void IOKitUnregisterService(std::uint64_t registration) {
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> hold(registry.lock);
        std::erase_if(registry.services,
                      [&](const RegistrationPtr& r) { return r->id == registration; });
    }
    AnnounceTerminated(registration);
}

CFDictionaryRef IOKitHIDProperties(int vendorID, int productID) {
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFNumberRef v = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &vendorID);
    CFNumberRef p = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &productID);
    CFDictionarySetValue(d, CFSTR("VendorID"), v);
    CFDictionarySetValue(d, CFSTR("ProductID"), p);
    CFRelease(v);
    CFRelease(p);
    return d;
}

std::size_t IOKitLiveObjectCount() {
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    return TheRegistry().objects.size();
}

task_port_t mach_task_self() {
    return 1;
}

kern_return_t IOMasterPort(mach_port_t, mach_port_t* masterPort) {
    if (masterPort == nullptr) {
        return KERN_INVALID_ARGUMENT;
    }
    *masterPort = kIOMasterPortDefault;
    return KERN_SUCCESS;
}

CFMutableDictionaryRef IOServiceMatching(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    CFMutableDictionaryRef matching = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef value = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
    CFDictionarySetValue(matching, CFStringMakeConstant(kIOProviderClassKey), value);
    CFRelease(value);
    return matching;
}

io_service_t IOServiceGetMatchingService(mach_port_t, CFDictionaryRef matching) {
    std::vector<RegistrationPtr> found = FindMatches(matching);
    CFRelease(matching);
    if (found.empty()) {
        return MACH_PORT_NULL;
    }
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    return TheRegistry().add(Object{found.front()});
}

kern_return_t IOServiceGetMatchingServices(mach_port_t, CFDictionaryRef matching,
                                           io_iterator_t* existing) {
    if (existing == nullptr || matching == nullptr) {
        CFRelease(matching);
        return kIOReturnBadArgument;
    }
    std::vector<RegistrationPtr> found = FindMatches(matching);
    CFRelease(matching);
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    *existing = TheRegistry().add(Object{Iterator{std::move(found), 0}});
    return kIOReturnSuccess;
}

io_object_t IOIteratorNext(io_iterator_t iterator) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto* it = registry.find<Iterator>(iterator);
    if (it == nullptr || it->next >= it->matches.size()) {
        return MACH_PORT_NULL;
    }
    RegistrationPtr r = it->matches[it->next++];
    return registry.add(Object{r});
}

void IOIteratorReset(io_iterator_t iterator) {
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    if (auto* it = TheRegistry().find<Iterator>(iterator)) {
        it->next = 0;
    }
}

kern_return_t IOObjectRetain(io_object_t object) {
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    auto it = TheRegistry().objects.find(object);
    if (it == TheRegistry().objects.end()) {
        return kIOReturnBadArgument;
    }
    ++it->second.refs;
    return kIOReturnSuccess;
}

kern_return_t IOObjectRelease(io_object_t object) {
    std::shared_ptr<IOKitUserClient> closing;
    {
        std::lock_guard<std::mutex> hold(TheRegistry().lock);
        auto it = TheRegistry().objects.find(object);
        if (it == TheRegistry().objects.end()) {
            return kIOReturnBadArgument;
        }
        if (--it->second.refs > 0) {
            return kIOReturnSuccess;
        }
        if (auto* c = std::get_if<Connection>(&it->second.value)) {
            closing = c->client;
        }
        ForgetWatch(object, it->second);
        TheRegistry().objects.erase(it);
    }
    if (closing) {
        closing->close();
    }
    return kIOReturnSuccess;
}

kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry,
                                                CFMutableDictionaryRef* properties, CFAllocatorRef,
                                                std::uint32_t) {
    if (properties == nullptr) {
        return kIOReturnBadArgument;
    }
    *properties = nullptr;
    RegistrationPtr r = RegistrationOf(entry);
    if (!r) {
        return kIOReturnBadArgument;
    }
    CFDictionaryRef own = r->service->copyProperties();
    CFMutableDictionaryRef copy = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionaryApplyFunction(
        own,
        [](const void* k, const void* v, void* to) {
            CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(to), k, v);
        },
        copy);
    CFRelease(own);
    *properties = copy;
    return kIOReturnSuccess;
}

kern_return_t IOServiceOpen(io_service_t service, task_port_t, std::uint32_t type,
                            io_connect_t* connect) {
    if (connect == nullptr) {
        return kIOReturnBadArgument;
    }
    *connect = MACH_PORT_NULL;
    RegistrationPtr r = RegistrationOf(service);
    if (!r) {
        return kIOReturnBadArgument;
    }
    std::shared_ptr<IOKitUserClient> client;
    IOReturn status = r->service->newUserClient(type, &client);
    if (status != kIOReturnSuccess) {
        return status;
    }
    if (!client) {
        return kIOReturnError;
    }
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    *connect = TheRegistry().add(Object{Connection{std::move(client)}});
    return kIOReturnSuccess;
}

kern_return_t IOServiceClose(io_connect_t connect) {
    std::shared_ptr<IOKitUserClient> client;
    {
        std::lock_guard<std::mutex> hold(TheRegistry().lock);
        auto it = TheRegistry().objects.find(connect);
        if (it == TheRegistry().objects.end() ||
            std::get_if<Connection>(&it->second.value) == nullptr) {
            return kIOReturnBadArgument;
        }
        client = std::get<Connection>(it->second.value).client;
        TheRegistry().objects.erase(it);
    }
    client->close();
    return kIOReturnSuccess;
}

kern_return_t IOConnectSetCFProperties(io_connect_t connect, CFTypeRef properties) {
    std::shared_ptr<IOKitUserClient> client = ClientOf(connect);
    if (!client) {
        return kIOReturnBadArgument;
    }
    return client->setProperties(properties);
}

kern_return_t IOConnectCallScalarMethod(io_connect_t connect, std::uint32_t selector,
                                        const std::uint64_t* input, std::uint32_t inputCnt,
                                        std::uint64_t* output, std::uint32_t* outputCnt) {
    std::shared_ptr<IOKitUserClient> client = ClientOf(connect);
    if (!client) {
        return kIOReturnBadArgument;
    }
    if ((inputCnt > 0 && input == nullptr) ||
        (outputCnt != nullptr && *outputCnt > 0 && output == nullptr)) {
        return kIOReturnBadArgument;
    }
    std::uint32_t none = 0;
    return client->callScalarMethod(selector, input, inputCnt, output,
                                    outputCnt != nullptr ? outputCnt : &none);
}

kern_return_t IORegistryEntryGetPath(io_registry_entry_t entry, const char* plane,
                                     io_string_t path) {
    RegistrationPtr r = RegistrationOf(entry);
    if (!r || plane == nullptr || path == nullptr) {
        return kIOReturnBadArgument;
    }
    std::snprintf(path, sizeof(io_string_t), "%s:/%s@%llx", plane, r->className.c_str(),
                  static_cast<unsigned long long>(r->id));
    return kIOReturnSuccess;
}
