#include "QuickTime/MovieExport.h"

#include "QuickTime/ComponentInstance.h"
#include "QuickTime/HandleBytes.h"
#include "QuickTime/MovieRecord.h"
#include "QuickTime/MovieRemux.h"

using QuickTimeMovies::reportProgress;
using QuickTimeMovies::setMoviesError;

namespace {

struct MovieExporterInstance : ComponentInstanceRecord {
    MovieExporterInstance() : ComponentInstanceRecord(MovieExportType, kQTFileTypeMP4) {}
    ~MovieExporterInstance() override { DisposeHandle(settings); }
    QTAtomContainer settings = nullptr;
};

// Whether the settings let the sound pass through (the only encoding the exporter does).
bool passesSoundThrough(const MovieExporterInstance* exporter) {
    if (exporter == nullptr || exporter->settings == nullptr)
        return true;
    QTAtom enso = QTFindChildByIndex(exporter->settings, kParentAtomIsContainer,
                                     kQTSettingsMovieExportEnableSound, 1, nullptr);
    if (enso == 0)
        return true;
    OSType value = 0;
    long size = 0;
    Ptr data = nullptr;
    if (QTGetAtomDataPtr(exporter->settings, enso, &size, &data) != noErr || size != 4)
        return false;
    value = (OSType(std::uint8_t(data[0])) << 24) | (OSType(std::uint8_t(data[1])) << 16) |
            (OSType(std::uint8_t(data[2])) << 8) | OSType(std::uint8_t(data[3]));
    return value == kQTSettingsSoundPassThrough;
}

} // namespace

namespace QuickTimeComponents {
ComponentInstanceRecord* newMovieExporter() {
    auto* exporter = new MovieExporterInstance();
    QTNewAtomContainer(&exporter->settings);
    return exporter;
}
} // namespace QuickTimeComponents

OSErr MovieExportGetSettingsAsAtomContainer(MovieExportComponent ci, QTAtomContainer* settings) {
    auto* exporter = QuickTimeComponents::instanceAs<MovieExporterInstance>(ci);
    if (exporter == nullptr)
        return badComponentInstance;
    if (settings == nullptr)
        return paramErr;
    if (exporter->settings == nullptr)
        return QTNewAtomContainer(settings);
    return QuickTimeHandles::newHandleWith(*exporter->settings, GetHandleSize(exporter->settings),
                                           settings);
}

OSErr MovieExportSetSettingsFromAtomContainer(MovieExportComponent ci, QTAtomContainer settings) {
    auto* exporter = QuickTimeComponents::instanceAs<MovieExporterInstance>(ci);
    if (exporter == nullptr)
        return badComponentInstance;
    if (settings == nullptr)
        return nilHandleErr;
    // A damaged container is refused whole (the finder checks every atom first).
    QTAtom any = 0;
    if (QTNextChildAnyType(settings, kParentAtomIsContainer, 0, &any) != noErr)
        return invalidAtomContainerErr;
    Handle copy = nullptr;
    if (OSErr err = QuickTimeHandles::newHandleWith(*settings, GetHandleSize(settings), &copy);
        err != noErr)
        return err;
    DisposeHandle(exporter->settings);
    exporter->settings = copy;
    return noErr;
}

OSErr ConvertMovieToFile(Movie theMovie, Track onlyTrack, const char* outputFile, OSType fileType,
                         OSType, ScriptCode, short* resID, long, ComponentInstance userComp) {
    if (theMovie == nullptr)
        return setMoviesError(invalidMovie);
    if (onlyTrack != nullptr || outputFile == nullptr || *outputFile == '\0' ||
        fileType != kQTFileTypeMP4)
        return setMoviesError(paramErr);
    if (!theMovie->resourceWritten)
        return setMoviesError(invalidMovie);
    auto* exporter = QuickTimeComponents::instanceAs<MovieExporterInstance>(userComp);
    if (userComp != nullptr && exporter == nullptr)
        return setMoviesError(badComponentInstance);
    if (!passesSoundThrough(exporter))
        return setMoviesError(noCodecErr);
    if (resID != nullptr)
        *resID = 0;

    reportProgress(theMovie, movieProgressOpen, 0.0);
    QuickTimeMovies::RemuxOptions options;
    options.format = "ipod";
    options.aacOnly = true; // the MPEG-4 audio file carries AAC only
    options.toLastWholePacket = theMovie->readFromFile;
    options.progress = theMovie;
    // A file cut short by a full disk is kept, whole with what it holds; any other failure
    // leaves nothing.
    const OSErr err = QuickTimeMovies::remuxMovieFile(theMovie->path, outputFile, options, nullptr);
    if (err == noErr) {
        theMovie->flattenPending = false;
        reportProgress(theMovie, movieProgressUpdatePercent, 1.0);
    }
    reportProgress(theMovie, movieProgressClose, 1.0);
    return setMoviesError(err);
}
