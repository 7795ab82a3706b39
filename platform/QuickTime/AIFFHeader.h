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

// Brings the header of an AIFF or AIFF-C file whose writer ended before finishing it (killed,
// crashed) up to what is on disk: the sample data is what follows the SSND chunk's head, cut
// to whole frames (whole packets for packed formats); the file is cut after them, with the pad
// byte an odd count needs, and the FORM, COMM and SSND counts are written to match. paramErr
// for a file that is not laid out as SetupAIFFHeader lays it out, or a compression whose
// frame size is unknown: nothing is changed then.
OSErr RepairAIFFLength(int fd);
