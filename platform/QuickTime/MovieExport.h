#pragma once
// Exporting a movie to an MPEG-4 audio file through the movie-export component ('spit'/'mpg4').
// The exporter passes the sound through as it is: its settings may say so with the atom 'enso'
// holding 'past'; any other sound encoding is refused, so AAC tracks are what it exports.

#include "QuickTime/AtomContainer.h"
#include "QuickTime/Components.h"
#include "QuickTime/Movies.h"

using MovieExportComponent = ComponentInstance;

constexpr OSType MovieExportType = FOUR_CHAR("spit");
constexpr OSType kQTFileTypeMP4 = FOUR_CHAR("mpg4");
constexpr OSType kQTSettingsMovieExportEnableSound = FOUR_CHAR("enso");
constexpr OSType kQTSettingsSoundPassThrough = FOUR_CHAR("past");

// A new container with the exporter's settings; the caller disposes of it.
OSErr MovieExportGetSettingsAsAtomContainer(MovieExportComponent ci, QTAtomContainer* settings);
// Takes a copy of the settings.
OSErr MovieExportSetSettingsFromAtomContainer(MovieExportComponent ci, QTAtomContainer settings);

// Writes theMovie (which must have its movie resource written) into outputFile as an MPEG-4
// file ('mpg4'; the exporter userComp, or the default one when null), replacing a file there.
// The movie's progress procedure follows the export; its non-zero answer cancels it
// (userCanceledErr, and the unfinished output is removed). onlyTrack must be null (all tracks).
// When the disk fills, the output is finished with the sound copied until then and kept, a
// complete file, and the answer is dskFulErr; any other failure removes the output.
OSErr ConvertMovieToFile(Movie theMovie, Track onlyTrack, const char* outputFile, OSType fileType,
                         OSType creator, ScriptCode scriptTag, short* resID, long flags,
                         ComponentInstance userComp);
