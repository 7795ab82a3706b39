#pragma once
// A line of the preferences' output device menu, apart from SRPrefsModel.h so that its includers
// need only the names of the value types.

#include "Foundation/Value.h"
#include "SRPrefsModel.h"

#include <string>

struct SRPrefsModel::DeviceItem {
    std::string title;
    Foundation::Value device; // the device item dictionary, or null
    bool separator = false;
};
