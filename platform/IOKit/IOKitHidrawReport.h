#pragma once
// Sending one report on an open hidraw descriptor within a time-out, so that a device that
// stops taking reports cannot hold the caller (the main thread) for longer than it allows.

#include "IOReturn.h"

#include <cstdint>

// Sends the report (an output report, or a feature report for type 2) with its report number
// first, as hidraw takes it. The descriptor is non-blocking; an output report waits at most
// timeoutMS for the device to be ready and is kIOReturnTimeout when it never is. A feature
// report is a control transfer, which the kernel bounds itself.
IOReturn IOKitHidrawSendReport(int fd, std::uint32_t type, std::uint32_t reportID,
                               const void* bytes, std::uint32_t size, std::uint32_t timeoutMS);
