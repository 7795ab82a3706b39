#include "Utils/SRUtilsDevices.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"

#include <atomic>

namespace {

std::atomic<SRUtils::KextProbe> gKextProbe{nullptr};

// A float station carries a representation error (98.1 is 98.0999985): this much is allowed
// before truncating, far below a tenth yet above any float error of a station.
constexpr double kStationTolerance = 1e-3;

} // namespace

namespace SRUtils {

bool isRadioShark(const std::string* uid) {
    if (!uid) {
        return false;
    }
    AudioDeviceID device = 0;
    OSStatus status = AI_GetDeviceWithUID(*uid, &device);
    bool failed = status != 0;
    if (device == 0) {
        failed = AI_GetDefaultDevice(&device) != 0 || failed;
    }
    std::string name;
    failed = AI_GetDeviceName(device, &name) != 0 || failed;
    if (failed) {
        return false;
    }
    return *uid == kRadioSharkUID || name == kRadioSharkName;
}

std::int32_t sharkFrequency(float station, std::uint32_t band) {
    const std::int32_t value =
        Foundation::checkedNumber<std::int32_t>(double(station) * 10.0 + kStationTolerance)
            .value_or(0);
    return band == 2 ? value / 10 : value;
}

void setKextProbe(KextProbe probe) {
    gKextProbe.store(probe);
}

bool isKextAvailable() {
    KextProbe probe = gKextProbe.load();
    return probe != nullptr && probe();
}

bool isFirstRun() {
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard();
    if (!defaults.objectForKey(kSRSonarelFirstRun)) {
        return true;
    }
    return defaults.boolForKey(kSRSonarelFirstRun);
}

std::uint32_t getThemeTint() {
    std::optional<Foundation::Value> variant =
        Foundation::UserDefaults::standard().objectForKey("AppleAquaColorVariant");
    if (!variant) {
        return 1;
    }
    return variant->integer() == 1 ? 1 : 6;
}

} // namespace SRUtils
