// Life, configuration, the common start, the feeder's buffers, pause, stop, the recording clock
// and the finishing of the recorder.

#include "SRRecorder.h"
#include "Foundation/Notification.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "QuickTime/AIFFHeader.h"
#include "Recording/RingBuffer/RingBufferDiskFile.h"
#include "SRRecControllerNotifications.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRUtils.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kClockStopped = -std::numeric_limits<double>::infinity();

// The queue's hand-over size for kHandOverSeconds of the input, at most a block.
std::uint32_t handOverBytes(const AudioStreamBasicDescription& input) {
    const double frameBytes = input.mBytesPerFrame != 0 ? input.mBytesPerFrame : 8.0;
    const double bytes = input.mSampleRate * frameBytes * SRRecorder::kHandOverSeconds;
    return std::uint32_t(std::clamp(bytes, frameBytes, double(RingBufferFile::kBlockSize)));
}

OSStatus statusOfErrno(int error) {
    switch (error) {
    case ENOENT:
        return fnfErr;
    case ENOSPC:
    case EDQUOT:
        return dskFulErr;
    default:
        return ioErr;
    }
}

// The log's words for a recording whose file could not be written.
void LogUnwritableFile() {
    SRAppServices::shared().logError(
        Foundation::localizedString("Recording Stopped"),
        Foundation::localizedString("The recording file could not be written any further. What "
                                    "was recorded until then is kept."));
}

// Makes the finished file and its entry in its folder durable before the recording is handed
// on: a crash or power cut afterwards must not leave a delivered file empty or missing.
OSStatus SyncFileAndFolder(SRRecorderFileOps& ops, const std::string& path) {
    OSStatus status = noErr;
    for (const std::string& name : {path, std::filesystem::path(path).parent_path().string()}) {
        const int fd = ::open(name.empty() ? "." : name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // A recording that left no file (too short to keep) has nothing to make durable.
            if (errno != ENOENT && status == noErr)
                status = statusOfErrno(errno);
            continue;
        }
        // A folder on a file system that cannot sync folders says EINVAL: nothing to do there.
        if (ops.sync(fd) != 0 && errno != EINVAL && status == noErr)
            status = statusOfErrno(errno);
        ::close(fd);
    }
    return status;
}

} // namespace

std::shared_ptr<SRRecorder> SRRecorder::create(std::shared_ptr<Foundation::Clock> clock) {
    std::shared_ptr<SRRecorder> recorder(new SRRecorder(std::move(clock)));
    recorder->mBufferList = AI_CreateBufferList(1);
    if (recorder->mBufferList == nullptr)
        return nullptr;
    void* data = std::malloc(kBufferListBytes);
    if (data == nullptr)
        return nullptr;
    recorder->mBufferList->mBuffers[0] = {2, kBufferListBytes, data};
    return recorder;
}

SRRecorder::SRRecorder(std::shared_ptr<Foundation::Clock> clock)
    : mClock(clock ? std::move(clock) : std::make_shared<Foundation::SystemClock>()),
      mTimeStarted(kClockStopped) {
    _ringBuffer = RingBufferFile::inPrivateFolder(kRingBufferFileSize);
    if (_ringBuffer == nullptr) {
        SRAppServices::shared().logError(Foundation::localizedString("Error Creating Buffer File"),
                                         Foundation::localizedString("Couldn't create file ") +
                                             RingBufferDiskFile::kFileName);
        SRAppServices::shared().showLog();
    }
}

SRRecorder::~SRRecorder() {
    if (mBufferList != nullptr) {
        std::free(mBufferList->mBuffers[0].mData);
        std::free(mBufferList);
    }
    stopTimer();
    releaseQuickTime();
    closeAudioFile();
    if (mLame != nullptr)
        lame_close(mLame);
    _converter.reset();
    _ringBuffer.reset();
}

void SRRecorder::setTrimMethod(std::uint32_t method, float threshold) {
    mTrimMethod.store(method);
    mRecordThreshold.store(threshold);
}

void SRRecorder::setDelegate(SRRecorderDelegate* delegate, std::shared_ptr<SRSession> userInfo) {
    mDelegate = delegate;
    mUserInfo = std::move(userInfo);
}

OSStatus SRRecorder::recordToFile(const std::string& path, const std::string& format,
                                  std::shared_ptr<SRAudioInput> source,
                                  const AudioStreamBasicDescription& inputFormat,
                                  QTAtomContainer atomContainer,
                                  const AudioSettings* sessionSettings) {
    AudioSettings settings;
    Handle cookie = nullptr;
    if (OSStatus s = SRUtils::getSettings(&settings, &cookie, atomContainer); s != noErr)
        return s;
    if (sessionSettings != nullptr) {
        settings.bitRate = sessionSettings->bitRate;
        settings.encoderQuality = sessionSettings->encoderQuality;
    }
    const OSStatus s =
        recordToFile(path, format, std::move(source), inputFormat, settings, atomContainer, cookie);
    DisposeHandle(cookie);
    return s;
}

OSStatus SRRecorder::recordToFile(const std::string& path, const std::string& format,
                                  std::shared_ptr<SRAudioInput> source,
                                  const AudioStreamBasicDescription& inputFormat,
                                  const AudioSettings& settings, QTAtomContainer,
                                  Handle magicCookie) {
    mInput = std::move(source);
    mDestFilePath = path;
    mFileFormat = format;
    mLeftLevel.store(0.0f);
    mRightLevel.store(0.0f);
    _theDstMovieRefNum = -1;
    mSoundIsUncompressed = false;
    mDstFormat = SoundComponentData{0,
                                    settings.format,
                                    settings.numChannels,
                                    settings.sampleSize,
                                    settings.sampleRate,
                                    0,
                                    nullptr,
                                    0};
    mInputRate = UnsignedFixed(inputFormat.mSampleRate) << 16;
    if (_ringBuffer != nullptr)
        _ringBuffer->setHandOverBytes(handOverBytes(inputFormat));

    OSStatus status = noErr;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            status = 1;
        else
            ::unlink(path.c_str());
    }
    if (status == noErr) {
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            status = statusOfErrno(errno);
        else
            ::close(fd);
    }
    if (status == noErr)
        status = format == "mp3" ? setUpLame(settings, inputFormat)
                                 : setUpQuickTime(inputFormat, magicCookie, settings);
    if (status == noErr) {
        stopTimer();
        if (mTrimMethod.load() == kTrimNone)
            startTimer();
        mPaused.store(false);
        mRecordingAudio.store(true);
        setRecording(true);
    } else {
        cleanUpFailedStart();
    }
    ExitMoviesOnThread();
    return status;
}

void SRRecorder::cleanUpFailedStart() {
    if (_converter != nullptr)
        _converter->stop();
    releaseQuickTime();
    closeAudioFile();
    if (mLame != nullptr) {
        lame_close(mLame);
        mLame = nullptr;
    }
    ::unlink(mDestFilePath.c_str());
    if (!mExportFilePath.empty())
        ::unlink(mExportFilePath.c_str());
    stopAudioCapture();
}

OSStatus SRRecorder::processAudioBuffer(const void* bytes, UInt32 length) {
    const auto* samples = static_cast<const float*>(bytes);
    const double frames = double(length) * 0.125;
    const UInt32 count = length / 8;
    double left = 0.0, right = 0.0;
    for (UInt32 i = 0; i < count; ++i) {
        left += double(samples[2 * i]) * samples[2 * i];
        right += double(samples[2 * i + 1]) * samples[2 * i + 1];
    }
    const float leftLevel = frames > 0 ? float(std::sqrt(left / frames)) : 0.0f;
    const float rightLevel = frames > 0 ? float(std::sqrt(right / frames)) : 0.0f;
    mLeftLevel.store(leftLevel);
    mRightLevel.store(rightLevel);
    if (mPaused.load())
        return noErr;
    const float threshold = mRecordThreshold.load();
    const bool loud = leftLevel > threshold || rightLevel > threshold;
    if (mTrimMethod.load() == kTrimNone || loud) {
        if (_ringBuffer != nullptr)
            _ringBuffer->setAcceptData(true);
        startTimer();
    }
    queueBuffer(bytes, length, loud);
    return noErr;
}

void SRRecorder::queueBuffer(const void* bytes, UInt32 length, bool loud) {
    if (_ringBuffer == nullptr)
        return;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    switch (mTrimMethod.load()) {
    case kTrimNone:
    case kTrimLeading:
        _ringBuffer->writeData(data, length);
        _ringBuffer->markEnd();
        break;
    case kTrimAllSilence:
        if (loud) {
            _ringBuffer->writeData(data, length);
            _ringBuffer->markEnd();
        }
        break;
    case kTrimLeadingAndTrailing:
        _ringBuffer->writeData(data, length);
        if (loud)
            _ringBuffer->markEnd();
        break;
    default:
        // Method 3 and unknown methods: nothing is queued.
        break;
    }
}

void SRRecorder::pauseAudioCapture() {
    mPaused.store(true);
    if (mDelegate != nullptr)
        mDelegate->recordingPaused();
    mPauseTime = now();
}

void SRRecorder::resumeAudioCapture() {
    mPaused.store(false);
    if (mDelegate != nullptr)
        mDelegate->recordingResumed();
    const double pause = now() - mPauseTime;
    double started = mTimeStarted.load();
    while (started != kClockStopped &&
           !mTimeStarted.compare_exchange_weak(started, started + pause)) {
    }
}

void SRRecorder::stopAudioCapture() {
    stopTimer();
    if (mRecording.exchange(false) && _converter != nullptr)
        _converter->stop();
}

double SRRecorder::now() const {
    return mClock->now();
}

void SRRecorder::startTimer() {
    // Called for every buffer: a running clock is left alone without asking the time.
    double expected = kClockStopped;
    if (mTimeStarted.load() == kClockStopped)
        mTimeStarted.compare_exchange_strong(expected, now());
}

void SRRecorder::stopTimer() {
    mTimeStarted.store(kClockStopped);
}

double SRRecorder::timeRecorded() const {
    const double started = mTimeStarted.load();
    return started == kClockStopped ? 0.0 : now() - started;
}

float SRRecorder::leftLevel() const {
    return mInput ? mInput->leftLevel() : 0.0f;
}

float SRRecorder::rightLevel() const {
    return mInput ? mInput->rightLevel() : 0.0f;
}

UInt32 SRRecorder::bytesProcessed() const {
    return _converter ? UInt32(_converter->bytesProcessed()) : 0;
}

UInt32 SRRecorder::bytesConverted() const {
    return _converter ? UInt32(_converter->bytesConverted()) : 0;
}

UInt32 SRRecorder::bytesRemaining() const {
    return _converter ? UInt32(_converter->bytesRemaining()) : 0;
}

UInt32 SRRecorder::bufferSize() const {
    return _converter ? UInt32(_converter->bufferSize()) : 0;
}

OSStatus SRRecorder::encoderFailure() const {
    return _converter ? _converter->failure() : 0;
}

OSStatus SRRecorder::adjustEQ(const std::vector<float>& values) {
    const std::size_t count = values.size();
    if (count == 0)
        return noErr;
    // More values than bands make the step 0: only the last value, which covers every band,
    // has an effect.
    const std::size_t step = kSREqualizerBands / count;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t first = i * step;
        const std::size_t end = i + 1 == count ? kSREqualizerBands : (i + 1) * step;
        const SRBandRange bands{UInt32(first), UInt32(end - first)};
        if (OSStatus s = setEQRange(bands, values[i]); s != noErr)
            return s;
    }
    return noErr;
}

OSStatus SRRecorder::setEQRange(SRBandRange bands, float value) {
    for (UInt32 i = 0; i < bands.length; ++i)
        if (OSStatus s = setEQ(bands.location + i, value); s != noErr)
            return s;
    return noErr;
}

OSStatus SRRecorder::setEQ(UInt32 band, float value) {
    return AudioUnitSetParameter(mEqualizerUnit, band, kAudioUnitScope_Global, 0, value, 0);
}

void SRRecorder::eqModified(const Foundation::Notification& notification) {
    if (!mRecordingAudio.load())
        return;
    if (const auto values = SRUtils::floatsForKey(notification.userInfo(), kSR_EQ_Cur_Settings))
        adjustEQ(*values);
}

void SRRecorder::currentDeviceRemoved() {
    if (mDelegate != nullptr)
        mDelegate->myStopButtonHit(this);
    SRAppServices::shared().logWarning(
        Foundation::localizedString("Recording Source was Removed"),
        Foundation::localizedString(
            "Recording was stopped because the recording source was removed."));
}

void SRRecorder::setProgress(float progress) {
    mProgress.store(progress);
    if (Foundation::RunLoop::isMainThread()) {
        Foundation::NotificationCenter::defaultCenter().post(kSRUpdateStatus);
        return;
    }
    // The status display draws what it learns: the news goes to the main thread, once for as
    // many steps as come before the main thread takes it (it reads the latest progress then).
    static std::atomic<bool> pending{false};
    if (pending.exchange(true))
        return;
    Foundation::performOnMainThread(
        [] {
            pending.store(false);
            Foundation::NotificationCenter::defaultCenter().post(kSRUpdateStatus);
        },
        false);
}

void SRRecorder::updateConverterProgress(float fraction) {
    setProgress(mFileFormat == "mpeg4" ? fraction * 0.5f : fraction);
}

OSStatus SRRecorder::finishAIFF() {
    const off_t position = mFileOps->seek(mAudioFileFRef, 0, SEEK_CUR);
    if (position < 0)
        return statusOfErrno(errno);
    if (position == mAudioFileHeaderSize)
        return noErr;
    if ((position % 2) != 0 && ::ftruncate(mAudioFileFRef, position + 1) != 0)
        return statusOfErrno(errno);
    return writeAIFFHeader();
}

OSStatus SRRecorder::writeAIFFHeader() {
    const off_t position = mFileOps->seek(mAudioFileFRef, 0, SEEK_CUR);
    if (position < 0 || mFileOps->seek(mAudioFileFRef, 0, SEEK_SET) != 0)
        return statusOfErrno(errno);
    const OSErr written = SetupAIFFHeader(
        short(mAudioFileFRef), mDstFormat.numChannels, mOutputSampleRate, mDstFormat.sampleSize,
        mSoundIsUncompressed ? kSoundNotCompressed : mDstFormat.format,
        (unsigned long)(std::uint32_t(_converter->bytesConverted())),
        _converter->framesConverted());
    // The sound goes on where it stopped even when the header could not be written.
    if (mFileOps->seek(mAudioFileFRef, position, SEEK_SET) != position)
        return statusOfErrno(errno);
    return written;
}

void SRRecorder::fileGrew() {
    if (mFileFormat == "aiff" && mAudioFileFRef >= 0 && _converter != nullptr)
        if (const OSStatus status = writeAIFFHeader())
            _converter->fail(status);
}

OSStatus SRRecorder::closeAudioFile() {
    OSStatus status = noErr;
    if (mAudioFileFRef >= 0) {
        if (mFileOps->sync(mAudioFileFRef) != 0)
            status = statusOfErrno(errno);
        // The encoder's uncached writes leave the file's last window and its header cached.
        ::posix_fadvise(mAudioFileFRef, 0, 0, POSIX_FADV_DONTNEED);
        if (::close(mAudioFileFRef) != 0 && status == noErr)
            status = statusOfErrno(errno);
    }
    mAudioFileFRef = -1;
    return status;
}

void SRRecorder::converterFinished() {
    auto self = shared_from_this(); // the controller may let the recorder go while it works
    // The encoder may fail after the stop began too (a header refresh while it drains): that
    // failure is told with the last writes below.
    const OSStatus failure = encoderFailure();
    bool failureLogged = false;
    if (recording()) {
        failureLogged = failure != noErr;
        Foundation::performOnMainThread(
            [this, failure] {
                if (failure != noErr)
                    LogUnwritableFile();
                if (mDelegate != nullptr)
                    mDelegate->stopRecording(nullptr);
            },
            true);
    }
    std::optional<LogEntry> finishingError;
    OSStatus finishWrite = noErr;
    if (_converter->useQuicktime()) {
        const OSStatus finished = finishMovie();
        releaseQuickTime();
        // A movie without sound has nothing to keep: the controller reports the recording as
        // too short.
        if (finished != noErr && _converter->didConvertData())
            finishingError = unfinishedMovie();
    } else if (_converter->useLAME()) {
        finishLame();
    } else {
        finishWrite = finishAIFF();
        releaseQuickTime();
    }
    if (!mExportFilePath.empty())
        ::unlink(mExportFilePath.c_str());
    setRecording(false);
    if (const OSStatus closed = closeAudioFile(); finishWrite == noErr)
        finishWrite = closed;
    if (const OSStatus synced = SyncFileAndFolder(*mFileOps, mDestFilePath); finishWrite == noErr)
        finishWrite = synced;
    // A last write that failed after the encoder had stopped has not been told yet.
    const bool logFinishWrite =
        (finishWrite != noErr || failure != noErr) && !failureLogged && !finishingError;
    SRRecordingFinishedNotification notification{self, mUserInfo};
    Foundation::performOnMainThread(
        [this, &notification, &finishingError, logFinishWrite] {
            if (logFinishWrite)
                LogUnwritableFile();
            if (finishingError) {
                std::string kept = finishingError->kept;
                if (!kept.empty() && mDelegate != nullptr)
                    kept = mDelegate->keepRecording(kept);
                SRAppServices::shared().logError(finishingError->title,
                                                 finishingError->message + kept);
            }
            if (mDelegate != nullptr)
                mDelegate->recordingFinished(notification);
            notification = {}; // it may hold the last of the session, which is the main thread's
        },
        true);
    mRecordingAudio.store(false);
    mPaused.store(false);
}
