#pragma once
// Everything the movie and sound toolbox offers, for callers that use most of it.

#include "Carbon/MacMemory.h"
#include "QuickTime/AIFFHeader.h"
#include "QuickTime/AtomContainer.h"
#include "QuickTime/Components.h"
#include "QuickTime/MovieExport.h"
#include "QuickTime/Movies.h"
#include "QuickTime/QuickTimeTypes.h"
#include "QuickTime/SoundComponents.h"
#include "QuickTime/SoundCompressionDialog.h"
#include "QuickTime/SoundConverter.h"
#include "QuickTime/SoundDescription.h"
#include "QuickTime/StandardCompression.h"
