#pragma once
// The HID device interface a plug-in hands out: open the device, send it a report, close it.
// Called on the owner's thread.

#include "IOKit/IOCFPlugIn.h"

// 78BD420C-6F14-11D4-9474-0005028F18D5: the HID device interface, version 122.
#define kIOHIDDeviceInterfaceID122                                                                 \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x78, 0xBD, 0x42, 0x0C, 0x6F, 0x14, 0x11, 0xD4, 0x94,  \
                                   0x74, 0x00, 0x05, 0x02, 0x8F, 0x18, 0xD5)

enum IOHIDReportType : std::uint32_t {
    kIOHIDReportTypeInput = 0,
    kIOHIDReportTypeOutput = 1,
    kIOHIDReportTypeFeature = 2,
};

using IOHIDReportCallbackFunction = void (*)(void* target, IOReturn result, void* refcon,
                                             void* sender, std::uint32_t bufferSize);

struct IOHIDDeviceInterface122 {
    void* reserved;
    HRESULT (*QueryInterface)(void* self, REFIID iid, LPVOID* ppv);
    ULONG (*AddRef)(void* self);
    ULONG (*Release)(void* self);
    IOReturn (*open)(void* self, std::uint32_t flags);
    IOReturn (*close)(void* self);
    // Without a call-back the report is sent before the call returns, within timeoutMS.
    IOReturn (*setReport)(void* self, IOHIDReportType reportType, std::uint32_t reportID,
                          void* reportBuffer, std::uint32_t reportBufferSize,
                          std::uint32_t timeoutMS, IOHIDReportCallbackFunction callback,
                          void* callbackTarget, void* callbackRefcon);
};
