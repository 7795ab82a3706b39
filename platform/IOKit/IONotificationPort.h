#pragma once
// Notifications about services: first matches of a matching dictionary and messages about one
// service (its termination), queued on a notification port and delivered on the run loop the
// port's source was added to (IOKitSetRunLoopPerformer tells how to reach that loop).

#include "Carbon/CFDictionary.h"
#include "Carbon/CFString.h"
#include "IOKit/IOReturn.h"

using natural_t = std::uint32_t;
using IONotificationPortRef = struct IONotificationPortObject*;
using CFRunLoopRef = struct CFRunLoopObject*;
using CFRunLoopSourceRef = struct CFRunLoopSourceObject*;
using io_name_t = char[128];

constexpr const char* kIOFirstMatchNotification = "IOServiceFirstMatch";
constexpr const char* kIOGeneralInterest = "IOGeneralInterest";
constexpr natural_t kIOMessageServiceIsTerminated = 0xE0000010;

using IOServiceMatchingCallback = void (*)(void* refcon, io_iterator_t iterator);
using IOServiceInterestCallback = void (*)(void* refcon, io_service_t service,
                                           natural_t messageType, void* messageArgument);

IONotificationPortRef IONotificationPortCreate(mach_port_t masterPort);
// Drops the port and whatever it has not delivered yet.
void IONotificationPortDestroy(IONotificationPortRef notify);
CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify);

// The run loop of the calling thread; the port's notifications go to it once its source is
// added. Modes are accepted for the call's sake: notifications are served in every mode.
CFRunLoopRef CFRunLoopGetCurrent();
extern const CFStringRef kCFRunLoopDefaultMode;
void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFStringRef mode);
void CFRunLoopRemoveSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFStringRef mode);

// Consumes one reference of matching. *notification is an iterator of the services that match
// now; services registered later are added to it and announced through the call-back. Releasing
// the iterator ends the notification.
kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort,
                                               const char* notificationType,
                                               CFDictionaryRef matching,
                                               IOServiceMatchingCallback callback, void* refCon,
                                               io_iterator_t* notification);
// The call-back gets kIOMessageServiceIsTerminated with the same service handle when the
// service goes away. Releasing *notification ends it.
kern_return_t IOServiceAddInterestNotification(IONotificationPortRef notifyPort,
                                               io_service_t service, const char* interestType,
                                               IOServiceInterestCallback callback, void* refCon,
                                               io_object_t* notification);
