#pragma once
// Everything of the audio toolbox: components, units, graphs, converters and files.

#include "AudioToolbox/AUComponent.h"
#include "AudioToolbox/AUGraph.h"
#include "AudioToolbox/AudioComponent.h"
#include "AudioToolbox/AudioConverter.h"
#include "AudioToolbox/AudioFile.h"
#include "AudioToolbox/AudioOutputUnit.h"
