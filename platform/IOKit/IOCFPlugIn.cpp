#include "IOCFPlugIn.h"
#include "IOHIDLib.h"
#include "IOKitRegistry.h"

#include <atomic>
#include <cstring>

using namespace iokit_registry;

namespace {

bool SameUUID(const CFUUIDBytes& a, CFUUIDRef b) {
    const CFUUIDBytes bytes = CFUUIDGetUUIDBytes(b);
    return std::memcmp(&a, &bytes, sizeof bytes) == 0;
}

// Each interface object starts with its table pointer, so the handle (the address of that
// pointer) is the object's address.
struct HIDInterface {
    ~HIDInterface() {
        if (opened) {
            device->close();
        }
    }
    const IOHIDDeviceInterface122* table;
    std::atomic<ULONG> refs{1};
    std::shared_ptr<IOKitHIDDevice> device;
    bool opened = false;
};

struct PlugIn {
    const IOCFPlugInInterface* table;
    std::atomic<ULONG> refs{1};
    std::shared_ptr<IOKitHIDDevice> device;
};

HIDInterface* AsHID(void* self) {
    return static_cast<HIDInterface*>(self);
}
PlugIn* AsPlugIn(void* self) {
    return static_cast<PlugIn*>(self);
}

template <typename T> ULONG AddRefOf(void* self) {
    return static_cast<T*>(self)->refs.fetch_add(1) + 1;
}

template <typename T> ULONG ReleaseOf(void* self) {
    ULONG left = static_cast<T*>(self)->refs.fetch_sub(1) - 1;
    if (left == 0) {
        delete static_cast<T*>(self);
    }
    return left;
}

HRESULT HIDQuery(void* self, REFIID iid, LPVOID* ppv) {
    if (SameUUID(iid, kIOHIDDeviceInterfaceID122)) {
        AsHID(self)->refs.fetch_add(1);
        *ppv = self;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

IOReturn HIDOpen(void* self, std::uint32_t flags) {
    HIDInterface* hid = AsHID(self);
    if (hid->opened) {
        return kIOReturnExclusiveAccess;
    }
    IOReturn status = hid->device->open(flags);
    hid->opened = status == kIOReturnSuccess;
    return status;
}

IOReturn HIDClose(void* self) {
    HIDInterface* hid = AsHID(self);
    if (!hid->opened) {
        return kIOReturnNotOpen;
    }
    hid->opened = false;
    return hid->device->close();
}

IOReturn HIDSetReport(void* self, IOHIDReportType type, std::uint32_t reportID, void* buffer,
                      std::uint32_t size, std::uint32_t timeoutMS,
                      IOHIDReportCallbackFunction callback, void* target, void* refcon) {
    HIDInterface* hid = AsHID(self);
    if (!hid->opened) {
        return kIOReturnNotOpen;
    }
    if (buffer == nullptr && size > 0) {
        return kIOReturnBadArgument;
    }
    IOReturn status = hid->device->setReport(type, reportID, buffer, size, timeoutMS);
    if (callback != nullptr) {
        callback(target, status, refcon, self, size);
    }
    return status;
}

const IOHIDDeviceInterface122 kHIDTable{
    nullptr,  HIDQuery,    AddRefOf<HIDInterface>, ReleaseOf<HIDInterface>, HIDOpen,
    HIDClose, HIDSetReport};

HRESULT PlugInQuery(void* self, REFIID iid, LPVOID* ppv) {
    if (SameUUID(iid, kIOHIDDeviceInterfaceID122)) {
        *ppv = new HIDInterface{&kHIDTable, {1}, AsPlugIn(self)->device};
        return S_OK;
    }
    if (SameUUID(iid, kIOCFPlugInInterfaceID)) {
        AsPlugIn(self)->refs.fetch_add(1);
        *ppv = self;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

const IOCFPlugInInterface kPlugInTable{nullptr, PlugInQuery, AddRefOf<PlugIn>, ReleaseOf<PlugIn>};

} // namespace

kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, CFUUIDRef pluginType,
                                                CFUUIDRef interfaceType,
                                                IOCFPlugInInterface*** theInterface,
                                                std::int32_t* theScore) {
    if (theInterface == nullptr) {
        return kIOReturnBadArgument;
    }
    *theInterface = nullptr;
    RegistrationPtr r = RegistrationOf(service);
    if (!r) {
        return kIOReturnBadArgument;
    }
    if (!CFEqual(pluginType, kIOHIDDeviceUserClientTypeID) ||
        !CFEqual(interfaceType, kIOCFPlugInInterfaceID)) {
        return kIOReturnUnsupported;
    }
    std::shared_ptr<IOKitHIDDevice> device = r->service->hidDevice();
    if (!device) {
        return kIOReturnUnsupported;
    }
    auto* plugIn = new PlugIn{&kPlugInTable, {1}, std::move(device)};
    *theInterface = reinterpret_cast<IOCFPlugInInterface**>(plugIn);
    if (theScore != nullptr) {
        *theScore = 0;
    }
    return kIOReturnSuccess;
}
