#pragma once
// Makers of the units this stand-in offers; the component list of AudioComponent.cpp names
// them. Each returns a new unit that the caller disposes of.

#include "AudioToolbox/AUBase.h"

namespace AudioToolboxDetail {

AUBase* NewFormatConverterUnit(const AudioComponentDescription& description);
AUBase* NewGenericOutputUnit(const AudioComponentDescription& description);
AUBase* NewHALOutputUnit(const AudioComponentDescription& description);
AUBase* NewDefaultOutputUnit(const AudioComponentDescription& description);
AUBase* NewStereoMixerUnit(const AudioComponentDescription& description);
AUBase* NewGraphicEQUnit(const AudioComponentDescription& description);

} // namespace AudioToolboxDetail
