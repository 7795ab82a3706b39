// The default output unit: the device unit on the system's default output device, for
// playback only (its capture side cannot be enabled).

#include "AudioToolbox/HALOutputUnit.h"
#include "AudioToolbox/Units.h"

namespace AudioToolboxDetail {

AUBase* NewDefaultOutputUnit(const AudioComponentDescription& description) {
    return new HALOutputUnit(description, false);
}

} // namespace AudioToolboxDetail
