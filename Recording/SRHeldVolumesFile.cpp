#include "SRHeldVolumesFile.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/PropertyList.h"
#include "Foundation/ProcessLock.h"
#include "Utils/SRProductInfo.h"

#include <cmath>
#include <utility>

namespace {

constexpr const char* kBefore = "Before";
constexpr const char* kLeft = "Left";
// A device has a master and its channels; more is no file of ours.
constexpr std::size_t kMaxVolumes = 65;
// Volumes in decibels that no input has.
constexpr double kLowestDecibels = -200.0;
constexpr double kHighestDecibels = 60.0;

Foundation::Array arrayOf(const std::vector<Float32>& volumes) {
    Foundation::Array array;
    for (Float32 v : volumes)
        array.emplace_back(double(v));
    return array;
}

// The volumes under key, bounded; none when the entry is damaged.
std::optional<std::vector<Float32>> volumesOf(const Foundation::Dictionary& entry,
                                              const char* key) {
    const Foundation::Value* value = entry.find(key);
    const Foundation::Array* array = value ? value->array() : nullptr;
    if (!array || array->empty() || array->size() > kMaxVolumes)
        return std::nullopt;
    std::vector<Float32> volumes;
    for (const Foundation::Value& v : *array) {
        const std::optional<double> decibels = v.real();
        if (!decibels || !std::isfinite(*decibels) || *decibels < kLowestDecibels ||
            *decibels > kHighestDecibels)
            return std::nullopt;
        volumes.push_back(Float32(*decibels));
    }
    return volumes;
}

} // namespace

SRHeldVolumesFile::SRHeldVolumesFile(std::string path) : mPath(std::move(path)) {}

std::string SRHeldVolumesFile::defaultPath() {
    return Foundation::Folders::cachesFolder() + "/" + kSRBundleIdentifier + "/Input Volumes.plist";
}

void SRHeldVolumesFile::giveBackLeft() {
    std::optional<Foundation::Value> stored = Foundation::PropertyList::readFile(mPath);
    const Foundation::Dictionary* entries = stored ? stored->dictionary() : nullptr;
    for (const std::string& uid : entries ? entries->keys() : std::vector<std::string>{}) {
        const Foundation::Dictionary* entry = entries->find(uid)->dictionary();
        AudioDeviceID device = 0;
        if (!entry || AI_GetDeviceWithUID(uid, &device) != noErr)
            continue;
        const auto before = volumesOf(*entry, kBefore);
        const auto left = volumesOf(*entry, kLeft);
        if (before && left && before->size() == left->size())
            SRInputVolumes::giveBack(device, *before, *left);
    }
    mEntries = Foundation::Dictionary();
    mUIDs.clear();
    Foundation::FileManager::removeItem(mPath);
}

void SRHeldVolumesFile::held(AudioDeviceID device, const std::vector<Float32>& before,
                             const std::vector<Float32>& left) {
    std::string& uid = mUIDs[device];
    if (uid.empty() && (AI_GetDeviceUID(device, &uid) != noErr || uid.empty())) {
        mUIDs.erase(device);
        return;
    }
    Foundation::Dictionary entry;
    entry.set(kBefore, arrayOf(before));
    entry.set(kLeft, arrayOf(left));
    mEntries.set(uid, Foundation::Value(std::move(entry)));
    write();
}

void SRHeldVolumesFile::givenBack(AudioDeviceID device) {
    const auto found = mUIDs.find(device);
    if (found == mUIDs.end())
        return;
    mEntries.remove(found->second);
    mUIDs.erase(found);
    write();
}

void SRHeldVolumesFile::write() const {
    if (mEntries.empty()) {
        Foundation::FileManager::removeItem(mPath);
        return;
    }
    const std::string folder = mPath.substr(0, mPath.rfind('/'));
    if (Foundation::makePrivateFolder(folder))
        Foundation::PropertyList::writeFile(mPath, Foundation::Value(mEntries),
                                            Foundation::PropertyListFormat::Xml);
}
