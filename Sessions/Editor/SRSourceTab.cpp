#include "SRSourceTab.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "SREditorMeters.h"
#include "Utils/SRUtils.h"

#include <cmath>
#include <cstdio>

const char* SRSourceTab::kRadioWarningTitle = "Are you sure you wish to select the RadioSHARK?";
const char* SRSourceTab::kRadioWarningMessage =
    "Sonarel Pro may interfere with the RadioSHARK's software.";
const char* SRSourceTab::kRadioWarningCheckBox = "Do not show again";

namespace {
constexpr const char* kDoNotShowKey = "DoNotShowRadioSharkWarning";
// Closer to 0 dB than this, the readout says the normal level.
constexpr double kUnityDecibels = 0.05;
} // namespace

std::string SRSourceTab::gainReadout(float gain, const std::optional<AudioValueRange>& range) {
    if (!range)
        return {};
    const float level = SRSession::deviceLevel(gain);
    if (level <= 0.0f)
        return "\u2212\u221e dB"; // turned all the way down: silence
    const double scalar = AI_GainOfLevel(*range, level);
    const double decibels = range->mMinimum + scalar * (range->mMaximum - range->mMinimum);
    if (std::fabs(decibels) < kUnityDecibels)
        return "0.0 dB";
    char text[32];
    std::snprintf(text, sizeof text, "%s%.1f dB", decibels > 0 ? "+" : "\u2212",
                  std::fabs(decibels));
    return text;
}

SRSourceTab::SRSourceTab(Foundation::UserDefaults& defaults, SREditorMeters& meters, Hooks hooks,
                         std::string defaultDeviceTitle)
    : mDefaults(defaults), mMeters(meters), mHooks(std::move(hooks)),
      mDefaultDeviceTitle(std::move(defaultDeviceTitle)) {
    updateAudioDeviceMenu();
}

void SRSourceTab::updateAudioDeviceMenu() {
    mDevices.clear();
    DeviceItem fallback;
    fallback.title = mDefaultDeviceTitle;
    fallback.hasDictionary = true;
    fallback.uid = kSRDefaultDevice;
    mDevices.push_back(fallback);
    DeviceItem separator;
    separator.separator = true;
    separator.enabled = false;
    mDevices.push_back(separator);

    std::vector<std::string> names;
    std::vector<std::string> uids;
    UInt32 count = 0;
    if (AI_GetListOfInputDevices(&names, &uids, &count) != noErr || names.size() != count ||
        uids.size() != count)
        return;
    for (UInt32 i = 0; i < count; ++i) {
        DeviceItem device;
        device.title = names[i];
        device.hasDictionary = true;
        device.uid = uids[i];
        std::vector<std::string> sourceNames;
        std::vector<UInt32> sourceIDs;
        UInt32 sources = 0;
        const bool listed =
            AI_GetListOfDataSources(uids[i], true, &sourceNames, &sourceIDs, &sources) == noErr;
        if (listed) {
            device.enabled = false;
            device.tag = kHeadingTag;
        }
        mDevices.push_back(device);
        if (!listed)
            continue;
        for (std::size_t s = 0; s < sourceIDs.size() && s < sourceNames.size(); ++s) {
            DeviceItem source;
            source.title = sourceNames[s];
            source.hasDictionary = true;
            source.uid = uids[i];
            source.sourceID = sourceIDs[s];
            source.indentation = 1;
            mDevices.push_back(source);
        }
    }
}

bool SRSourceTab::recordsRadio() const {
    if (mSession == nullptr || !mSession->recFromMicAudio())
        return false;
    const auto uid = mSession->inputDeviceUID();
    return uid && SRUtils::isRadioShark(&*uid);
}

SRSourceTab::Display SRSourceTab::updateSourceTab() {
    Display shown;
    if (mSession == nullptr)
        return shown;
    const bool kext = mHooks.kextAvailable ? mHooks.kextAvailable() : SRUtils::isKextAvailable();
    shown.sourceItemEnabled = {kext, true, kext};
    shown.quitOnStop = mSession->quitPreProcOnStop();
    shown.playThruEnabled = !mSession->recFromMacAudio();
    shown.playThruChecked = mMeters.isPlayingThru();
    if (mSession->recFromMicAudio()) {
        const std::string uid = mSession->inputDeviceUID().value_or(kSRDefaultDevice);
        const std::string name = mSession->inputDeviceName().value_or("");
        if (uid == kSRDefaultDevice) {
            shown.deviceIndex = 0;
        } else {
            for (std::size_t i = 0; i < mDevices.size() && !shown.deviceIndex; ++i)
                if (!mDevices[i].separator && mDevices[i].title == name)
                    shown.deviceIndex = i;
            if (!shown.deviceIndex) {
                mSession->setInputDeviceUID(std::string(kSRDefaultDevice));
                mSession->setInputDeviceSourceID(0);
                if (mHooks.logWarning)
                    mHooks.logWarning("Selected Input Unavailable",
                                      "The default input device will be used instead.");
            }
        }
        shown.deviceViewShown = true;
        shown.radioViewShown = recordsRadio();
    }
    shown.gain = mSession->gain();
    // The gain can be set where its device has a volume range, also before the meters run.
    const std::optional<AudioValueRange> range = mMeters.gainRange();
    shown.gainEnabled = mMeters.gainSupported() || range.has_value();
    shown.gainReadout = gainReadout(shown.gain, range);
    shown.trimMethodTag = mSession->trimMethod();
    shown.trimEnabled = mSession->trimMethod() != 0;
    shown.trimSliderValue = shown.trimEnabled ? mSession->trimLevel() : 0.0f;
    const bool mac = mSession->recFromMacAudio();
    const bool mic = mSession->recFromMicAudio();
    if (mac || mic) {
        shown.sourceIndex = mac && mic ? 2 : mac ? 0 : 1;
        const bool inputOnly = !mac;
        shown.playThruEnabled = inputOnly;
        if (mHooks.playThruAvailable)
            mHooks.playThruAvailable(inputOnly);
    }
    return shown;
}

void SRSourceTab::changeInputSource(int tag) {
    if (mSession == nullptr)
        return;
    mSession->setRecFromMacAudio(tag != kInputDevice);
    mSession->setRecFromMicAudio(tag != kMacAudio);
    if (mHooks.refreshAll)
        mHooks.refreshAll();
    if (mHooks.sizeSourceTab)
        mHooks.sizeSourceTab();
    mMeters.runGainMeters();
    mMeters.stopPlayThru();
}

bool SRSourceTab::showRadioSharkWarning() {
    if (mDefaults.boolForKey(kDoNotShowKey))
        return true;
    bool doNotShow = false;
    const bool ok = mHooks.radioWarningDialog ? mHooks.radioWarningDialog(&doNotShow) : true;
    mDefaults.setBool(kDoNotShowKey, doNotShow);
    return ok;
}

void SRSourceTab::changeInputDevice(std::optional<std::size_t> index) {
    if (mSession == nullptr || !index || *index >= mDevices.size())
        return;
    const DeviceItem& item = mDevices[*index];
    if (item.hasDictionary) {
        const bool refused = SRUtils::isRadioShark(&item.uid) && !showRadioSharkWarning();
        if (!refused) {
            mSession->setInputDeviceName(item.title);
            mSession->setInputDeviceUID(item.uid);
            mSession->setInputDeviceSourceID(item.sourceID);
        }
    } else {
        mSession->setInputDeviceName(item.title);
        mSession->setInputDeviceUID(std::string(kSRDefaultDevice));
        mSession->setInputDeviceSourceID(0);
    }
    mMeters.runGainMeters();
    if (mHooks.refreshAll)
        mHooks.refreshAll();
    if (mHooks.sizeSourceTab)
        mHooks.sizeSourceTab();
}

void SRSourceTab::adjustGain(float value) {
    if (mSession == nullptr)
        return;
    mSession->setGain(value);
    mMeters.setGain(value);
}

void SRSourceTab::adjustTrim(float value) {
    if (mSession == nullptr)
        return;
    mSession->setTrimLevel(value);
    mMeters.updateMeters();
}

void SRSourceTab::changeTrimMethod(std::uint32_t tag) {
    if (mSession == nullptr)
        return;
    mSession->setTrimMethod(tag);
    if (mHooks.refreshAll)
        mHooks.refreshAll();
}

void SRSourceTab::updateRadio(float station, std::uint32_t band) {
    if (mSession == nullptr)
        return;
    mSession->setBand(band);
    mSession->setStation(station);
    mMeters.retuneRadio();
}

void SRSourceTab::playThru(bool checked) {
    if (checked)
        mMeters.startPlayThru();
    else
        mMeters.stopPlayThru();
    if (mHooks.refreshAll)
        mHooks.refreshAll();
}
