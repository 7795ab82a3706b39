#pragma once
// The application's stateless utilities, grouped by topic, each topic in its own source file
// (the other topics declare theirs in SRUtils<Topic>.h into the same namespace). No operation
// throws; failure comes back as none, 0, false or a status. Main thread unless an operation
// says otherwise.

#include "AudioToolbox/AUComponent.h"
#include "QuickTime/AtomContainer.h"
#include "Utils/AudioSettings.h"

#include <cstdint>

// Settings kinds of the QuickTime sound-settings defaults. Every kind other than the first two
// gets the AIFF defaults.
enum : std::uint32_t {
    kSRSettingsKindMOV = 0x100,
    kSRSettingsKindMPEG4 = 0x101,
    kSRSettingsKindAIFF = 0x102,
    kSRSettingsKindMP3 = 0x103,
};

namespace SRUtils {

// --- QuickTime sound settings (SRUtilsSoundSettings.cpp) ---

// The AAC encoder's decompression parameters (magic cookie) for 44100 Hz stereo, as a new
// handle the caller disposes of; nullptr when the encoder gives none.
Handle getDefaultAACCookie();
// A new sound-settings container with the defaults of the kind, owned by the caller:
// 44100 Hz, 16 bits, stereo, IMA 4:1; for MOV and MPEG-4 instead AAC with variable bit
// rate and rate change allowed, and the default AAC cookie as codec settings. nullptr when
// the standard sound-compression component cannot be opened.
QTAtomContainer getQTAtomDefaults(std::uint32_t kind);
// Reads a settings container into *settings: the format, and when it is not 0 the sample
// rate, sample size and channel count; bit rate, quality and encoding type become 0. With a
// cookie place, the codec settings go there as a new handle the caller disposes of (nullptr
// when there are none). No container (or no component): 0 and nothing changed. A failing
// cookie read: its status, and the record is left as it was.
OSStatus getSettings(AudioSettings* settings, Handle* cookie, QTAtomContainer container);
// Writes the container's atom tree to the console, depth first, two spaces per level, with
// each atom's type and ID. The status of the walk's last call.
OSErr dumpQTAtoms(QTAtomContainer container);
// Writes each parameter of the unit's scope to the console: its ID, then (when its information
// can be read) whether it is for experts, its name, its unit and its minimum, default and
// maximum values.
void dumpParametersForAudioUnit(AudioUnit unit, AudioUnitScope scope);

} // namespace SRUtils

// The other topics.
#include "Utils/SRUtilsApplications.h"
#include "Utils/SRUtilsDevices.h"
#include "Utils/SRUtilsLists.h"
#include "Utils/SRUtilsPaths.h"
#include "Utils/SRUtilsVolumes.h"
