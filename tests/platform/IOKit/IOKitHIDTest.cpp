#include "IOKit/IOHIDLib.h"
#include "IOKit/IOKitFakeHIDDevice.h"
#include "IOKit/IOKitHIDWatcher.h"
#include "IOKit/IOKitLib.h"
#include "IOKit/IOKitServices.h"
#include "IOKit/IONotificationPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kVendor = 0x077d;
constexpr std::uint16_t kProduct = 0x627a;

// Stands for the main run loop: notifications wait here until the test runs the loop.
struct TestLoop {
    std::mutex lock;
    std::vector<std::function<void()>> pending;
    void runOnce() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> hold(lock);
            now.swap(pending);
        }
        for (auto& f : now) {
            f();
        }
    }
};

struct Seen {
    std::vector<io_service_t> matched;
    std::vector<std::pair<io_service_t, natural_t>> messages;
};

void OnMatch(void* refcon, io_iterator_t iterator) {
    auto* seen = static_cast<Seen*>(refcon);
    while (io_service_t s = IOIteratorNext(iterator)) {
        seen->matched.push_back(s);
    }
}

void OnInterest(void* refcon, io_service_t service, natural_t message, void*) {
    static_cast<Seen*>(refcon)->messages.emplace_back(service, message);
}

class IOKitHID : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = IOKitLiveObjectCount();
        IOKitSetRunLoopPerformer([this](std::function<void()> f) {
            std::lock_guard<std::mutex> hold(loop.lock);
            loop.pending.push_back(std::move(f));
        });
        port = IONotificationPortCreate(kIOMasterPortDefault);
    }
    void TearDown() override {
        for (io_object_t o : held) {
            IOObjectRelease(o);
        }
        for (io_service_t s : seen.matched) {
            IOObjectRelease(s);
        }
        IONotificationPortDestroy(port);
        IOKitSetRunLoopPerformer(nullptr);
        EXPECT_EQ(IOKitLiveObjectCount(), baseline);
    }
    io_iterator_t watchHID() {
        io_iterator_t it = 0;
        EXPECT_EQ(IOServiceAddMatchingNotification(port, kIOFirstMatchNotification,
                                                   IOServiceMatching("IOHIDDevice"), OnMatch, &seen,
                                                   &it),
                  kIOReturnSuccess);
        held.push_back(it);
        OnMatch(&seen, it); // what is present now, as a first-match client does
        return it;
    }
    // The matched service's HID device interface, opened.
    IOHIDDeviceInterface122** openInterface(io_service_t service) {
        IOCFPlugInInterface** plugIn = nullptr;
        std::int32_t score = 0;
        EXPECT_EQ(IOCreatePlugInInterfaceForService(service, kIOHIDDeviceUserClientTypeID,
                                                    kIOCFPlugInInterfaceID, &plugIn, &score),
                  kIOReturnSuccess);
        if (plugIn == nullptr) {
            return nullptr;
        }
        IOHIDDeviceInterface122** hid = nullptr;
        EXPECT_EQ((*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOHIDDeviceInterfaceID122),
                                            reinterpret_cast<LPVOID*>(&hid)),
                  S_OK);
        (*plugIn)->Release(plugIn);
        return hid;
    }

    TestLoop loop;
    Seen seen;
    IONotificationPortRef port = nullptr;
    std::vector<io_object_t> held;
    std::size_t baseline = 0;
};

TEST_F(IOKitHID, FirstMatchNamesPresentAndLaterDevices) {
    IOKitFakeHIDDevice present(kVendor, kProduct);
    present.plugIn();
    CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(port),
                       kCFRunLoopDefaultMode);
    watchHID();
    ASSERT_EQ(seen.matched.size(), 1u);
    IOKitFakeHIDDevice later(kVendor, 0x1234);
    later.plugIn();
    EXPECT_EQ(seen.matched.size(), 1u) << "delivered before the loop ran";
    loop.runOnce();
    ASSERT_EQ(seen.matched.size(), 2u);
    CFMutableDictionaryRef props = nullptr;
    ASSERT_EQ(IORegistryEntryCreateCFProperties(seen.matched[1], &props, kCFAllocatorDefault, 0),
              kIOReturnSuccess);
    int product = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(props, CFSTR("ProductID"))),
                     kCFNumberIntType, &product);
    EXPECT_EQ(product, 0x1234);
    CFRelease(props);
    io_string_t path;
    ASSERT_EQ(IORegistryEntryGetPath(seen.matched[1], kIOServicePlane, path), kIOReturnSuccess);
    EXPECT_EQ(std::string(path).rfind("IOService:/IOHIDDevice@", 0), 0u);
}

TEST_F(IOKitHID, NotificationsWaitForThePortsSource) {
    watchHID();
    IOKitFakeHIDDevice radio(kVendor, kProduct);
    radio.plugIn();
    loop.runOnce();
    EXPECT_TRUE(seen.matched.empty());
    CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(port),
                       kCFRunLoopDefaultMode);
    loop.runOnce();
    EXPECT_EQ(seen.matched.size(), 1u);
}

TEST_F(IOKitHID, ReleasedIteratorEndsTheNotification) {
    CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(port),
                       kCFRunLoopDefaultMode);
    io_iterator_t it = watchHID();
    IOObjectRelease(it);
    held.clear();
    IOKitFakeHIDDevice radio(kVendor, kProduct);
    radio.plugIn();
    loop.runOnce();
    EXPECT_TRUE(seen.matched.empty());
}

TEST_F(IOKitHID, PullingOutSendsTerminatedForTheWatchedService) {
    CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(port),
                       kCFRunLoopDefaultMode);
    IOKitFakeHIDDevice radio(kVendor, kProduct);
    radio.plugIn();
    watchHID();
    ASSERT_EQ(seen.matched.size(), 1u);
    io_object_t interest = 0;
    ASSERT_EQ(IOServiceAddInterestNotification(port, seen.matched[0], kIOGeneralInterest,
                                               OnInterest, &seen, &interest),
              kIOReturnSuccess);
    held.push_back(interest);
    radio.pullOut();
    loop.runOnce();
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0].first, seen.matched[0]);
    EXPECT_EQ(seen.messages[0].second, kIOMessageServiceIsTerminated);
    radio.plugIn(); // back again: a new first match
    loop.runOnce();
    EXPECT_EQ(seen.matched.size(), 2u);
}

TEST_F(IOKitHID, OutputReportReachesTheDeviceWhileOpen) {
    IOKitFakeHIDDevice radio(kVendor, kProduct);
    radio.plugIn();
    watchHID();
    ASSERT_EQ(seen.matched.size(), 1u);
    IOHIDDeviceInterface122** hid = openInterface(seen.matched[0]);
    ASSERT_NE(hid, nullptr);
    std::uint8_t tune[6] = {0xC0, 0x00, 0x1E, 0xB3, 0x00, 0x00};
    EXPECT_EQ(
        (*hid)->setReport(hid, kIOHIDReportTypeOutput, 0, tune, 6, 1000, nullptr, nullptr, nullptr),
        kIOReturnNotOpen);
    ASSERT_EQ((*hid)->open(hid, 0), kIOReturnSuccess);
    EXPECT_TRUE(radio.isOpen());
    EXPECT_EQ(
        (*hid)->setReport(hid, kIOHIDReportTypeOutput, 0, tune, 6, 1000, nullptr, nullptr, nullptr),
        kIOReturnSuccess);
    radio.refuseReports(kIOReturnNoDevice);
    EXPECT_EQ(
        (*hid)->setReport(hid, kIOHIDReportTypeOutput, 0, tune, 6, 1000, nullptr, nullptr, nullptr),
        kIOReturnNoDevice);
    EXPECT_EQ((*hid)->close(hid), kIOReturnSuccess);
    EXPECT_FALSE(radio.isOpen());
    (*hid)->Release(hid);

    auto reports = radio.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, kIOHIDReportTypeOutput);
    EXPECT_EQ(reports[0].reportID, 0u);
    EXPECT_EQ(reports[0].timeoutMS, 1000u);
    EXPECT_EQ(reports[0].bytes, std::vector<std::uint8_t>(tune, tune + 6));
}

TEST_F(IOKitHID, ReleasingAnOpenInterfaceClosesTheDevice) {
    IOKitFakeHIDDevice radio(kVendor, kProduct);
    radio.plugIn();
    watchHID();
    IOHIDDeviceInterface122** hid = openInterface(seen.matched.at(0));
    ASSERT_EQ((*hid)->open(hid, 0), kIOReturnSuccess);
    (*hid)->Release(hid);
    EXPECT_FALSE(radio.isOpen());
}

TEST_F(IOKitHID, OnlyHIDServicesOfferTheInterface) {
    auto plain = IOKitRegisterService("test_NotHID", std::make_shared<IOKitService>());
    io_service_t service =
        IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("test_NotHID"));
    IOCFPlugInInterface** plugIn = nullptr;
    std::int32_t score = 0;
    EXPECT_EQ(IOCreatePlugInInterfaceForService(service, kIOHIDDeviceUserClientTypeID,
                                                kIOCFPlugInInterfaceID, &plugIn, &score),
              kIOReturnUnsupported);
    EXPECT_EQ(plugIn, nullptr);
    IOObjectRelease(service);
    IOKitUnregisterService(plain);

    IOKitFakeHIDDevice radio(kVendor, kProduct);
    radio.plugIn();
    watchHID();
    ASSERT_EQ(IOCreatePlugInInterfaceForService(seen.matched.at(0), kIOHIDDeviceUserClientTypeID,
                                                kIOCFPlugInInterfaceID, &plugIn, &score),
              kIOReturnSuccess);
    LPVOID other = reinterpret_cast<LPVOID>(1);
    EXPECT_EQ(
        (*plugIn)->QueryInterface(plugIn, CFUUIDGetUUIDBytes(kIOHIDDeviceUserClientTypeID), &other),
        E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    (*plugIn)->Release(plugIn);
}

TEST(IOKitHIDWatcher, WithoutTheDeviceRegistersNothing) {
    // No radio is attached where the tests run; a vendor and product nobody uses.
    auto watcher = IOKitHIDWatcher::Start(0xFFFE, 0xFFFE);
    ASSERT_NE(watcher, nullptr);
    io_iterator_t it = 0;
    ASSERT_EQ(
        IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOHIDDevice"), &it),
        kIOReturnSuccess);
    EXPECT_EQ(IOIteratorNext(it), MACH_PORT_NULL);
    IOObjectRelease(it);
}

} // namespace
