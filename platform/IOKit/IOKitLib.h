#pragma once
// Service matching and user clients: find a service by class, open a connection to it, set its
// properties and call its scalar methods. Services are those registered in this process
// (IOKitServices.h). Every call may come from any thread.

// The property-list values these calls pass.
#include "Carbon/CFArray.h"
#include "Carbon/CFData.h"
#include "Carbon/CFDictionary.h"
#include "Carbon/CFNumber.h"
#include "Carbon/CFString.h"
#include "IOKit/IOReturn.h"

constexpr const char* kIOProviderClassKey = "IOProviderClass";
constexpr const char* kIOServicePlane = "IOService";
using io_string_t = char[512];

// The calling process, as the owning task of a connection.
task_port_t mach_task_self();

kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort);

// A new matching dictionary {"IOProviderClass": name}; the caller owns it.
CFMutableDictionaryRef IOServiceMatching(const char* name);

// Both consume one reference of matching. A service matches when its class equals the
// dictionary's "IOProviderClass" and it holds an equal property for every other key.
io_service_t IOServiceGetMatchingService(mach_port_t masterPort, CFDictionaryRef matching);
kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, CFDictionaryRef matching,
                                           io_iterator_t* existing);

// The next object of the iterator (the caller releases it), or 0 at the end.
io_object_t IOIteratorNext(io_iterator_t iterator);
void IOIteratorReset(io_iterator_t iterator);

kern_return_t IOObjectRetain(io_object_t object);
kern_return_t IOObjectRelease(io_object_t object);

// A copy of the service's registry properties; the caller releases it.
kern_return_t IORegistryEntryCreateCFProperties(io_registry_entry_t entry,
                                                CFMutableDictionaryRef* properties,
                                                CFAllocatorRef allocator, std::uint32_t options);

// The entry's path in the plane, "IOService:/<class>@<number>".
kern_return_t IORegistryEntryGetPath(io_registry_entry_t entry, const char* plane,
                                     io_string_t path);

kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type,
                            io_connect_t* connect);
// Closes the connection; the service's side has stopped using the client's memory on return.
kern_return_t IOServiceClose(io_connect_t connect);
kern_return_t IOConnectSetCFProperties(io_connect_t connect, CFTypeRef properties);
kern_return_t IOConnectCallScalarMethod(io_connect_t connect, std::uint32_t selector,
                                        const std::uint64_t* input, std::uint32_t inputCnt,
                                        std::uint64_t* output, std::uint32_t* outputCnt);
