#pragma once
// AIFF and AIFF-C headers: the FORM, COMM (and for AIFF-C the FVER) chunks and the SSND chunk's
// head, so that the sample data follows at once. Compression 'NONE' gives plain AIFF; any other
// code an AIFF-C header naming it.

#include "QuickTime/QuickTimeTypes.h"

// Writes the header at the fork's current position and leaves the position after it. The fork
// is given by its open file descriptor. numBytes is the sample data's size, numFrames its frame
// count (packets for packed formats). ioErr or dskFulErr when the write fails.
OSErr SetupAIFFHeader(short fRefNum, short numChannels, UnsignedFixed sampleRate, short sampleSize,
                      OSType compressionType, unsigned long numBytes, unsigned long numFrames);
