#include "AVCaptureSonarel.h"
#include "AVCaptureOutputDevices.h"
#include "AVCaptureRecords.h"
#include "AVCaptureStatus.h"
#include "AVCaptureStore.h"
#include "AVCaptureThreadPolicy.h"

#include "core/stddebug.h"

#include "Foundation/WaitWord.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char* kFile = "libAVCapture/AVCaptureSonarel";
constexpr UInt64 kWatchdogNanos = 1000000000ull;
// How often to look again while the writer is between its two position words.
constexpr int kSettleTries = 2000;
// A shared buffer larger than this is not one the service should ask for.
constexpr UInt64 kMaxSharedBytes = 1ull << 30;

#define SR_THROW(msg, err) DEBUG_THROW(kFile, (msg), (err))
#define SR_TRACE(msg, err) DEBUG_TRACE(kFile, (msg), (err))

UInt64 NowNanos() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return UInt64(t.tv_sec) * 1000000000ull + UInt64(t.tv_nsec);
}

UInt64 PageRound(UInt64 bytes) {
    const UInt64 page = UInt64(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

UInt8* Allocate(UInt64 bytes) {
    void* p =
        mmap(nullptr, PageRound(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<UInt8*>(p);
}

void Free(UInt8* p, UInt64 bytes) {
    if (p != nullptr) {
        munmap(p, PageRound(bytes));
    }
}

bool FormatUsable(const AVCaptureAudioFormat& f) {
    return (f.format == kAVCaptureFormatFloat32 || f.format == kAVCaptureFormatInt16) &&
           f.rate != 0 && (f.channels == 1 || f.channels == 2);
}

CFDictionaryRef MakeConfiguration(const AVCaptureAudioFormat& format, CFArrayRef devices) {
    SInt32 rate = static_cast<SInt32>(format.rate);
    SInt32 channels = static_cast<SInt32>(format.channels);
    CFNumberRef rateNumber = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &rate);
    CFNumberRef channelNumber = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &channels);
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(dict, CFStringMakeConstant(kAVCaptureRateKey), rateNumber);
    CFDictionarySetValue(dict, CFStringMakeConstant(kAVCaptureChannelsKey), channelNumber);
    CFDictionarySetValue(dict, CFStringMakeConstant(kAVCaptureDevicesKey), devices);
    CFRelease(rateNumber);
    CFRelease(channelNumber);
    return dict;
}

// The first registered service of the system-audio class, or 0; releases the iterator.
io_service_t FindService() {
    io_iterator_t iterator = 0;
    if (IOServiceGetMatchingServices(kIOMasterPortDefault,
                                     IOServiceMatching(kAVCaptureServiceClass),
                                     &iterator) != kIOReturnSuccess) {
        return 0;
    }
    io_service_t service = IOIteratorNext(iterator);
    IOObjectRelease(iterator);
    return service;
}

} // namespace

SInt32 RoundToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    double r = std::nearbyint(value);
    if (r >= 2147483647.0) {
        return INT32_MAX;
    }
    if (r <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<SInt32>(r);
}

namespace {

SInt16 Float32SampleToInt16(float sample) {
    return static_cast<SInt16>(RoundToInt32(sample * 2147483648.0 + 32768.0) >> 16);
}

// A sample of the shared ring, which the writer may be overwriting as it is read: a read that
// overlapped a write is found out by the positions read after it, and is never a torn one.
float LoadSharedSample(const float* at) {
    return std::atomic_ref<float>(*const_cast<float*>(at)).load(std::memory_order_relaxed);
}

} // namespace

void Float32ToInt16(const float* source, SInt16* destination, UInt32 count) {
    for (UInt32 i = 0; i < count; ++i) {
        destination[i] = Float32SampleToInt16(source[i]);
    }
}

AVCaptureSonarel::AVCaptureSonarel(AudioCallbackProc callback, void** refcon, AVCaptureInfo* info,
                                   const UInt32* flags)
    : mFlags(flags), mInfo(info), mCallback(callback), mRefcon(refcon) {}

AVCaptureSonarel::~AVCaptureSonarel() {
    if (mThreadRunning) {
        Pause();
    }
    if (mConnection != 0 && mConnection != io_connect_t(-1)) {
        IOServiceClose(mConnection); // the service stops writing before this returns
    }
    Free(mSampleBuffer, mSampleBufferSize);
    Free(mStateBuffer, mStateBufferSize);
    if (mConsumerBuffer != nullptr) {
        munlock(mConsumerBuffer, mConsumerBufferSize);
    }
    Free(mConsumerBuffer, mConsumerBufferSize);
}

OSStatus AVCaptureSonarel::CreateWithCallback(AVCaptureSonarel** tap, AudioCallbackProc callback,
                                              void** refcon, AVCaptureInfo* info,
                                              CFArrayRef devices, const UInt32* flags) {
    if (tap == nullptr || callback == nullptr || refcon == nullptr || info == nullptr ||
        flags == nullptr) {
        DEBUG_ASSERT(kFile, "Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    return Create(new AVCaptureSonarel(callback, refcon, info, flags), tap, devices);
}

OSStatus AVCaptureSonarel::CreateWithStore(AVCaptureSonarel** tap, void** refcon,
                                           AVCaptureStore* store, AVCaptureInfo* info,
                                           CFArrayRef devices, const UInt32* flags) {
    if (tap == nullptr || store == nullptr || refcon == nullptr || info == nullptr ||
        flags == nullptr) {
        DEBUG_ASSERT(kFile, "Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    auto* made = new AVCaptureSonarel(nullptr, refcon, info, flags);
    made->mStore = store;
    return Create(made, tap, devices);
}

OSStatus AVCaptureSonarel::Create(AVCaptureSonarel* made, AVCaptureSonarel** tap,
                                  CFArrayRef devices) {
    *tap = nullptr;
    OSStatus status = made->Setup(devices);
    if (status != kLibNoErr) {
        SR_THROW("--> AVCaptureSonarel::Setup() failed", status);
        delete made;
        return status;
    }
    *tap = made;
    return kLibNoErr;
}

UInt32 AVCaptureSonarel::BytesPerSample(UInt32 format) {
    if (format == kAVCaptureFormatFloat32) {
        return 4;
    }
    if (format == kAVCaptureFormatInt16) {
        return 2;
    }
    DEBUG_ASSERT(kFile, "missing sample format -> size conversion", kAVCaptureErrBadParam);
    return 0;
}

CFArrayRef AVCaptureSonarel::CopyDefaultDeviceUIDs() {
    CFMutableArrayRef uids = CFArrayCreateMutable(kCFAllocatorDefault, 2, &kCFTypeArrayCallBacks);
    for (AVCaptureOutputKind kind :
         {AVCaptureOutputKind::DefaultOutput, AVCaptureOutputKind::DefaultSystemOutput}) {
        CFStringRef uid = AVCapture_CopyOutputDeviceUID(kind);
        if (uid != nullptr &&
            !CFArrayContainsValue(uids, CFRangeMake(0, CFArrayGetCount(uids)), uid)) {
            CFArrayAppendValue(uids, uid);
        }
        CFRelease(uid);
    }
    return uids;
}

OSStatus AVCaptureSonarel::Setup(CFArrayRef devices) {
    if (!FormatUsable(mInfo->audioFormat)) {
        DEBUG_ASSERT(kFile, "Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    CFArrayRef uids =
        devices != nullptr ? static_cast<CFArrayRef>(CFRetain(devices)) : CopyDefaultDeviceUIDs();
    OSStatus status = Configure(uids);
    if (status == kLibNoErr) {
        status = MapBuffers();
    }
    if (status == kLibNoErr) {
        status = PrepareConsumerBuffer();
    }
    if (status != kLibNoErr && mConnection != 0) {
        IOServiceClose(mConnection);
        mConnection = 0;
    }
    CFRelease(uids);
    return status;
}

OSStatus AVCaptureSonarel::Configure(CFArrayRef uids) {
    if (uids == nullptr || CFArrayGetCount(uids) == 0) {
        SR_THROW("no audio output devices found", kAVCaptureErrNoOutputDevices);
        return kAVCaptureErrNoOutputDevices;
    }
    io_service_t service = FindService();
    if (service == 0) {
        SR_THROW("audio support not available", kAVCaptureErrNoAudioSupport);
        return kAVCaptureErrNoAudioSupport;
    }
    kern_return_t kr = IOServiceOpen(service, mach_task_self(), 0, &mConnection);
    IOObjectRelease(service);
    if (kr != kIOReturnSuccess) {
        mConnection = 0;
        SR_THROW("failed to open the IOSonarel user client", kr);
        return kr;
    }
    CFDictionaryRef configuration = MakeConfiguration(mInfo->audioFormat, uids);
    kr = IOConnectSetCFProperties(mConnection, configuration);
    CFRelease(configuration);
    if (kr != kIOReturnSuccess) {
        SR_THROW("failed to set configuration with the IOSonarel user client", kr);
        return kr;
    }
    return kLibNoErr;
}

OSStatus AVCaptureSonarel::MapBuffers() {
    UInt64 sizes[2] = {0, 0};
    UInt32 count = 2;
    kern_return_t kr = IOConnectCallScalarMethod(mConnection, 0, nullptr, 0, sizes, &count);
    if (kr == kIOReturnSuccess && (count != 2 || sizes[0] == 0 || sizes[0] > kMaxSharedBytes ||
                                   sizes[1] < 0x50 || sizes[1] > kMaxSharedBytes)) {
        kr = kAVCaptureErrBadData; // sizes no client could map
    }
    if (kr != kIOReturnSuccess) {
        SR_THROW("failed to get configuration from the IOSonarel user client", kr);
        return kr;
    }
    mSampleBuffer = Allocate(sizes[0]);
    if (mSampleBuffer == nullptr) {
        SR_THROW("--> vm_allocate() failed for sample buffer", kAVCaptureErrNoMemory);
        return kAVCaptureErrNoMemory;
    }
    mSampleBufferSize = UInt32(sizes[0]);
    mStateBuffer = Allocate(sizes[1]);
    if (mStateBuffer == nullptr) {
        SR_THROW("--> vm_allocate() failed for state buffer", kAVCaptureErrNoMemory);
        return kAVCaptureErrNoMemory;
    }
    mStateBufferSize = UInt32(sizes[1]);
    const UInt64 in[4] = {mSampleBufferSize, reinterpret_cast<UInt64>(mSampleBuffer),
                          mStateBufferSize, reinterpret_cast<UInt64>(mStateBuffer)};
    UInt32 none = 0;
    kr = IOConnectCallScalarMethod(mConnection, 1, in, 4, nullptr, &none);
    if (kr != kIOReturnSuccess) {
        SR_THROW("failed to open IOSonarel user client", kr);
        return kr;
    }
    OSStatus status = AVCaptureRing_ReadGeometry(mStateBuffer, mStateBufferSize, mSampleBufferSize,
                                                 mInfo->audioFormat.channels, &mGeometry);
    if (status != kLibNoErr) {
        SR_THROW("bad state block from the IOSonarel user client", status);
    }
    return status;
}

OSStatus AVCaptureSonarel::PrepareConsumerBuffer() {
    const UInt64 bytes = PageRound(UInt64(mGeometry.deliveryFrames) *
                                   BytesPerSample(mInfo->audioFormat.format) * mGeometry.channels);
    mConsumerBuffer = Allocate(bytes);
    if (mConsumerBuffer == nullptr) {
        SR_THROW("--> vm_allocate() failed for consumer buffer", kAVCaptureErrNoMemory);
        return kAVCaptureErrNoMemory;
    }
    mConsumerBufferSize = UInt32(bytes);
    if ((*mFlags & kAVCaptureFlagNoMemoryLock) != 0) {
        return kLibNoErr;
    }
    if (mprotect(mConsumerBuffer, bytes, PROT_READ | PROT_WRITE) != 0) {
        SR_TRACE("--> mprotect() failed for consumer buffer", errno);
        return -1;
    }
    if (mlock(mConsumerBuffer, bytes) != 0) {
        // Over the memory-lock limit the buffer works unlocked, only with a page-fault risk.
        SR_TRACE("--> mlock() failed for consumer buffer", errno);
    }
    return kLibNoErr;
}

UInt64 AVCaptureSonarel::PositionDistance(UInt32 cycleA, UInt32 indexA, UInt32 cycleB,
                                          UInt32 indexB) const {
    return AVCaptureRing_Distance(mGeometry, AVCaptureRingPosition{cycleA, indexA},
                                  AVCaptureRingPosition{cycleB, indexB});
}

AVCaptureRingPosition AVCaptureSonarel::ReadWritePosition() const {
    return AVCaptureRing_ReadWritePosition(mStateBuffer);
}

OSStatus AVCaptureSonarel::Resume() {
    if (mThreadRunning) {
        SR_THROW("AVCaptureSonarel::Resume() called when capture wasn't paused",
                 kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    AVCaptureRingPosition first, again;
    do {
        first = ReadWritePosition();
        again = ReadWritePosition();
    } while (first.cycle != again.cycle);
    mRead = first;
    mStop.store(false);
    mDeliveryStatus.store(0);
    int status = pthread_create(&mThread, nullptr, ConsumerThreadEntry, this);
    if (status != 0) {
        SR_THROW("--> pthread_create() failed creating audio consumer thread", status);
        return status;
    }
    mThreadRunning = true;
    return kLibNoErr;
}

OSStatus AVCaptureSonarel::Pause() {
    if (!mThreadRunning) {
        SR_THROW("AVCaptureSonarel::Pause() called when capture was paused",
                 kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    // The consumer sees the flag on its next pass even while it never sleeps; the changed wake
    // word rouses it when it does.
    mStop.store(true);
    mWake.fetch_add(1);
    Foundation::wakeWord(mWake);
    pthread_join(mThread, nullptr);
    mStop.store(false);
    DeliverWaiting();
    ReportConsumerEvents();
    mThreadRunning = false;
    mRead = AVCaptureRingPosition{};
    return kLibNoErr;
}

// The consumer sleeps until a quarter of the ring waits, so up to that much audio was captured
// before the pause and never delivered: it belongs to what was recorded. Delivered on the
// pausing thread once the consumer has ended; bounded by a ring's worth of passes
// (a writer that runs flat out does not hold the pause), and not after a callback that failed.
void AVCaptureSonarel::DeliverWaiting() {
    mRealTime = false; // the consumer's scheduling is not the caller's to drop
    const UInt64 passes = mGeometry.ringFrames / std::max<UInt32>(1, mGeometry.deliveryFrames) + 1;
    // Each pass checks the positions itself; one that moves nothing has nothing whole to take.
    for (UInt64 i = 0; i < passes && mDeliveryStatus.load() == 0; ++i) {
        const AVCaptureRingPosition before = mRead;
        ConsumeBlocks();
        if (mRead == before) {
            break;
        }
    }
}

// What the consumer could not say on its own thread (writing to the log may wait on a lock or
// the disk) is said on the owner's, once it has ended.
void AVCaptureSonarel::ReportConsumerEvents() {
    if (const UInt64 skips = mSkips.load(std::memory_order_relaxed); skips != mSkipsReported) {
        mSkipsReported = skips;
        SR_TRACE("audio consumer was late, that'll be a skip...", 0);
    }
    if (mWatchdogTripped.exchange(false)) {
        std::fprintf(stderr,
                     "AudioConsumer has been compute bound for >1s, breaking the cycle...\n");
    }
    if (const char* message = mFailMessage.exchange(nullptr)) {
        Debug(message, mFailStatus, kFile, mFailLine, 1, 0);
    }
}

void* AVCaptureSonarel::ConsumerThreadEntry(void* self) {
    static_cast<AVCaptureSonarel*>(self)->ConsumerThread();
    return nullptr;
}

void AVCaptureSonarel::TellGone() {
    if (mGone != nullptr && !std::exchange(mGoneTold, true)) {
        mGone(*mRefcon);
    }
}

void AVCaptureSonarel::ConsumerThread() {
    mRealTime = SetRoundRobinThreadPolicy() == 0;
    const UInt64 blocks = (*mFlags & kAVCaptureFlagWakeAtTwoBlocks) != 0
                              ? 2
                              : (mGeometry.ringFrames / mGeometry.blockFrames) >> 2;
    // At least one block, so a small ring still waits between passes.
    const UInt64 threshold = (blocks == 0 ? 1 : blocks) * mGeometry.blockTime;
    mLastWake = NowNanos();
    while (!mStop.load() && mDeliveryStatus.load() == 0) {
        // Read before the stop flag is looked at: a pause after it changes the word, and the
        // sleep below then does not begin.
        const std::uint32_t wake = mWake.load();
        UInt64 available = 0;
        while (!mStop.load() && mDeliveryStatus.load() == 0) {
            // Read first, so that the position read next is final once the output is gone.
            const bool gone = AVCaptureRing_SourceGone(mStateBuffer);
            AVCaptureRingPosition write = ReadWritePosition();
            if (write == mRead) {
                if (gone) {
                    TellGone();
                }
                break;
            }
            if (!AVCaptureRing_ValidIndex(mGeometry, write.index)) {
                Fail(kAVCaptureErrBadData, "bad ring position from the IOSonarel user client",
                     SR_DEBUG_STR(__LINE__));
                break;
            }
            // Measured block by block, as the threshold is: a cycle time rounded below its
            // blocks' sum must not make two whole blocks across the wrap weigh less than two.
            available = AVCaptureRing_WaitingTime(mGeometry, mRead, write);
            if (available < threshold && !gone) {
                break; // what an output that went away wrote last is not worth waiting for
            }
            ConsumeBlocks();
            available = 0;
        }
        if (mStop.load() || mDeliveryStatus.load() != 0) {
            break;
        }
        // Both clocks are CLOCK_MONOTONIC.
        const UInt64 deadline = NowNanos() + (threshold - available);
        Foundation::waitWordUntil(
            mWake, wake, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
        mLastWake = NowNanos();
    }
}

// Consumer thread (or the pausing one): the message is logged by ReportConsumerEvents.
void AVCaptureSonarel::Fail(OSStatus status, const char* message, const char* line) {
    const char* none = nullptr;
    if (mFailMessage.load() == nullptr) {
        mFailStatus = status;
        mFailLine = line;
        mFailMessage.compare_exchange_strong(none, message);
    }
    mDeliveryStatus.store(status);
}

bool AVCaptureSonarel::GetRingPositions(RingPositions* positions) {
    for (int tries = 0;; ++tries) {
        // A writer that never holds still for two reads gets a later look, not an endless one.
        if (mStop.load() || tries >= kSettleTries) {
            return false;
        }
        AVCaptureRingPosition write = ReadWritePosition();
        UInt32 oldest = AVCaptureRing_ReadOldestIndex(mStateBuffer);
        if (!AVCaptureRing_ValidIndex(mGeometry, write.index) ||
            !AVCaptureRing_ValidIndex(mGeometry, oldest)) {
            Fail(kAVCaptureErrBadData, "bad ring position from the IOSonarel user client",
                 SR_DEBUG_STR(__LINE__));
            return false;
        }
        if (oldest == write.index && !(write == AVCaptureRingPosition{})) {
            usleep(1); // the writer is between its two words

            continue;
        }
        if (ReadWritePosition() == write && AVCaptureRing_ReadOldestIndex(mStateBuffer) == oldest) {
            positions->write = write;
            positions->oldest = AVCaptureRing_OldestPosition(write, oldest);
            return true;
        }
    }
}

void AVCaptureSonarel::Watchdog() {
    if (mRealTime && NowNanos() - mLastWake > kWatchdogNanos) {
        mWatchdogTripped.store(true);
        SetStandardThreadPolicy();
        mRealTime = false;
    }
}

void AVCaptureSonarel::CopyBlock(UInt32 index, UInt8* to) const {
    // index is a checked block start, so the block lies inside the ring.
    const UInt64 samples = UInt64(mGeometry.blockFrames) * mGeometry.channels;
    const auto* from =
        reinterpret_cast<const float*>(mSampleBuffer) + UInt64(index) * mGeometry.channels;
    const bool asFloat = mInfo->audioFormat.format == kAVCaptureFormatFloat32;
    for (UInt64 i = 0; i < samples; ++i) {
        const float sample = LoadSharedSample(from + i);
        if (asFloat) {
            std::memcpy(to + i * sizeof(float), &sample, sizeof sample);
        } else {
            const SInt16 converted = Float32SampleToInt16(sample);
            std::memcpy(to + i * sizeof(SInt16), &converted, sizeof converted);
        }
    }
}

void AVCaptureSonarel::Resync(AVCaptureRingPosition write) {
    mRead = write;
    mResyncs.fetch_add(1, std::memory_order_relaxed);
}

void AVCaptureSonarel::Advance() {
    mTimeStamp += mGeometry.blockTime;
    mRead.index += mGeometry.blockFrames;
    if (mRead.index >= mGeometry.ringFrames) {
        mRead.index = 0;
        ++mRead.cycle;
    }
}

void AVCaptureSonarel::ConsumeBlocks() {
    const UInt32 blockBytes =
        BytesPerSample(mInfo->audioFormat.format) * mGeometry.blockFrames * mGeometry.channels;
    UInt32 filled = 0;
    UInt64 firstStamp = 0;
    while (!mStop.load()) {
        Watchdog();
        if (!AVCaptureRing_ValidIndex(mGeometry, mRead.index)) {
            Fail(kAVCaptureErrBadData, "bad ring position from the IOSonarel user client",
                 SR_DEBUG_STR(__LINE__));
            break;
        }
        RingPositions p;
        if (!GetRingPositions(&p)) {
            break;
        }
        if (AVCaptureRing_Before(mRead, p.oldest)) {
            const UInt64 skipped = AVCaptureRing_Distance(mGeometry, mRead, p.oldest);
            mTimeStamp += skipped;
            mRead = p.oldest;
            mSkippedNanos.fetch_add(skipped, std::memory_order_relaxed);
            mSkips.fetch_add(1, std::memory_order_relaxed);
            if (filled != 0) {
                break;
            }
        }
        if (AVCaptureRing_Before(p.write, mRead)) {
            Resync(p.write); // the writer started over
            break;
        }
        if (p.write == mRead) {
            break;
        }
        CopyBlock(mRead.index, mConsumerBuffer + filled);
        RingPositions after;
        if (!GetRingPositions(&after)) {
            break;
        }
        if (AVCaptureRing_Before(mRead, after.oldest)) {
            continue; // overwritten while copying: the late rule moves on
        }
        if (AVCaptureRing_Before(after.write, mRead)) {
            Resync(after.write); // the copy may hold the restarted writer's bytes
            break;
        }
        if (filled == 0) {
            firstStamp = mTimeStamp;
        }
        filled += blockBytes;
        Advance();
        if (UInt64(filled) + blockBytes > mConsumerBufferSize) {
            break;
        }
    }
    if (filled != 0) {
        DeliverBlocks(mConsumerBuffer, filled, firstStamp);
    }
}

AVCaptureAudioSkips AVCaptureSonarel::Skips() const {
    return AVCaptureAudioSkips{mSkips.load(std::memory_order_relaxed),
                               mSkippedNanos.load(std::memory_order_relaxed)};
}

void AVCaptureSonarel::DeliverBlocks(const void* data, UInt32 byteCount, UInt64 timeStamp) {
    const UInt32 frameBytes = BytesPerSample(mInfo->audioFormat.format) * mGeometry.channels;
    const UInt32 frames = byteCount / frameBytes;
    mSamples.fetch_add(frames, std::memory_order_relaxed);
    mTotalBytes.fetch_add(byteCount, std::memory_order_relaxed);
    if (mCallback == nullptr) {
        const OSStatus status = StoreBlocks(data, byteCount, frames, timeStamp);
        if (status != 0)
            mDeliveryStatus.store(status);
        return;
    }
    OSStatus status =
        mCallback(*mRefcon, data, byteCount, frames, timeStamp / 1000, &mInfo->audioFormat);
    if (status != 0) {
        Fail(status, "--> AudioCallbackProc() failed", SR_DEBUG_STR(__LINE__));
    }
}

OSStatus AVCaptureSonarel::StoreBlocks(const void* data, UInt32 byteCount, UInt32 frames,
                                       UInt64 timeStamp) {
    const UInt32 length = PaddedRecordLength(kAudioRecordHeadBytes, byteCount);
    mStore->Lock();
    UInt8* record = mStore->PrepareBuffer(length);
    if (record != nullptr) {
        PutRecordHeader(record, kRecordAudioSamples);
        PutBE64(record + 8, timeStamp / 1000);
        PutBE32(record + 16, byteCount);
        PutBE32(record + 20, frames);
        std::memset(record + 24, 0, 8);
        std::memcpy(record + kAudioRecordHeadBytes, data, byteCount);
        std::memset(record + kAudioRecordHeadBytes + byteCount, 0,
                    length - kAudioRecordHeadBytes - byteCount);
        mStore->CommitBuffer(0);
    }
    mStore->Unlock();
    return record != nullptr ? kLibNoErr : kAVCaptureErrNoMemory;
}
