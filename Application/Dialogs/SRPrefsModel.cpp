#include "SRPrefsModel.h"

#include "SRPrefsDeviceItem.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/NotificationCenter.h"
#include "SRSaveFolderList.h"

namespace {
SRPrefsModel::DeviceItem defaultDeviceItem() {
    return {Foundation::localizedString("Default Output Device"), {}, false};
}
} // namespace

std::optional<SROutputDevices> SRPrefsModel::listOutputDevices() {
    SROutputDevices devices;
    UInt32 count = 0;
    if (AI_GetListOfOutputDevices(&devices.names, &devices.uids, &count) != 0) {
        return std::nullopt;
    }
    devices.count = count;
    return devices;
}

std::string SRPrefsModel::defaultScratchPath() {
    return Foundation::FileManager::expandTilde(Foundation::Folders::cachesFolder() + "/" +
                                                kSRBundleIdentifier + "/Temporary Items");
}

SRPrefsModel::SRPrefsModel(Foundation::UserDefaults& defaults, DeviceLister lister)
    : mDefaults(defaults), mLister(std::move(lister)) {
    mDeviceItems = {defaultDeviceItem(), {"", {}, true}};
}

SRPrefsModel::~SRPrefsModel() = default;

bool SRPrefsModel::isFirstRun() const {
    return !mDefaults.objectForKey(kSRSonarelFirstRun) || mDefaults.boolForKey(kSRSonarelFirstRun);
}

void SRPrefsModel::awakeFromNib() {
    if (isFirstRun()) {
        floatWindow = true;
        animateStatus = true;
        copyToiTunes = false;
    } else {
        floatWindow = mDefaults.boolForKey(kSRFloatWindow);
        animateStatus = mDefaults.boolForKey(kSRAnimateStatus);
        copyToiTunes = mDefaults.boolForKey(kSRCopyToiTunes);
    }
    if (!mDefaults.objectForKey(kSRPlayThruDeviceUID)) {
        mDefaults.setObject(kSRPlayThruDeviceUID, kSRDefaultDevice);
    }
    mDefaults.setObject(kSRFloatWindow, floatWindow);
    mDefaults.setObject(kSRAnimateStatus, animateStatus);
    mDefaults.setObject(kSRCopyToiTunes, copyToiTunes);
    updateAudioDeviceMenu();
    mPlayThruUID = mDefaults.stringForKey(kSRPlayThruDeviceUID).value_or("");
    mPlayThruSourceID = mDefaults.integerForKey(kSRPlayThruDeviceSourceID);
}

void SRPrefsModel::copyKey(const char* from, const char* to) {
    auto value = mDefaults.objectForKey(from);
    mDefaults.setObject(to, value ? *value : Foundation::Value());
}

void SRPrefsModel::open() {
    floatWindow = mDefaults.boolForKey(kSRFloatWindow);
    setScratchPath(mDefaults.stringForKey(kSRScratchPath).value_or(defaultScratchPath()));
    animateStatus = mDefaults.boolForKey(kSRAnimateStatus);
    mPlayThruUID = mDefaults.stringForKey(kSRPlayThruDeviceUID).value_or("");
    mPlayThruSourceID = mDefaults.integerForKey(kSRPlayThruDeviceSourceID);
    copyKey(kSRPlayThruDeviceUID, kSRSelectedPlayThruDeviceUID);
    copyKey(kSRPlayThruDeviceSourceID, kSRSelectedPlayThruDeviceSourceID);
    mEditingSession = SRSession::defaultSession(mDefaults);
    updateAudioDeviceMenu();
}

void SRPrefsModel::okay() {
    mDefaults.setObject(kSRFloatWindow, floatWindow);
    mDefaults.setObject(kSRAnimateStatus, animateStatus);
    mDefaults.setObject(kSRCopyToiTunes, copyToiTunes);
    if (mScratchPath) {
        mDefaults.setObject(kSRScratchPath, *mScratchPath);
    }
    if (mEditingSession) {
        SRSession::storeDefaultSession(*mEditingSession, mDefaults);
    }
    mDefaults.synchronize();
    std::string uid = kSRDefaultDevice;
    std::int64_t source = 0;
    if (mSelectedDevice >= 0 && mSelectedDevice < int(mDeviceItems.size())) {
        if (const Foundation::Dictionary* item =
                mDeviceItems[std::size_t(mSelectedDevice)].device.dictionary()) {
            if (const Foundation::Value* v = item->find(kSRAudioDeviceUID); v && v->string()) {
                uid = *v->string();
            }
            if (const Foundation::Value* v = item->find(kSRAudioDeviceSourceID)) {
                source = v->integer().value_or(0);
            }
        }
    }
    mDefaults.setObject(kSRPlayThruDeviceUID, uid);
    mDefaults.setObject(kSRPlayThruDeviceSourceID, source);
    mDefaults.synchronize();
    Foundation::NotificationCenter::defaultCenter().post(kSRDefaultAudioSettingsChangedName);
}

void SRPrefsModel::cancel() {
    copyKey(kSRPlayThruDeviceUID, kSRSelectedPlayThruDeviceUID);
    copyKey(kSRPlayThruDeviceSourceID, kSRSelectedPlayThruDeviceSourceID);
    Foundation::NotificationCenter::defaultCenter().post(kSRDefaultAudioSettingsChangedName);
}

void SRPrefsModel::setScratchPath(const std::string& path) {
    mScratchPath = Foundation::FileManager::expandTilde(path);
}

std::string SRPrefsModel::scratchDisplayName() const {
    return mScratchPath ? SRSaveFolderList::displayName(*mScratchPath) : std::string();
}

void SRPrefsModel::updateAudioDeviceMenu() {
    mDeviceItems.resize(2);
    auto devices = mLister ? mLister() : std::nullopt;
    if (!devices || devices->count != devices->names.size() ||
        devices->count != devices->uids.size()) {
        return;
    }
    mDeviceItems[0].device =
        Foundation::Dictionary{{kSRAudioDeviceUID, kSRDefaultDevice}, {kSRAudioDeviceSourceID, 0}};
    const auto selectedUID = mDefaults.stringForKey(kSRSelectedPlayThruDeviceUID);
    int selected = 0;
    for (std::size_t i = 0; i < devices->count; ++i) {
        mDeviceItems.push_back({devices->names[i],
                                Foundation::Dictionary{{kSRAudioDeviceUID, devices->uids[i]}},
                                false});
        if (selectedUID && *selectedUID == devices->uids[i]) {
            selected = int(mDeviceItems.size()) - 1;
        }
    }
    mSelectedDevice = selected;
}

void SRPrefsModel::changePlayThruDevice(int index) {
    if (index < 0 || index >= int(mDeviceItems.size())) {
        return;
    }
    mSelectedDevice = index;
    const Foundation::Dictionary* item = mDeviceItems[std::size_t(index)].device.dictionary();
    if (item == nullptr) {
        return;
    }
    if (const Foundation::Value* uid = item->find(kSRAudioDeviceUID)) {
        mDefaults.setObject(kSRSelectedPlayThruDeviceUID, *uid);
    }
    if (const Foundation::Value* source = item->find(kSRAudioDeviceSourceID)) {
        mDefaults.setObject(kSRSelectedPlayThruDeviceSourceID, *source);
    }
}
