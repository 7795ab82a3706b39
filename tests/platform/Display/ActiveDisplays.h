#pragma once
// The active display list, asked the two-step way a caller asks it (count, then identifiers).

#include "Display/Displays.h"

#include <gtest/gtest.h>

#include <vector>

inline std::vector<CGDirectDisplayID> activeDisplays() {
    CGDisplayCount count = 0;
    EXPECT_EQ(CGGetActiveDisplayList(0, nullptr, &count), kCGErrorSuccess);
    std::vector<CGDirectDisplayID> ids(count);
    EXPECT_EQ(CGGetActiveDisplayList(count, ids.data(), &count), kCGErrorSuccess);
    ids.resize(count);
    return ids;
}
