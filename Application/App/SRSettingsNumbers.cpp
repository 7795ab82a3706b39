#include "SRSettingsNumbers.h"

#include "Application/Dialogs/SRPrefsModel.h"
#include "SessionModel/SRSession.h"
#include "SessionModel/SRSettingReset.h"
#include "Sessions/Files/SRSessionFiles.h"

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
        replaced.push_back({key, ruleOf(rules(), key)->fallback, std::nullopt});
    }
    const SRSession::DefaultSessionRepair session = SRSession::repairDefaultSession(defaults);
    for (const std::string& key : session.replaced) {
        replaced.push_back({std::string(kSRDefaultSessionKey) + "." + key,
                            ruleOf(SRSession::numberRules(), key)->fallback, std::nullopt});
    }
    if (session.rebuiltBecause) {
        replaced.push_back({kSRDefaultSessionKey, 0.0, session.rebuiltBecause});
    }
    if (!replaced.empty()) {
        defaults.synchronize();
    }
    return replaced;
}

std::string describe(const Replaced& replaced) {
    if (replaced.rebuiltBecause) {
        return SRSessionRebuiltText(replaced.key, *replaced.rebuiltBecause);
    }
    return SRNumberResetText(replaced.key, replaced.fallback);
}

} // namespace SRSettingsNumbers
