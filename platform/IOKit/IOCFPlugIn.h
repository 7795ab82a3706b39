#pragma once
// Plug-in interfaces of a service: an object reached through a pointer to its function table,
// asked for further interfaces by UUID. The service's HID device is the one interface offered.

#include "Carbon/CFUUID.h"
#include "IOKit/IOReturn.h"

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LPVOID = void*;
using REFIID = CFUUIDBytes;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80000004);

// FA12FA38-6F1A-11D4-BA0C-0005028F18D5: the user-client type of HID devices.
#define kIOHIDDeviceUserClientTypeID                                                               \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0xFA, 0x12, 0xFA, 0x38, 0x6F, 0x1A, 0x11, 0xD4, 0xBA,  \
                                   0x0C, 0x00, 0x05, 0x02, 0x8F, 0x18, 0xD5)
// C244E858-109C-11D4-91D4-0050E4C6426F: the plug-in interface itself.
#define kIOCFPlugInInterfaceID                                                                     \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0xC2, 0x44, 0xE8, 0x58, 0x10, 0x9C, 0x11, 0xD4, 0x91,  \
                                   0xD4, 0x00, 0x50, 0xE4, 0xC6, 0x42, 0x6F)

struct IOCFPlugInInterface {
    void* reserved;
    HRESULT (*QueryInterface)(void* self, REFIID iid, LPVOID* ppv);
    ULONG (*AddRef)(void* self);
    ULONG (*Release)(void* self);
};

// The plug-in for the service's user-client type; the caller releases it.
kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, CFUUIDRef pluginType,
                                                CFUUIDRef interfaceType,
                                                IOCFPlugInInterface*** theInterface,
                                                std::int32_t* theScore);
