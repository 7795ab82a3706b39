#include "RSSDKController.h"

#include "Foundation/RunLoop.h"
#include "IOKit/IOKitHIDWatcher.h"
#include "IOKit/IOKitServices.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

using Report = std::array<std::uint8_t, RSSDKController::kReportSize>;

std::string formatFM(float station) {
    char text[32];
    std::snprintf(text, sizeof text, "%3.1f", static_cast<double>(station));
    return text;
}

std::int32_t fmArgument(float station) {
    return static_cast<std::int32_t>(station * 10.0f);
}

} // namespace

RSSDKController::RSSDKController(Backend backend) : mBackend(backend) {
    if (mBackend == Backend::HIDRaw) {
        // Hot-plug events arrive on the watcher's thread; the radio's notifications belong to
        // the main run loop.
        IOKitSetRunLoopPerformer([](std::function<void()> block) {
            Foundation::performOnMainThread(std::move(block), false);
        });
        mWatcher = IOKitHIDWatcher::Start(kVendorID, kProductID);
    }
    (void)findRSDevice();
}

RSSDKController::~RSSDKController() {
    releaseHeld();
    if (mUSBDevice != 0) {
        IOObjectRelease(mUSBDevice);
        mUSBDevice = 0;
    }
    if (mMatchIterator != 0) {
        IOObjectRelease(mMatchIterator);
    }
    if (mNotifyPort != nullptr) {
        IONotificationPortDestroy(mNotifyPort);
    }
    mWatcher.reset();
}

IOReturn RSSDKController::findRSDevice() {
    mach_port_t master = 0;
    IOReturn status = IOMasterPort(MACH_PORT_NULL, &master);
    if (status != kIOReturnSuccess) {
        return status;
    }
    CFMutableDictionaryRef matching = IOServiceMatching("IOHIDDevice");
    if (matching == nullptr) {
        return kIOReturnError;
    }
    if (mNotifyPort == nullptr) {
        mNotifyPort = IONotificationPortCreate(master);
    }
    if (mMatchIterator != 0) { // watching already (awakeFromNib after init)
        CFRelease(matching);
        return kIOReturnSuccess;
    }
    status = IOServiceAddMatchingNotification(mNotifyPort, kIOFirstMatchNotification, matching,
                                              RSSDK_DevicesMatched, this, &mMatchIterator);
    if (status != kIOReturnSuccess) {
        return status;
    }
    RSSDK_DevicesMatched(this, mMatchIterator);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(mNotifyPort),
                       kCFRunLoopDefaultMode);
    return kIOReturnSuccess;
}

void RSSDK_DevicesMatched(void* refcon, io_iterator_t iterator) {
    auto* controller = static_cast<RSSDKController*>(refcon);
    while (io_service_t service = IOIteratorNext(iterator)) {
        if (controller->testAddedDevice(service) != kIOReturnSuccess) {
            IOObjectRelease(service);
        }
    }
}

void RSSDK_DeviceInterest(void* refcon, io_service_t service, natural_t messageType, void*) {
    if (messageType == kIOMessageServiceIsTerminated) {
        static_cast<RSSDKController*>(refcon)->deviceDisconnected(service);
    }
}

std::uint16_t RSSDKController::getIDWithDictionary(CFDictionaryRef dict, const char* key) {
    if (dict == nullptr || key == nullptr) {
        return 0xFFFF;
    }
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    const void* value = CFDictionaryGetValue(dict, name);
    CFRelease(name);
    if (value == nullptr) {
        return 0xFFFF;
    }
    std::int16_t number = 0;
    if (CFGetTypeID(value) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt16Type, &number)) {
        return 0xFFFE;
    }
    return static_cast<std::uint16_t>(number);
}

IOReturn RSSDKController::testAddedDevice(io_service_t service) {
    // A second radio is not watched: its interest notification would take the place of the
    // held radio's, and its departure would drop the radio still plugged in.
    if (mDeviceConnected) {
        return kIOReturnBusy;
    }
    IOCFPlugInInterface** plugIn = nullptr;
    std::int32_t score = 0;
    IOReturn status = IOCreatePlugInInterfaceForService(service, kIOHIDDeviceUserClientTypeID,
                                                        kIOCFPlugInInterfaceID, &plugIn, &score);
    if (status != kIOReturnSuccess || plugIn == nullptr) {
        return status != kIOReturnSuccess ? status : kIOReturnError;
    }
    IOHIDDeviceInterface122** hid = nullptr;
    HRESULT result = (*plugIn)->QueryInterface(
        plugIn, CFUUIDGetUUIDBytes(kIOHIDDeviceInterfaceID122), reinterpret_cast<LPVOID*>(&hid));
    if (result != S_OK || hid == nullptr) {
        (*plugIn)->Release(plugIn);
        return result != S_OK ? result : kIOReturnError;
    }
    io_string_t path;
    status = IORegistryEntryGetPath(service, kIOServicePlane, path);
    if (status != kIOReturnSuccess) {
        (*hid)->Release(hid);
        (*plugIn)->Release(plugIn);
        return status;
    }
    CFMutableDictionaryRef properties = nullptr;
    IORegistryEntryCreateCFProperties(service, &properties, kCFAllocatorDefault, 0);
    std::uint16_t vendor = getIDWithDictionary(properties, "VendorID");
    std::uint16_t product = getIDWithDictionary(properties, "ProductID");
    status = kIOReturnError;
    if (vendor == kVendorID && product == kProductID) {
        status = IOServiceAddInterestNotification(mNotifyPort, service, kIOGeneralInterest,
                                                  RSSDK_DeviceInterest, this, &mDevNotification);
        if (status == kIOReturnSuccess) {
            deviceConnected(service, hid);
            hid = nullptr; // held now
        }
    }
    if (hid != nullptr) {
        (*hid)->Release(hid);
    }
    if (properties != nullptr) {
        CFRelease(properties);
    }
    (*plugIn)->Release(plugIn);
    return status;
}

void RSSDKController::deviceConnected(io_service_t service, IOHIDDeviceInterface122** interface) {
    if (mDeviceConnected) {
        return;
    }
    mUSBDevice = service;
    mHIDInterface = interface;
    mDeviceConnected = true;
}

void RSSDKController::releaseHeld() {
    if (mHIDInterface != nullptr) {
        (*mHIDInterface)->Release(mHIDInterface);
        mHIDInterface = nullptr;
    }
    if (mDevNotification != 0) {
        IOObjectRelease(mDevNotification);
        mDevNotification = 0;
    }
    mDeviceConnected = false;
}

void RSSDKController::deviceDisconnected(io_service_t service) {
    if (!mDeviceConnected || service != mUSBDevice) {
        return;
    }
    releaseHeld();
    mUSBDevice = 0;
    IOObjectRelease(service);
}

std::uint16_t RSSDKController::tuningCode(std::int32_t frequency, std::int32_t band) {
    if (band == static_cast<std::int32_t>(kBandFM)) {
        auto kHz = static_cast<std::int32_t>(static_cast<float>(frequency) * 100.0f);
        auto code = static_cast<std::uint16_t>(static_cast<std::int32_t>((kHz + 10700) / 12.5));
        return static_cast<std::uint16_t>(code + 3);
    }
    return static_cast<std::uint16_t>(frequency + 450);
}

void RSSDKController::setFrequency(std::int32_t frequency, std::int32_t band) {
    std::uint16_t code = tuningCode(frequency, band);
    Report report{0xC0, static_cast<std::uint8_t>(band == 2 ? 0x10 : 0x00),
                  static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF)};
    (void)sendUSBReport(report.data(), kReportSize);
}

void RSSDKController::setLightIntensity(std::uint8_t level) {
    Report report{0xA0, level};
    (void)sendUSBReport(report.data(), kReportSize);
}

void RSSDKController::setRedLight(bool on) {
    Report report{static_cast<std::uint8_t>(on ? 0xA9 : 0xA8)};
    (void)sendUSBReport(report.data(), kReportSize);
}

IOReturn RSSDKController::sendUSBReport(const std::uint8_t* bytes, std::uint32_t size) {
    if (openInterface() != kIOReturnSuccess) {
        return -1;
    }
    IOReturn status =
        (*mHIDInterface)
            ->setReport(mHIDInterface, kIOHIDReportTypeOutput, 0, const_cast<std::uint8_t*>(bytes),
                        size, kReportTimeoutMS, nullptr, nullptr, nullptr);
    closeInterface();
    return status;
}

IOReturn RSSDKController::openInterface() {
    if (mHIDInterface == nullptr) {
        return -1;
    }
    return (*mHIDInterface)->open(mHIDInterface, 0);
}

IOReturn RSSDKController::closeInterface() {
    if (mHIDInterface == nullptr) {
        return -1;
    }
    return (*mHIDInterface)->close(mHIDInterface);
}

void RSSDKController::changeFrequency(RSSDKPanel& panel) {
    if (std::atoi(panel.lowFrequencyText.c_str()) > 109) {
        mLastAMChannel = static_cast<std::uint32_t>(panel.sliderValue * 10.0 + 530.0);
        panel.frequencyText = std::to_string(mLastAMChannel);
        setFrequency(static_cast<std::int32_t>(mLastAMChannel), kBandAM);
    } else {
        mLastFMChannel = static_cast<float>(panel.sliderValue / 10.0 + 87.5);
        panel.frequencyText = formatFM(mLastFMChannel);
        setFrequency(fmArgument(mLastFMChannel), kBandFM);
    }
}

void RSSDKController::changeBand(RSSDKPanel& panel) {
    if (panel.bandButtonOn) {
        panel.lowFrequencyText = "530";
        panel.highFrequencyText = "1710";
        panel.frequencyText = std::to_string(mLastAMChannel);
        panel.sliderMaximum = 118.0;
        panel.sliderValue = (static_cast<double>(mLastAMChannel) - 530.0) / 10.0;
        setFrequency(static_cast<std::int32_t>(mLastAMChannel), kBandAM);
        panel.bandButtonTitle = "AM";
    } else {
        panel.lowFrequencyText = "87.5";
        panel.highFrequencyText = "108.1";
        panel.frequencyText = formatFM(mLastFMChannel);
        panel.sliderMaximum = 206.0;
        panel.sliderValue = (static_cast<double>(mLastFMChannel) - 87.5) * 10.0;
        setFrequency(fmArgument(mLastFMChannel), kBandFM);
        panel.bandButtonTitle = "FM";
    }
}
