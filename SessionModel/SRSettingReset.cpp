#include "SessionModel/SRSettingReset.h"

#include "Foundation/LocalizedString.h"

#include <cstdio>

using Foundation::localizedString;

namespace {

std::string settingNamed(const std::string& key, const std::string& file) {
    std::string text = localizedString("The setting ") + "\"" + key + "\" ";
    if (!file.empty())
        text += localizedString("of ") + file + " ";
    return text;
}

} // namespace

std::string SRNumberResetText(const std::string& key, double fallback, const std::string& file) {
    char number[32];
    std::snprintf(number, sizeof number, "%g", fallback);
    return settingNamed(key, file) +
           localizedString("held no number it can have, and is back to its default ") + number +
           ".";
}

std::string SRSessionRebuiltText(const std::string& key, const std::string& why) {
    return settingNamed(key, std::string()) + localizedString("could not be read (") + why +
           localizedString("), and is back to that of a new session.");
}
