#pragma once
// The encoder of one recording. It pulls 1,024-frame chunks of float32 stereo out of the
// recording queue through a small unit graph of its own (format converter, stereo mixer,
// generic output), limits every sample to +/-1.0 and encodes the chunk: to MP3 through LAME, or
// through the sound converter into an AIFF file or a movie's sound media. After the stop it
// drains what the recorder published, finishes its encoder and calls the recorder back.
//
// Made, configured and stopped on the main thread; the thread bodies run on a detached encoder
// thread at low priority that keeps the encoder and the queue alive until it ends. A failed
// write or encoder call, a full disk, a buffer-file fault and the size limit end the recording
// phase at once: the encoder stops taking audio and finishes the file with what it wrote, and
// only what was written is counted.

#include "AudioToolbox/AUGraph.h"
#include "QuickTime/Movies.h"
#include "QuickTime/SoundConverter.h"
#include "Recording/RingBuffer/RingBufferFile.h"
#include "Utils/AudioSettings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <lame/lame.h>
#include <memory>
#include <optional>

// What the encoder tells its recorder. Encoder thread.
class SRConverterDelegate {
public:
    virtual ~SRConverterDelegate() = default;
    // Drain progress 0.0 to 1.0.
    virtual void updateConverterProgress(float fraction) = 0;
    // Once, when the thread has finished its encoder.
    virtual void converterFinished() = 0;
    // Every few seconds while an AIFF file grows: the file's header is brought up to what was
    // written, so that a recording cut off by a crash is whole up to then.
    virtual void fileGrew() {}
};

class SRConverter : public std::enable_shared_from_this<SRConverter> {
public:
    using Bytes = RingBufferFile::Bytes;

    static constexpr UInt32 kChunkFrames = 1024;
    static constexpr UInt32 kChunkBufferBytes = 524288;
    static constexpr UInt32 kMaxFramesPerSlice = 8192;
    static constexpr int kMP3BufferBytes = 16384;
    static constexpr UInt32 kQuickTimeOutputBytes = 524288;
    static constexpr double kThreadPriority = 0.1;
    static constexpr std::uint64_t kMP3SizeLimit = 1ull << 32;
    static constexpr std::uint64_t kMovieSizeLimit = 1ull << 32;
    static constexpr std::uint64_t kAIFFSizeLimit = 1ull << 31;
    // Progress is reported during the drain once the chunk count is above this.
    static constexpr unsigned kProgressInterval = 50;
    // How often, at most, the AIFF header is brought up to date while the file grows.
    static constexpr double kHeaderRefreshSeconds = 2.0;

    // The MP3 encoder writing to the open file descriptor; nullptr when memory runs out. The
    // settings records are not kept.
    static std::shared_ptr<SRConverter> initWithLAME(lame_t lame, const AudioSettings& srcFormat,
                                                     const AudioSettings& destFormat,
                                                     int outputFile);
    // The AIFF encoder writing the converter's output to the open file descriptor.
    static std::shared_ptr<SRConverter> initWithConverter(SoundConverter converter,
                                                          const SoundComponentData& srcFormat,
                                                          const SoundComponentData& destFormat,
                                                          int outputFile);
    // The movie encoder adding the converter's output to the media as samples.
    static std::shared_ptr<SRConverter> initWithConverter(SoundConverter converter,
                                                          const SoundComponentData& srcFormat,
                                                          const SoundComponentData& destFormat,
                                                          SoundDescriptionHandle soundDesc,
                                                          Media media);
    // Closes the graph and frees the chunk buffer.
    ~SRConverter();
    SRConverter(const SRConverter&) = delete;
    SRConverter& operator=(const SRConverter&) = delete;

    // Builds and starts the graph: the queue's audio in `inputFormat`, chunks out in
    // `outputFormat`; a mono input is spread over every output channel.
    OSStatus setUpMixerWithFormat(AudioStreamBasicDescription outputFormat,
                                  AudioStreamBasicDescription inputFormat);
    void setDelegate(std::weak_ptr<SRConverterDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    void setOutputFile(int fd) { _mAudioFileFRef = fd; }
    int outputFile() const { return _mAudioFileFRef; }
    void setSoundDesc(SoundDescriptionHandle desc) { _hSoundDescription = desc; }
    void setMedia(Media media) { _outputMedia = media; }
    void setCompressionFactor(CompressionInfo info) { _compressionFactor = info; }
    void setMaxPacketSize(std::uint32_t size) { _maxPacketSize = size; }
    // Encoded bytes the file may take; 0 keeps the format's own limit.
    void setSizeLimit(std::uint64_t bytes);

    // Start the encoder thread with the queue (nullptr: the thread finishes at once).
    void runLameWith(std::shared_ptr<RingBufferFile> queue);
    void runWith(std::shared_ptr<RingBufferFile> queue);
    // Encoder threads that have not yet handed their recording back to the main thread; once
    // this is 0, whatever they handed over waits in the main run loop. Any thread.
    static int encoderThreadsRunning();

    // Stops taking chunks and flushes the queue so that the thread drains what was published.
    void stop();
    // Ends the drain at the next chunk.
    void cancel() { _notCancelled.store(false); }

    // Encoder thread: renders the next chunk into the chunk buffer; false when the render
    // failed or the queue gave nothing (a chunk that got some audio is padded with silence).
    bool fetchNextChunk() { return fetchNextMixerChunk(kChunkFrames); }
    bool fetchNextMixerChunk(UInt32 frames);
    std::optional<Bytes> readDataOfLength(UInt32 length);
    // Encoder thread, inside the converter's fill: hands the pending chunk over once.
    bool soundConverterFillBufferDataProc(SoundComponentDataPtr* data);
    // Ends the sound conversion and stores what it flushes. Main thread, while the encoder
    // thread waits for it.
    void finishEncodeWithQuickTime();

    // Any thread.
    std::uint64_t bytesConverted() const { return _bytesConverted.load(); }
    std::uint64_t bytesProcessed() const { return _bytesProcessed.load(); }
    std::uint32_t framesConverted() const { return _framesConverted.load(); }
    std::uint64_t bytesRemaining() const;
    std::uint64_t bufferSize() const;
    bool running() const { return _keepRunning.load(); }
    bool useLAME() const { return _useLAME; }
    bool useQuicktime() const { return _useQuicktime; }
    bool didConvertData() const { return mDidConvertData.load(); }
    UInt32 inputBytesPerFrame() const { return mInputDescription.mBytesPerFrame; }
    SoundConverter converter() const { return _mConverter; }
    const SoundComponentData& srcFormat() const { return _mSrcFormat; }
    const SoundComponentData& destFormat() const { return _mDstFormat; }
    // The output rate; nothing sets it, so 0.
    UnsignedFixed sampleRate() const { return 0; }
    // The status of the write or encoder call that ended the recording, else 0.
    OSStatus failure() const { return _failure.load(); }
    // Ends the recording with the status of a write of its file that failed (0 counts as an
    // I/O error); the first one stays. Any thread.
    void fail(OSStatus status);
    // Whether the encoder stopped at its size limit.
    bool sizeLimitReached() const { return _limitReached.load(); }
    // processed / (processed + published unread), reported to the delegate.
    void updateProgress();

    // Render callback on the converter's input; the encoder is the reference. Encoder thread.
    static OSStatus inputRender(void* refCon, AudioUnitRenderActionFlags* flags,
                                const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                AudioBufferList* data);

private:
    SRConverter() = default;
    static std::shared_ptr<SRConverter> make(int outputFile, std::uint64_t sizeLimit);
    bool makeChunkBuffer();
    void startThread(void (SRConverter::*body)(), std::shared_ptr<RingBufferFile> queue);
    void lameThread();
    void quickTimeThread();
    // Leaves the recording phase by the encoder's own decision: no more audio is taken.
    void endRecordingPhase();
    bool shouldEndRecordingPhase() const;
    bool phaseEnded() const { return _limitReached.load() || _failure.load() != 0; }
    void reportDrainProgress(std::uint64_t initial, unsigned* count);
    void takeChunk();
    // MP3: false when the thread must finish without flushing LAME.
    bool encodeLameChunk(float* left, float* right, std::uint8_t* mp3);
    bool writeEncoded(const std::uint8_t* bytes, std::uint32_t count);
    void flushLame(std::uint8_t* mp3);
    void encodeWithQuickTime();
    bool storeQuickTimeOutput(unsigned long bytes, unsigned long frames);
    void callFinished();
    // Tells the delegate that the AIFF file grew, at most once per kHeaderRefreshSeconds.
    void refreshHeaderWhenDue();

    std::shared_ptr<RingBufferFile> _buffer;
    std::atomic<bool> _keepRunning{false};
    SoundConverter _mConverter = nullptr;
    SoundComponentData _mSrcFormat{};
    SoundComponentData _mDstFormat{};
    ExtendedSoundComponentData _outputFormat{};
    std::atomic<std::uint64_t> _bytesConverted{0};
    std::atomic<std::uint64_t> _bytesProcessed{0};
    std::atomic<std::uint32_t> _framesConverted{0};
    Media _outputMedia = nullptr;
    bool _useQuicktime = false;
    bool _useLAME = false;
    bool _outputFormatIsVBR = false;
    SoundDescriptionHandle _hSoundDescription = nullptr;
    CompressionInfo _compressionFactor{};
    std::uint8_t* _mBufferToCompress = nullptr;
    UInt32 _mBytesToCompress = 0;
    int _mAudioFileFRef = -1;
    std::atomic<bool> _notCancelled{true};
    std::weak_ptr<SRConverterDelegate> _delegate;
    std::uint32_t _maxPacketSize = 0;
    SoundConverterFillBufferDataUPP _theFillBufferDataUPP = nullptr;
    lame_t mLame = nullptr;
    AUNode convAudioNode = 0, mixerNode = 0, outputNode = 0;
    AudioUnit outputUnit = nullptr, convAudioUnit = nullptr, mixerUnit = nullptr;
    AUGraph mVOGraph = nullptr;
    AudioStreamBasicDescription mInputDescription{};
    Float32 mAudioVolume = 1.0f;
    std::atomic<bool> mDidConvertData{false};
    AudioTimeStamp mRenderTimeStamp{};
    AudioBufferList* mNextMixerChunkBuffer = nullptr;
    std::uint8_t* mQuickTimeOutputBuffer = nullptr;
    UInt32 mGatheredBytes = 0; // audio (not padding) in the chunk being rendered
    std::uint64_t mSizeLimit = 0;
    std::atomic<bool> _limitReached{false};
    std::atomic<OSStatus> _failure{0};
    std::chrono::steady_clock::time_point mHeaderRefreshed{};
};

// Writes *count bytes at the file's current position and moves the position past them. Written
// pages are dropped from the page cache a 1 MiB window at a time, each window once the next one
// has been reached; what lies past the last whole window is dropped when the file is closed. *count
// comes back as the bytes written; a write that fails part-way is taken back whole (0 written), so
// the file never ends in half a packet. dskFulErr for a full disk (or a file-size limit), ioErr for
// another failure. Encoder thread.
OSStatus Converter_WriteUncached(int fd, UInt32* count, const void* buffer);
// The converter's fill procedure; the reference is the encoder. Encoder thread.
Boolean Converter_FillBufferDataProc(SoundComponentDataPtr* data, void* refCon);
