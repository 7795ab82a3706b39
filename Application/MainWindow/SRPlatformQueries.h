#pragma once
// What the controller window and the menus ask of the machine rather than of the application:
// whether the system-audio capture service is there, whether this is the first run, the
// keyboard's modifiers, localised texts and the platform's named images. Each query left out
// asks the platform; tests give their own. Main thread.

#include "AppKit/Image.h"

#include <functional>
#include <memory>
#include <string>

struct SRPlatformQueries {
    std::function<bool()> isKextAvailable;
    std::function<bool()> isFirstRun;
    std::function<unsigned()> keyModifiers; // event-manager bits
    std::function<std::string(const std::string&)> localized;
    std::function<std::shared_ptr<AppKit::Image>(const std::string&)> platformImage;

    // The same queries, each one left out answered by the platform.
    SRPlatformQueries withPlatformDefaults() const;
};
