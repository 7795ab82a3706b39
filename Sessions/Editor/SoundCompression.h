#pragma once
// Driving the standard sound-compression dialog for one file format: which compressors it
// offers for the format and how a settings container goes in and comes back. Main thread.

#include "QuickTime/AtomContainer.h"

#include <cstdint>

// Shows the dialog for the kind (kSRSettingsKindMOV, kSRSettingsKindMPEG4, other: AIFF) over
// *settings. On acceptance *settings is replaced by a new container that the caller owns from
// then on; the old one stays the caller's too. noErr also when there is no dialog component
// (nothing changes); userCanceledErr (-128) when the user cancelled; else the status of reading
// the result back, with *settings unchanged.
OSStatus SoundCompression_RequestSettings(QTAtomContainer* settings, std::uint32_t kind);

// The bit rate chosen in the dialog that the settings hold, in kbit/s (the unit of the session's
// AudioSettings record); 0 when they hold none or there is no dialog component.
std::uint32_t SoundCompression_BitRate(QTAtomContainer settings);

// Handles of four-character compressor subtypes (host order) offered by the dialog, or nullptr
// when no handle could be made; the caller disposes of them.
// Every installed sound compressor except 'QDM2'.
Handle SoundCompression_MovieCompressors();
// Only the installed compressors of subtype 'mp4a'.
Handle SoundCompression_MPEG4Compressors();
// 'raw ' first, then every installed sound compressor except 'QDM2'.
Handle SoundCompression_AIFFCompressors();
