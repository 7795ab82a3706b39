#pragma once
// The services of this process: a stand-in for a driver registers an IOKitService under its
// class name, and IOKitLib.h finds it, opens user clients on it and forwards their calls.

// The property-list values these calls pass.
#include "Carbon/CFArray.h"
#include "Carbon/CFData.h"
#include "Carbon/CFDictionary.h"
#include "Carbon/CFNumber.h"
#include "Carbon/CFString.h"
#include "IOKit/IOReturn.h"

#include <cstdint>
#include <functional>
#include <memory>

// One open connection. Its calls arrive on the caller's thread, never two at once for one
// connection; close() is the last call.
class IOKitUserClient {
public:
    virtual ~IOKitUserClient() = default;
    virtual IOReturn setProperties(CFTypeRef properties);
    virtual IOReturn callScalarMethod(std::uint32_t selector, const std::uint64_t* input,
                                      std::uint32_t inputCnt, std::uint64_t* output,
                                      std::uint32_t* outputCnt);
    virtual void close() {}
};

// A HID device behind a service: open, output reports, close. Called on the caller's thread.
class IOKitHIDDevice {
public:
    virtual ~IOKitHIDDevice() = default;
    virtual IOReturn open(std::uint32_t options) = 0;
    virtual IOReturn close() = 0;
    virtual IOReturn setReport(std::uint32_t reportType, std::uint32_t reportID, const void* bytes,
                               std::uint32_t size, std::uint32_t timeoutMS) = 0;
};

class IOKitService {
public:
    virtual ~IOKitService() = default;
    // The HID device a plug-in interface reaches; none for services that are not HID devices.
    virtual std::shared_ptr<IOKitHIDDevice> hidDevice() { return nullptr; }
    // Makes the user client of the given type, or fails with the status the opener sees.
    virtual IOReturn newUserClient(std::uint32_t type, std::shared_ptr<IOKitUserClient>* client);
    // Registry properties, retained for the caller; none by default.
    virtual CFDictionaryRef copyProperties() { return nullptr; }
};

// The registry properties of a HID service: {"VendorID", "ProductID"}; the caller releases it.
CFDictionaryRef IOKitHIDProperties(int vendorID, int productID);

// Registers a service under its class name; answers the registration number.
std::uint64_t IOKitRegisterService(const char* className, std::shared_ptr<IOKitService> service);
// Removes a registration. Open connections keep their user client until closed.
void IOKitUnregisterService(std::uint64_t registration);
// Hands a block to the thread whose run loop holds a notification port's source. Without one,
// notifications run on the thread that registered or removed the service.
using IOKitRunLoopPerformer = std::function<void(std::function<void()>)>;
void IOKitSetRunLoopPerformer(IOKitRunLoopPerformer performer);

// Objects (services, iterators, connections) the process holds; 0 when all were released.
std::size_t IOKitLiveObjectCount();
