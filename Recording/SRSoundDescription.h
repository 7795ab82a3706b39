#pragma once
// The sound description of a recording's movie track: what the movie and MPEG-4 recordings
// write for their one sound track. A plain function; any thread.

#include "QuickTime/SoundConverter.h"
#include "QuickTime/SoundDescription.h"

// Fills a version-1 description for samples in `dst` that the converter reported as `info`.
void SRFillSoundDescription(SoundDescriptionV1& d, const SoundComponentData& dst,
                            const CompressionInfo& info);
