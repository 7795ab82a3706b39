#pragma once
// Separators in pop-up buttons: an item drawn as a line that cannot be chosen. Main thread.

#include "AppKit/PopUpButton.h"

namespace SRPopUpItems {

// Appends a separator item carrying the represented object.
void addSeparator(AppKit::PopUpButton& popup, Foundation::Value representedObject = {});

} // namespace SRPopUpItems
