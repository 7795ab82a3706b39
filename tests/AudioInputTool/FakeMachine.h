#pragma once
// The scripted machine of the device-utility tests: a built-in microphone (input only, two
// data sources, -40..0 dB), a USB output-only device, a four-channel interface with a fixed
// volume, a device without volume, and the rate ranges the test asks for.

#include "CoreAudio/FakeHAL.h"

#include <string>
#include <vector>

namespace fake_machine {

inline CoreAudio::FakeDevice Microphone() {
    CoreAudio::FakeDevice d;
    d.uid = "BuiltInMicrophone";
    d.name = "Built-in Microphone";
    d.inputChannels = 1;
    d.decibels = {-40.0, 0.0};
    d.inputSources = {{FourCharCodeOf("imic"), "Internal microphone"},
                      {FourCharCodeOf("line"), "Line In"}};
    return d;
}

inline CoreAudio::FakeDevice UsbOutput() {
    CoreAudio::FakeDevice d;
    d.uid = "USBOutput";
    d.name = "USB Speakers";
    d.outputChannels = 2;
    return d;
}

inline CoreAudio::FakeDevice Interface() {
    CoreAudio::FakeDevice d;
    d.uid = "Interface";
    d.name = "Four Channel Interface";
    d.inputChannels = 4;
    d.outputChannels = 2;
    d.decibels = {-6.0, -6.0}; // a fixed volume: the range has no width
    d.volumeDecibels = -6.0f;
    d.stereoPair[0] = 3;
    d.stereoPair[1] = 4;
    return d;
}

inline CoreAudio::FakeDevice NoVolume() {
    CoreAudio::FakeDevice d;
    d.uid = "NoVolume";
    d.name = "Line Input";
    d.inputChannels = 2;
    d.hasVolume = false;
    return d;
}

// A device whose nominal rate ranges end at the given rates, in that order.
inline CoreAudio::FakeDevice WithRates(const std::string& uid, const std::vector<double>& ends) {
    CoreAudio::FakeDevice d;
    d.uid = uid;
    d.name = uid;
    d.inputChannels = 2;
    d.rates.clear();
    for (double end : ends)
        d.rates.push_back({8000.0, end});
    d.nominalRate = ends.empty() ? 44100.0 : ends.front();
    return d;
}

inline void Install() {
    CoreAudio::FakeHardware hardware;
    hardware.devices = {Microphone(), UsbOutput(), Interface(), NoVolume()};
    hardware.pacing = CoreAudio::FakeHardware::Pacing::AsFastAsPulled;
    CoreAudio::FakeHALInstall(hardware);
}

} // namespace fake_machine
