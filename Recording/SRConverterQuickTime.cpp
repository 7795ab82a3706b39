// The sound-converter side of the encoder: its thread, the fill procedure, and storing the
// converter's output in the AIFF file or the movie's media.

#include "SRConverter.h"

#include "Foundation/RunLoop.h"

#include <cstdlib>

Boolean Converter_FillBufferDataProc(SoundComponentDataPtr* data, void* refCon) {
    return static_cast<SRConverter*>(refCon)->soundConverterFillBufferDataProc(data);
}

bool SRConverter::soundConverterFillBufferDataProc(SoundComponentDataPtr* data) {
    const bool pending = _mBufferToCompress != nullptr && _mBytesToCompress != 0;
    _mSrcFormat.flags = 0;
    _mSrcFormat.reserved = 0;
    _mSrcFormat.sampleCount = pending ? std::int32_t(_mBytesToCompress / 8) : 0;
    _mSrcFormat.buffer = pending ? _mBufferToCompress : nullptr;

    _outputFormat.desc = _mSrcFormat;
    _outputFormat.recordSize = sizeof(ExtendedSoundComponentData);
    _outputFormat.extendedFlags =
        kExtendedSoundBufferSizeValid | kExtendedSoundCommonFrameSizeValid;
    _outputFormat.bufferSize = std::int32_t(_mBytesToCompress);
    _outputFormat.frameCount = std::int32_t(_mBytesToCompress / 8);
    _outputFormat.commonFrameSize = pending ? 8 : 0;

    *data = _useQuicktime ? &_outputFormat.desc : &_mSrcFormat;
    _mBufferToCompress = nullptr;
    _mBytesToCompress = 0;
    return pending;
}

bool SRConverter::storeQuickTimeOutput(unsigned long bytes, unsigned long frames) {
    if (bytes == 0)
        return true;
    // Only what reaches the file is counted, so the header always matches the data.
    if (_bytesConverted.load() + bytes >= mSizeLimit) {
        _limitReached.store(true);
        return false;
    }
    if (!_useQuicktime) {
        if (!writeEncoded(mQuickTimeOutputBuffer, std::uint32_t(bytes)))
            return false;
        _framesConverted.fetch_add(std::uint32_t(frames));
        return !phaseEnded();
    }
    const long perPacket = std::max<long>(_compressionFactor.samplesPerPacket, 1);
    std::uint8_t* data = mQuickTimeOutputBuffer;
    const OSErr err =
        AddMediaSample(_outputMedia, reinterpret_cast<Handle>(&data), 0, bytes,
                       _outputFormatIsVBR ? TimeValue(perPacket) : 1,
                       reinterpret_cast<SampleDescriptionHandle>(_hSoundDescription),
                       _outputFormatIsVBR ? long(frames) : long(frames) * perPacket, 0, nullptr);
    if (err != noErr) {
        fail(err);
        return false;
    }
    mDidConvertData.store(true);
    _bytesConverted.fetch_add(bytes);
    _framesConverted.fetch_add(std::uint32_t(frames));
    return true;
}

void SRConverter::encodeWithQuickTime() {
    unsigned long flags = 0;
    do {
        unsigned long bytes = 0, frames = 0;
        if (OSErr err = SoundConverterFillBuffer(_mConverter, _theFillBufferDataUPP, this,
                                                 mQuickTimeOutputBuffer, kQuickTimeOutputBytes,
                                                 &bytes, &frames, &flags);
            err != noErr) {
            fail(err);
            return;
        }
        if (!storeQuickTimeOutput(bytes, frames))
            return;
    } while (flags & kSoundConverterHasLeftOverData);
}

void SRConverter::finishEncodeWithQuickTime() {
    unsigned long bytes = 0, frames = 0;
    if (OSErr err =
            SoundConverterEndConversion(_mConverter, mQuickTimeOutputBuffer, &frames, &bytes);
        err != noErr) {
        fail(err);
        return;
    }
    if (!phaseEnded())
        storeQuickTimeOutput(bytes, frames);
}

void SRConverter::refreshHeaderWhenDue() {
    if (_useQuicktime || !mDidConvertData.load())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - mHeaderRefreshed < std::chrono::duration<double>(kHeaderRefreshSeconds))
        return;
    mHeaderRefreshed = now;
    if (auto delegate = _delegate.lock())
        delegate->fileGrew();
}

void SRConverter::runWith(std::shared_ptr<RingBufferFile> queue) {
    startThread(&SRConverter::quickTimeThread, std::move(queue));
}

void SRConverter::quickTimeThread() {
    mQuickTimeOutputBuffer = static_cast<std::uint8_t*>(std::malloc(kQuickTimeOutputBytes));
    if (_buffer == nullptr || mQuickTimeOutputBuffer == nullptr)
        return callFinished();
    while (_keepRunning.load()) {
        if (fetchNextChunk() && _buffer->acceptsData()) {
            takeChunk();
            encodeWithQuickTime();
            refreshHeaderWhenDue();
        }
        if (shouldEndRecordingPhase())
            break;
    }
    endRecordingPhase();
    const std::uint64_t initial = bytesRemaining();
    unsigned count = 0;
    while (_notCancelled.load() && bytesRemaining() != 0 && !phaseEnded()) {
        if (!fetchNextChunk())
            break;
        if (!_buffer->acceptsData()) {
            ++count;
            continue;
        }
        reportDrainProgress(initial, &count);
        takeChunk();
        encodeWithQuickTime();
        ++count;
    }
    auto self = shared_from_this();
    Foundation::performOnMainThread([self] { self->finishEncodeWithQuickTime(); }, true);
    callFinished();
}
