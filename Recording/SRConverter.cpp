// Creation, the graph, chunks, uncached writes and the MP3 encoder thread of the encoder.

#include "SRConverter.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "AudioToolbox/AudioOutputUnit.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Thread.h"
#include "QuickTime/QuickTimeTypes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr AudioUnitParameterID kMixerVolume = 0;

// Written pages are dropped from the cache a window at a time: advising after every small
// packet would force a writeback of each one.
constexpr off_t kUncachedWindow = off_t(1) << 20;

// Called once the bytes up to `end` are written, from `start` on. Each time a window boundary is
// crossed, the windows completed since are advised, together with the one before them: its
// writeback was only started by the previous call, and pages still being written stay cached.
void dropWrittenWindows(int fd, off_t start, off_t end) {
    const off_t before = start / kUncachedWindow * kUncachedWindow;
    const off_t after = end / kUncachedWindow * kUncachedWindow;
    if (after == before)
        return;
    const off_t from = std::max<off_t>(0, before - kUncachedWindow);
    ::posix_fadvise(fd, from, after - from, POSIX_FADV_DONTNEED);
}

std::atomic<int> gEncoderThreads{0};

} // namespace

bool SRConverter::makeChunkBuffer() {
    mRenderTimeStamp = AudioTimeStamp{};
    mRenderTimeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    mNextMixerChunkBuffer = AI_CreateBufferList(1);
    if (mNextMixerChunkBuffer == nullptr)
        return false;
    void* data = std::malloc(kChunkBufferBytes);
    if (data == nullptr)
        return false;
    mNextMixerChunkBuffer->mBuffers[0] = {2, kChunkBufferBytes, data};
    _theFillBufferDataUPP = NewSoundConverterFillBufferDataUPP(Converter_FillBufferDataProc);
    return true;
}

std::shared_ptr<SRConverter> SRConverter::make(int outputFile, std::uint64_t sizeLimit) {
    std::shared_ptr<SRConverter> c(new SRConverter());
    if (!c->makeChunkBuffer())
        return nullptr;
    c->_mAudioFileFRef = outputFile;
    c->mSizeLimit = sizeLimit;
    return c;
}

std::shared_ptr<SRConverter> SRConverter::initWithLAME(lame_t lame, const AudioSettings&,
                                                       const AudioSettings&, int outputFile) {
    auto c = make(outputFile, kMP3SizeLimit);
    if (c != nullptr) {
        c->_useLAME = true;
        c->mLame = lame;
    }
    return c;
}

std::shared_ptr<SRConverter> SRConverter::initWithConverter(SoundConverter converter,
                                                            const SoundComponentData& srcFormat,
                                                            const SoundComponentData& destFormat,
                                                            int outputFile) {
    auto c = make(outputFile, kAIFFSizeLimit);
    if (c != nullptr) {
        c->_mConverter = converter;
        c->_mSrcFormat = srcFormat;
        c->_mDstFormat = destFormat;
    }
    return c;
}

std::shared_ptr<SRConverter> SRConverter::initWithConverter(SoundConverter converter,
                                                            const SoundComponentData& srcFormat,
                                                            const SoundComponentData& destFormat,
                                                            SoundDescriptionHandle soundDesc,
                                                            Media media) {
    auto c = initWithConverter(converter, srcFormat, destFormat, -1);
    if (c == nullptr)
        return nullptr;
    c->_useQuicktime = true;
    c->_outputMedia = media;
    c->_hSoundDescription = soundDesc;
    c->_outputFormatIsVBR =
        soundDesc != nullptr && *soundDesc != nullptr && (*soundDesc)->compressionID == -2;
    c->mSizeLimit = kMovieSizeLimit;
    return c;
}

SRConverter::~SRConverter() {
    if (mVOGraph != nullptr) {
        AUGraphStop(mVOGraph);
        AUGraphClose(mVOGraph);
        DisposeAUGraph(mVOGraph);
    }
    if (mNextMixerChunkBuffer != nullptr) {
        std::free(mNextMixerChunkBuffer->mBuffers[0].mData);
        std::free(mNextMixerChunkBuffer);
    }
    std::free(mQuickTimeOutputBuffer);
    DisposeSoundConverterFillBufferDataUPP(_theFillBufferDataUPP);
}

void SRConverter::setSizeLimit(std::uint64_t bytes) {
    if (bytes != 0)
        mSizeLimit = bytes;
}

OSStatus SRConverter::setUpMixerWithFormat(AudioStreamBasicDescription outputFormat,
                                           AudioStreamBasicDescription inputFormat) {
    mInputDescription = inputFormat;
    const AudioComponentDescription mixerDesc{kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer,
                                              kAudioUnitManufacturer_Apple, 0, 0};
    const AudioComponentDescription convDesc{kAudioUnitType_FormatConverter,
                                             kAudioUnitSubType_AUConverter,
                                             kAudioUnitManufacturer_Apple, 0, 0};
    const AudioComponentDescription outDesc{kAudioUnitType_Output, kAudioUnitSubType_GenericOutput,
                                            kAudioUnitManufacturer_Apple, 0, 0};
    OSStatus s = NewAUGraph(&mVOGraph);
    if (s == noErr)
        s = AUGraphAddNode(mVOGraph, &mixerDesc, &mixerNode);
    if (s == noErr)
        s = AUGraphAddNode(mVOGraph, &convDesc, &convAudioNode);
    if (s == noErr)
        s = AUGraphAddNode(mVOGraph, &outDesc, &outputNode);
    if (s == noErr)
        s = AUGraphOpen(mVOGraph);
    if (s == noErr)
        s = AUGraphNodeInfo(mVOGraph, mixerNode, nullptr, &mixerUnit);
    if (s == noErr)
        s = AUGraphNodeInfo(mVOGraph, convAudioNode, nullptr, &convAudioUnit);
    if (s == noErr)
        s = AUGraphNodeInfo(mVOGraph, outputNode, nullptr, &outputUnit);
    if (s != noErr)
        return s;

    const AURenderCallbackStruct callback{&SRConverter::inputRender, this};
    if ((s = AudioUnitSetProperty(convAudioUnit, kAudioUnitProperty_StreamFormat,
                                  kAudioUnitScope_Input, 0, &inputFormat, sizeof inputFormat)) ||
        (s = AudioUnitSetProperty(convAudioUnit, kAudioUnitProperty_SetRenderCallback,
                                  kAudioUnitScope_Input, 0, &callback, sizeof callback)) ||
        (s = AudioUnitSetProperty(outputUnit, kAudioUnitProperty_StreamFormat,
                                  kAudioUnitScope_Output, 0, &outputFormat, sizeof outputFormat)) ||
        (s = AUGraphConnectNodeInput(mVOGraph, convAudioNode, 0, mixerNode, 0)) ||
        (s = AUGraphConnectNodeInput(mVOGraph, mixerNode, 0, outputNode, 0)))
        return s;
    const UInt32 slice = kMaxFramesPerSlice;
    for (AudioUnit unit : {convAudioUnit, mixerUnit, outputUnit})
        if ((s = AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                      kAudioUnitScope_Output, 0, &slice, sizeof slice)))
            return s;
    if ((s = AUGraphInitialize(mVOGraph)) || (s = AUGraphStart(mVOGraph)))
        return s;
    if (inputFormat.mChannelsPerFrame == 1) {
        const std::vector<SInt32> map(outputFormat.mChannelsPerFrame, 0);
        if ((s = AudioUnitSetProperty(convAudioUnit, kAudioOutputUnitProperty_ChannelMap,
                                      kAudioUnitScope_Output, 0, map.data(),
                                      UInt32(map.size() * sizeof(SInt32)))))
            return s;
    }
    return AudioUnitSetParameter(mixerUnit, kMixerVolume, kAudioUnitScope_Input, 0, mAudioVolume,
                                 0);
}

std::uint64_t SRConverter::bytesRemaining() const {
    return _buffer ? _buffer->bytesAvailable() : 0;
}

std::uint64_t SRConverter::bufferSize() const {
    return _buffer ? _buffer->bufferSize() : 0;
}

void SRConverter::stop() {
    _keepRunning.store(false);
    if (_buffer != nullptr)
        _buffer->flush();
}

std::optional<SRConverter::Bytes> SRConverter::readDataOfLength(UInt32 length) {
    if (_buffer == nullptr)
        return std::nullopt;
    return _buffer->readDataOfLength(length);
}

OSStatus SRConverter::inputRender(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                  UInt32, UInt32 frames, AudioBufferList* data) {
    auto* self = static_cast<SRConverter*>(refCon);
    const UInt32 need = frames * self->inputBytesPerFrame();
    auto* out = static_cast<std::uint8_t*>(data->mBuffers[0].mData);
    UInt32 gathered = 0;
    while (gathered < need && self->_buffer != nullptr &&
           (self->_buffer->bytesAvailable() != 0 || self->running())) {
        // Straight into the render buffer: no copy of the queue's bytes in between.
        const std::optional<std::uint32_t> n =
            self->_buffer->readData(out + gathered, need - gathered);
        if (!n || *n == 0)
            break;
        gathered += *n;
    }
    std::memset(out + gathered, 0, need - gathered);
    data->mBuffers[0].mDataByteSize = need;
    self->mGatheredBytes += gathered;
    return noErr;
}

bool SRConverter::fetchNextMixerChunk(UInt32 frames) {
    AudioBuffer& buffer = mNextMixerChunkBuffer->mBuffers[0];
    buffer.mDataByteSize = kChunkBufferBytes;
    mGatheredBytes = 0;
    AudioUnitRenderActionFlags flags = 0;
    if (AudioUnitRender(outputUnit, &flags, &mRenderTimeStamp, 0, frames, mNextMixerChunkBuffer) !=
        noErr)
        return false;
    mRenderTimeStamp.mSampleTime += frames;
    AudioUnitSetParameter(mixerUnit, kMixerVolume, kAudioUnitScope_Input, 0, mAudioVolume, 0);
    if (AI_LimitFloat(static_cast<float*>(buffer.mData), buffer.mDataByteSize, 1.0f) != noErr)
        return false;
    // A chunk the queue gave nothing to is not audio of the recording, only padding.
    return buffer.mDataByteSize != 0 && mGatheredBytes != 0;
}

void SRConverter::takeChunk() {
    const AudioBuffer& buffer = mNextMixerChunkBuffer->mBuffers[0];
    _mBufferToCompress = static_cast<std::uint8_t*>(buffer.mData);
    _mBytesToCompress = buffer.mDataByteSize;
    _bytesProcessed.fetch_add(_mBytesToCompress);
}

void SRConverter::updateProgress() {
    const float processed = float(_bytesProcessed.load());
    const float total = processed + float(bytesRemaining());
    if (auto delegate = _delegate.lock(); delegate && total > 0.0f)
        delegate->updateConverterProgress(processed / total);
}

void SRConverter::fail(OSStatus status) {
    OSStatus expected = 0;
    _failure.compare_exchange_strong(expected, status == 0 ? ioErr : status);
}

bool SRConverter::shouldEndRecordingPhase() const {
    return phaseEnded() || (_buffer != nullptr && _buffer->writeError() != 0);
}

void SRConverter::endRecordingPhase() {
    _keepRunning.store(false);
    if (_buffer != nullptr)
        _buffer->flush();
}

void SRConverter::reportDrainProgress(std::uint64_t initial, unsigned* count) {
    const float progress =
        initial == 0 ? 1.0f : float(initial - std::min(initial, bytesRemaining())) / float(initial);
    if (*count > kProgressInterval) {
        *count = 0;
        if (auto delegate = _delegate.lock())
            delegate->updateConverterProgress(progress);
    }
}

void SRConverter::callFinished() {
    if (auto delegate = _delegate.lock())
        delegate->converterFinished();
}

void SRConverter::startThread(void (SRConverter::*body)(), std::shared_ptr<RingBufferFile> queue) {
    _keepRunning.store(true);
    _notCancelled.store(true);
    // Set before the thread starts and kept until the encoder goes, so every thread may read it.
    _buffer = std::move(queue);
    auto self = shared_from_this();
    // The recorder owns the converter and the file this thread writes: it lives until the end.
    auto keeper = _delegate.lock();
    gEncoderThreads.fetch_add(1);
    std::thread([self, keeper, body]() mutable {
        Foundation::Thread::setCurrentName("encoder");
        Foundation::Thread::setCurrentPriority(kThreadPriority, false);
        (self.get()->*body)();
        // These may be the last references of a finished recording, and what goes with the
        // recorder (its audio input, graphs, the system-audio source) belongs to the main
        // thread: they are let go there, inside the handed-over work itself.
        Foundation::performOnMainThread(
            [self = std::move(self), keeper = std::move(keeper)]() mutable {
                keeper.reset();
                self.reset();
            },
            false);
        gEncoderThreads.fetch_sub(1);
    }).detach();
}

int SRConverter::encoderThreadsRunning() {
    return gEncoderThreads.load();
}

void SRConverter::runLameWith(std::shared_ptr<RingBufferFile> queue) {
    startThread(&SRConverter::lameThread, std::move(queue));
}

OSStatus Converter_WriteUncached(int fd, UInt32* count, const void* buffer) {
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0) {
        *count = 0;
        return ioErr;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    UInt32 done = 0;
    int error = 0;
    while (done < *count) {
        // The file position moves on with each write: no seek is needed after a whole one.
        const ssize_t n = ::write(fd, bytes + done, *count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += UInt32(n);
    }
    if (error != 0) {
        // Half a write would leave the file's data disagreeing with what is counted.
        if (done > 0 && ::ftruncate(fd, start) != 0)
            error = errno;
        if (::lseek(fd, start, SEEK_SET) != start)
            error = EIO; // where the next write lands is unknown
        *count = 0;
        return (error == ENOSPC || error == EFBIG || error == EDQUOT) ? dskFulErr : ioErr;
    }
    dropWrittenWindows(fd, start, start + off_t(done));
    return noErr;
}

bool SRConverter::writeEncoded(const std::uint8_t* bytes, std::uint32_t count) {
    if (_bytesConverted.load() + count >= mSizeLimit) {
        _limitReached.store(true);
        return true;
    }
    UInt32 written = count;
    if (OSStatus s = Converter_WriteUncached(_mAudioFileFRef, &written, bytes); s != noErr) {
        fail(s);
        return false;
    }
    mDidConvertData.store(true);
    _bytesConverted.fetch_add(written);
    return true;
}

bool SRConverter::encodeLameChunk(float* left, float* right, std::uint8_t* mp3) {
    takeChunk();
    if (AI_DeinterleaveFloatAndLamify(reinterpret_cast<const float*>(_mBufferToCompress),
                                      _mBytesToCompress, left, right) != noErr) {
        fail(paramErr);
        return false;
    }
    const int n = lame_encode_buffer_float(mLame, left, right, int(_mBytesToCompress / 8), mp3,
                                           kMP3BufferBytes);
    if (n < 0) {
        fail(OSStatus(n));
        return false;
    }
    return n == 0 || writeEncoded(mp3, std::uint32_t(n));
}

void SRConverter::flushLame(std::uint8_t* mp3) {
    const int n = lame_encode_flush(mLame, mp3, kMP3BufferBytes);
    if (n > 0 && !phaseEnded())
        writeEncoded(mp3, std::uint32_t(n));
}

void SRConverter::lameThread() {
    std::vector<std::uint8_t> mp3(kMP3BufferBytes);
    std::vector<float> left(kMP3BufferBytes / sizeof(float)), right(left.size());
    bool flush = true;
    while (_keepRunning.load() && flush) {
        if (_buffer == nullptr)
            return callFinished();
        if (fetchNextChunk() && _buffer->acceptsData())
            flush = encodeLameChunk(left.data(), right.data(), mp3.data());
        if (shouldEndRecordingPhase())
            break;
    }
    if (!flush)
        return callFinished();
    endRecordingPhase();
    const std::uint64_t initial = bytesRemaining();
    unsigned count = 0;
    while (_notCancelled.load() && !phaseEnded()) {
        if (bytesRemaining() == 0 || !fetchNextChunk())
            break;
        if (!_buffer->acceptsData()) {
            ++count;
            continue;
        }
        if (!encodeLameChunk(left.data(), right.data(), mp3.data()))
            return callFinished();
        reportDrainProgress(initial, &count);
        ++count;
    }
    if (_failure.load() == 0)
        flushLame(mp3.data());
    callFinished();
}
