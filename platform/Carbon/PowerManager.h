#pragma once
// Reporting user activity to the system. Each report keeps an idle-sleep inhibitor of the login
// manager for kActivityHoldSeconds; reports every 30 s keep it held without a gap, and it is
// let go once they stop. Without a system bus nothing is held and the report still succeeds.
// Main thread (the release is armed on the main run loop).

#include "Carbon/MacTypes.h"

#include <cstdint>

enum : UInt8 {
    OverallAct = 0, // the activity code that counts as the user's
};

constexpr double kActivityHoldSeconds = 60.0;

OSErr UpdateSystemActivity(UInt8 activity);

// Tests: with the fake, reports only count and nothing reaches the system bus.
void PowerManagerUseFake(bool fake);
std::uint32_t PowerManagerActivityCount();
// Whether an inhibitor is held now.
bool PowerManagerInhibiting();
