#include "SRPlatformQueries.h"

#include "AppKit/Application.h"
#include "Foundation/LocalizedString.h"
#include "Utils/SRUtilsDevices.h"

SRPlatformQueries SRPlatformQueries::withPlatformDefaults() const {
    SRPlatformQueries queries = *this;
    if (!queries.isKextAvailable) {
        queries.isKextAvailable = [] { return SRUtils::isKextAvailable(); };
    }
    if (!queries.isFirstRun) {
        queries.isFirstRun = [] { return SRUtils::isFirstRun(); };
    }
    if (!queries.keyModifiers) {
        queries.keyModifiers = [] { return AppKit::Application::currentKeyModifiers(); };
    }
    if (!queries.localized) {
        queries.localized = [](const std::string& key) { return Foundation::localizedString(key); };
    }
    if (!queries.platformImage) {
        queries.platformImage = [](const std::string& name) { return AppKit::Image::named(name); };
    }
    return queries;
}
