// The QuickTime side of the recorder: the sound converter, the sound description, the AIFF file
// or the movie at the start; finishing the movie, the MPEG-4 export, keeping the movie when the
// export fails, and the clean-up at the end.

#include "SRRecorder.h"
#include "SRSoundDescription.h"

#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/LocalizedString.h"
#include "QuickTime/AIFFHeader.h"
#include "QuickTime/MovieExport.h"
#include "QuickTime/SoundDescription.h"
#include "Utils/SRUtilsPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr OSType kMovieCreator = FOUR_CHAR("TVOD");

// "Temporary Items" in the application's caches folder, made when missing.
std::string temporaryRecordingsFolder() {
    const std::string folder =
        Foundation::Folders::cachesFolder() + "/" + kSRBundleIdentifier + "/Temporary Items";
    Foundation::FileManager::createDirectory(folder, true);
    return folder;
}

// "Recording" and the local date and time.
std::string keptMovieName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    return std::string("Recording ") + stamp + ".mov";
}

constexpr std::uint32_t kKeptNameAttempts = 100;

} // namespace

OSStatus SRRecorder::setUpQuickTime(const AudioStreamBasicDescription& input, Handle magicCookie,
                                    const AudioSettings& settings) {
    EnterMovies();
    if (mDstFormat.format == 0 || mDstFormat.format == kSoundNotCompressed ||
        mDstFormat.format == kOffsetBinary) {
        mDstFormat.format = kTwosComplement;
        mSoundIsUncompressed = true;
    }
    mSrcFormat = SoundComponentData{0, kFloat32Format, 2, 32, mInputRate, 0, nullptr, 0};

    if (OSErr err = SoundConverterOpen(&mSrcFormat, &mDstFormat, &mConverter); err != noErr)
        return err;
    SoundConverterSetInfo(mConverter, siClientAcceptsVBR, reinterpret_cast<void*>(1));
    chooseEncoding(settings);

    hSoundDescription =
        reinterpret_cast<SoundDescriptionV1Handle>(NewHandleClear(sizeof(SoundDescriptionV1)));
    if (hSoundDescription == nullptr)
        return memFullErr;
    CompressionInfo info{};
    if (OSErr err = SoundConverterGetInfo(mConverter, siCompressionFactor, &info); err != noErr)
        return err;
    SRFillSoundDescription(**hSoundDescription, mDstFormat, info);
    auto desc = reinterpret_cast<SoundDescriptionHandle>(hSoundDescription);
    if (magicCookie != nullptr && GetHandleSize(magicCookie) > 0) {
        if (OSErr err = AddSoundDescriptionExtension(desc, magicCookie, siDecompressionParams);
            err != noErr)
            return err;
        SoundConverterSetInfo(mConverter, siCompressionParams, *magicCookie);
    }
    mOutputSampleRate = mDstFormat.sampleRate;
    SoundConverterGetInfo(mConverter, siCompressionOutputSampleRate, &mOutputSampleRate);
    if (OSErr err = SoundConverterBeginConversion(mConverter); err != noErr)
        return err;

    mExportFilePath = (mExportFolder.empty() ? temporaryRecordingsFolder() : mExportFolder) + "/" +
                      kSRTemporaryExportFileName;
    // An export file left by an interrupted run is used again.
    const int exportFd = ::open(mExportFilePath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (exportFd < 0)
        return errno == ENOSPC ? dskFulErr : ioErr;
    ::close(exportFd);

    if (OSStatus s = openQuickTimeOutput(); s != noErr)
        return s;
    return makeQuickTimeEncoder(input);
}

// The record's bit rate (kbit/s; 0 leaves the codec's own) and quality. A choice the codec
// cannot take leaves its own, as it does for the formats that have none.
void SRRecorder::chooseEncoding(const AudioSettings& settings) {
    if (settings.bitRate != 0) {
        std::uint32_t bitsPerSecond = std::uint32_t(std::min<std::uint64_t>(
            std::uint64_t(settings.bitRate) * 1000, std::numeric_limits<std::uint32_t>::max()));
        SoundConverterSetInfo(mConverter, siCompressionBitRate, &bitsPerSecond);
    }
    std::uint32_t quality = settings.encoderQuality;
    SoundConverterSetInfo(mConverter, siCompressionQuality, &quality);
}

OSStatus SRRecorder::openQuickTimeOutput() {
    if (mFileFormat == "aiff") {
        mAudioFileFRef = ::open(mDestFilePath.c_str(), O_RDWR | O_CLOEXEC);
        return mAudioFileFRef < 0 ? OSStatus(fnfErr) : OSStatus(noErr);
    }
    if (!isMovieFormat())
        return noErr;
    const std::string& moviePath = mFileFormat == "mov" ? mDestFilePath : mExportFilePath;
    if (OSErr err =
            CreateMovieFile(moviePath.c_str(), kMovieCreator, smSystemScript,
                            createMovieFileDontCreateResFile, &_theDstMovieRefNum, &_theDstMovie);
        err != noErr)
        return err;
    _theDstTrack = NewMovieTrack(_theDstMovie, 0, 0, kFullVolume);
    if (_theDstTrack == nullptr)
        return GetMoviesError();
    _theDstMedia =
        NewTrackMedia(_theDstTrack, SoundMediaType, TimeScale(mOutputSampleRate >> 16), nullptr, 0);
    if (_theDstMedia == nullptr)
        return GetMoviesError();
    return BeginMediaEdits(_theDstMedia);
}

OSStatus SRRecorder::makeQuickTimeEncoder(const AudioStreamBasicDescription& input) {
    std::uint32_t maxPacket = 0;
    SoundConverterGetInfo(mConverter, siCompressionMaxPacketSize, &maxPacket);
    _converter.reset();
    auto desc = reinterpret_cast<SoundDescriptionHandle>(hSoundDescription);
    if (isMovieFormat()) {
        _converter =
            SRConverter::initWithConverter(mConverter, mSrcFormat, mDstFormat, desc, _theDstMedia);
        if (_converter != nullptr)
            _converter->setMaxPacketSize(maxPacket);
    } else {
        _converter =
            SRConverter::initWithConverter(mConverter, mSrcFormat, mDstFormat, mAudioFileFRef);
    }
    if (_converter == nullptr)
        return 1;
    if (OSStatus s = _converter->setUpMixerWithFormat(input, input); s != noErr)
        return s;
    CompressionInfo info{};
    SoundConverterGetInfo(mConverter, siCompressionFactor, &info);
    _converter->setSoundDesc(desc);
    _converter->setCompressionFactor(info);
    _converter->setMedia(_theDstMedia);
    _converter->setOutputFile(mAudioFileFRef);
    _converter->setSizeLimit(mSizeLimit);
    if (mFileFormat == "aiff") {
        if (OSErr err = SetupAIFFHeader(
                short(mAudioFileFRef), mDstFormat.numChannels, mOutputSampleRate,
                mDstFormat.sampleSize,
                mSoundIsUncompressed ? kSoundNotCompressed : mDstFormat.format, 0, 0);
            err != noErr)
            return err;
        mAudioFileHeaderSize = ::lseek(mAudioFileFRef, 0, SEEK_CUR);
    }
    _converter->setDelegate(weak_from_this());
    _converter->runWith(_ringBuffer);
    return noErr;
}

OSErr SRRecorder::exportProgress(Movie, short, short, Fixed percentDone, long refcon) {
    auto* recorder = reinterpret_cast<SRRecorder*>(refcon);
    auto keep = recorder->shared_from_this();
    recorder->setProgress(0.5f + 0.5f * float(double(percentDone) / 65536.0));
    return noErr;
}

OSStatus SRRecorder::finishMovie() {
    if (OSErr err = EndMediaEdits(_theDstMedia); err != noErr)
        return err;
    if (OSErr err =
            InsertMediaIntoTrack(_theDstTrack, 0, 0, GetMediaDuration(_theDstMedia), fixed1);
        err != noErr)
        return err;
    short resId = 0;
    if (OSErr err = AddMovieResource(_theDstMovie, _theDstMovieRefNum, &resId, nullptr);
        err != noErr)
        return err;
    if (OSErr err = GetMoviesError(); err != noErr)
        return err;
    return mFileFormat == "mpeg4" ? exportMPEG4() : OSStatus(noErr);
}

OSStatus SRRecorder::exportMPEG4() {
    SetMovieActive(_theDstMovie, true);
    SetMovieProgressProc(_theDstMovie, &SRRecorder::exportProgress, reinterpret_cast<long>(this));
    MovieExportComponent exporter = nullptr;
    if (OSErr err = OpenADefaultComponent(MovieExportType, kQTFileTypeMP4, &exporter); err != noErr)
        return err;
    QTAtomContainer settings = nullptr;
    OSErr err = MovieExportGetSettingsAsAtomContainer(exporter, &settings);
    if (err == noErr) {
        const char passThrough[4] = {'p', 'a', 's', 't'};
        if (QTInsertChild(settings, kParentAtomIsContainer, kQTSettingsMovieExportEnableSound, 1, 0,
                          sizeof passThrough, passThrough, nullptr) != noErr) {
            const QTAtom enso = QTFindChildByIndex(settings, kParentAtomIsContainer,
                                                   kQTSettingsMovieExportEnableSound, 1, nullptr);
            QTSetAtomData(settings, enso, sizeof passThrough, passThrough);
        }
        err = MovieExportSetSettingsFromAtomContainer(exporter, settings);
    }
    if (err == noErr)
        err = ConvertMovieToFile(_theDstMovie, nullptr, mDestFilePath.c_str(), kQTFileTypeMP4, 0,
                                 smSystemScript, nullptr, createMovieFileDeleteCurFile, exporter);
    CloseComponent(exporter);
    QTDisposeAtomContainer(settings);
    return err;
}

std::string SRRecorder::keepExportMovie() {
    const std::string folder = mExportFilePath.substr(0, mExportFilePath.rfind('/'));
    // A name that appears between the choice and the rename is never replaced.
    const auto kept = SRUtils::iteratedPath(folder + "/" + keptMovieName(), kKeptNameAttempts);
    if (kept && ::renameat2(AT_FDCWD, mExportFilePath.c_str(), AT_FDCWD, kept->c_str(),
                            RENAME_NOREPLACE) == 0)
        return *kept;
    return mExportFilePath;
}

SRRecorder::LogEntry SRRecorder::unfinishedMovie() {
    using Foundation::localizedString;
    if (mFileFormat != "mpeg4")
        return {localizedString("Error Finishing Recording"),
                localizedString("The recording's movie could not be finished, so it may not "
                                "play to its end."),
                {}};
    const std::string kept = keepExportMovie();
    mExportFilePath.clear(); // kept, so not removed with the other temporary files
    // A full disk leaves the beginning in the MPEG-4 file; any other failure leaves nothing.
    struct stat info {};
    const bool partial = ::stat(mDestFilePath.c_str(), &info) == 0 && info.st_size > 0;
    const char* what = partial ? "The MPEG-4 file holds only the beginning of the recording, "
                                 "because the disk became full. The whole recording is kept in "
                               : "The MPEG-4 file could not be written. The whole recording is "
                                 "kept in ";
    return {localizedString("Error Exporting MPEG-4 File"), localizedString(what), kept};
}

void SRRecorder::releaseQuickTime() {
    if (hSoundDescription != nullptr) {
        RemoveSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(hSoundDescription),
                                        siDecompressionParams);
    }
    if (mConverter != nullptr)
        SoundConverterClose(mConverter);
    mConverter = nullptr;
    if (_theDstMovieRefNum != -1)
        CloseMovieFile(_theDstMovieRefNum);
    _theDstMovieRefNum = -1;
    if (_theDstMedia != nullptr)
        DisposeTrackMedia(_theDstMedia);
    if (_theDstTrack != nullptr)
        DisposeMovieTrack(_theDstTrack);
    if (_theDstMovie != nullptr)
        DisposeMovie(_theDstMovie);
    _theDstMedia = nullptr;
    _theDstTrack = nullptr;
    _theDstMovie = nullptr;
    DisposeHandle(reinterpret_cast<Handle>(hSoundDescription));
    hSoundDescription = nullptr;
}
