#pragma once
// A HID device for tests: the test plugs it in and pulls it out (the services' notifications
// follow), and it keeps every report it is sent. Any thread.

#include "IOKit/IOReturn.h"

#include <cstdint>
#include <memory>
#include <vector>

class IOKitFakeHIDDevice {
public:
    struct Report {
        std::uint32_t type = 0;
        std::uint32_t reportID = 0;
        std::uint32_t timeoutMS = 0;
        std::vector<std::uint8_t> bytes;
    };

    IOKitFakeHIDDevice(std::uint16_t vendorID, std::uint16_t productID);
    ~IOKitFakeHIDDevice(); // pulls it out when still plugged in

    // Registers the device as a service of class "IOHIDDevice" with "VendorID" and "ProductID".
    void plugIn();
    void pullOut();
    bool pluggedIn() const;

    std::vector<Report> reports() const;
    bool isOpen() const;
    int opens() const;
    // Reports are refused with this status from now on (kIOReturnSuccess takes them again).
    void refuseReports(IOReturn status);

    struct State; // shared with the device's service; internal

private:
    std::shared_ptr<State> state_;
    std::uint64_t registration_ = 0;
};
