#include "SRSettingsNumbers.h"

#include "Application/Dialogs/SRPrefsModel.h"
#include "Sessions/Files/SRSessionFiles.h"
#include "Foundation/LocalizedString.h"
#include "SessionModel/SRSession.h"

#include <cstdio>

namespace SRSettingsNumbers {

namespace {

const Foundation::NumberRule kRules[] = {
    {kSRPlayThruDeviceSourceID, Foundation::NumberKind::UInt32, 0.0},
    {kSRSelectedPlayThruDeviceSourceID, Foundation::NumberKind::UInt32, 0.0},
    {SRSessionFiles::kNextSessionIDKey, Foundation::NumberKind::UInt32, 1.0},
};

const Foundation::NumberRule* ruleOf(std::span<const Foundation::NumberRule> rules,
                                     const std::string& key) {
    return Foundation::findNumberRule(rules, key);
}

} // namespace

std::span<const Foundation::NumberRule> rules() {
    return kRules;
}

std::vector<Replaced> repair(Foundation::UserDefaults& defaults) {
    std::vector<Replaced> replaced;
    for (const std::string& key : defaults.replaceUnfitNumbers(rules())) {
        replaced.push_back({key, ruleOf(rules(), key)->fallback});
    }
    for (const std::string& key : SRSession::repairDefaultSession(defaults)) {
        replaced.push_back({std::string(kSRDefaultSessionKey) + "." + key,
                            ruleOf(SRSession::numberRules(), key)->fallback});
    }
    if (!replaced.empty()) {
        defaults.synchronize();
    }
    return replaced;
}

std::string describe(const Replaced& replaced) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "%g", replaced.fallback);
    return Foundation::localizedString("The setting ") + "\"" + replaced.key + "\" " +
           Foundation::localizedString("held no number it can have, and is back to its default ") +
           fallback + ".";
}

} // namespace SRSettingsNumbers
