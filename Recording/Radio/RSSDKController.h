#pragma once
// Tunes the USB radio receiver (FM or AM) and sets its light intensity and red light through
// six-byte HID output reports. Watches for the radio from construction: the first one found is
// held until it goes away, and a later first match holds it again. Every operation and every
// notification runs on the main thread (the run loop that was current at findRSDevice).

#include "IOKit/IOHIDLib.h"
#include "IOKit/IOKitLib.h"
#include "IOKit/IONotificationPort.h"

#include <cstdint>
#include <memory>
#include <string>

class IOKitHIDWatcher;

// The radio panel's controls as plain values: the station slider, the band button and the three
// text fields. The controller's panel actions read and write it.
struct RSSDKPanel {
    double sliderValue = 0.0;
    double sliderMaximum = 206.0;
    bool bandButtonOn = false; // on = AM
    std::string bandButtonTitle = "FM";
    std::string frequencyText = "87.5";
    std::string lowFrequencyText = "87.5";
    std::string highFrequencyText = "108.1";
};

class RSSDKController {
public:
    static constexpr std::uint16_t kVendorID = 0x077d;
    static constexpr std::uint16_t kProductID = 0x627a;
    static constexpr std::uint32_t kReportSize = 6;
    static constexpr std::uint32_t kReportTimeoutMS = 1000;
    static constexpr std::uint32_t kBandFM = 1;
    static constexpr std::uint32_t kBandAM = 2;

    enum class Backend {
        HIDRaw,    // the radios the device manager reports, followed on hot-plug
        InProcess, // only the HID services this process registers (the tests' fake radio)
    };

    explicit RSSDKController(Backend backend = Backend::HIDRaw);
    ~RSSDKController(); // releases the held interface, the service and the notifications
    RSSDKController(const RSSDKController&) = delete;
    RSSDKController& operator=(const RSSDKController&) = delete;

    IOReturn findRSDevice();
    IOReturn testAddedDevice(io_service_t service);
    static std::uint16_t getIDWithDictionary(CFDictionaryRef dict, const char* key);
    void deviceConnected(io_service_t service, IOHIDDeviceInterface122** interface);
    void deviceDisconnected(io_service_t service);

    // The tuning code and the tune report of a frequency (tenths of a MHz for FM, kHz for AM).
    static std::uint16_t tuningCode(std::int32_t frequency, std::int32_t band);
    void setFrequency(std::int32_t frequency, std::int32_t band);
    void setLightIntensity(std::uint8_t level);
    void setRedLight(bool on);
    IOReturn sendUSBReport(const std::uint8_t* bytes, std::uint32_t size);
    IOReturn openInterface();
    IOReturn closeInterface();

    // Panel actions: the slider moved, the band button was pressed.
    void changeFrequency(RSSDKPanel& panel);
    void changeBand(RSSDKPanel& panel);

    bool deviceConnected() const { return mDeviceConnected; }
    float lastFMChannel() const { return mLastFMChannel; }
    std::uint32_t lastAMChannel() const { return mLastAMChannel; }

private:
    void releaseHeld();

    Backend mBackend;
    std::unique_ptr<IOKitHIDWatcher> mWatcher;
    io_object_t mDevNotification = 0;
    bool mDeviceConnected = false;
    IOHIDDeviceInterface122** mHIDInterface = nullptr;
    io_service_t mUSBDevice = 0;
    IONotificationPortRef mNotifyPort = nullptr;
    io_iterator_t mMatchIterator = 0;
    float mLastFMChannel = 87.5f;
    std::uint32_t mLastAMChannel = 530;
};

// IOKit call-backs; refcon is the controller.
void RSSDK_DevicesMatched(void* refcon, io_iterator_t iterator);
void RSSDK_DeviceInterest(void* refcon, io_service_t service, natural_t messageType,
                          void* messageArgument);
