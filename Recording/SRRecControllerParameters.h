#pragma once
// The parameters that scripts give the recording controller's recordings, apart from
// SRRecController.h so that its includers need only the names of the value types. Only the
// controller's own sources include this.

#include "Foundation/Value.h"
#include "SRRecController.h"

#include <map>
#include <optional>
#include <string>

struct SRRecController::Parameters {
    // What the next recording is asked to do (a script's destination, say).
    std::optional<Foundation::Dictionary> record;
    // The parameters of the recording that runs now, taken from record at its start.
    std::optional<Foundation::Dictionary> running;
};
