#include "AVCaptureStore.h"
#include "AVCaptureStatus.h"
#include "AVCaptureThreadPolicy.h"

#include "core/stddebug.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kFile = "libAVCapture/AVCaptureStore";
#define SR_THROW(msg, err) DEBUG_THROW(kFile, (msg), (err))
#define SR_TRACE(msg, err) DEBUG_TRACE(kFile, (msg), (err))
#define SR_ASSERT(msg, err) DEBUG_ASSERT(kFile, (msg), (err))

constexpr UInt32 kMinRingSize = 0x80000;
constexpr std::size_t kPathBytes = 2048; // paths of up to 2047 bytes
constexpr UInt32 kDrainBytes = 0x20000;  // the writer and reader move at least this much

UInt32 PageSize() {
    return UInt32(sysconf(_SC_PAGESIZE));
}

UInt32 RoundDownToPages(UInt32 n) {
    return n & ~(PageSize() - 1);
}

// A status for a failed system call: its errno, never 0.
OSStatus SystemError() {
    return errno != 0 ? OSStatus(errno) : OSStatus(-1);
}

// Moves all of n bytes with one positioned call (pread or pwrite), retrying short transfers;
// the count moved.
template <typename Call> UInt64 TransferAll(Call call, UInt64 n, UInt64 offset) {
    UInt64 done = 0;
    while (done < n) {
        const ssize_t moved = call(done, n - done, off_t(offset + done));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            break;
        done += UInt64(moved);
    }
    return done;
}

UInt64 WriteAll(int fd, const UInt8* p, UInt64 n, UInt64 offset) {
    return TransferAll(
        [&](UInt64 at, UInt64 count, off_t where) { return pwrite(fd, p + at, count, where); }, n,
        offset);
}

UInt64 ReadAll(int fd, UInt8* p, UInt64 n, UInt64 offset) {
    return TransferAll(
        [&](UInt64 at, UInt64 count, off_t where) { return pread(fd, p + at, count, where); }, n,
        offset);
}

// A creator's common tail: on failure the half-made store goes and *out stays none.
OSStatus Finish(AVCaptureStore** out, AVCaptureStore* made, OSStatus status) {
    if (status != kLibNoErr) {
        SR_THROW("--> AVCaptureStore::Setup() failed", status);
        delete made;
        return status;
    }
    *out = made;
    return kLibNoErr;
}

// Opens a path no longer than a store keeps; -1 with the reason in *status on failure.
int OpenFile(const char* path, int flags, const char* failure, OSStatus* status) {
    if (std::strlen(path) >= kPathBytes) {
        *status = kAVCaptureErrBadParam;
        SR_THROW(failure, *status);
        return -1;
    }
    const int fd = open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        *status = SystemError();
        SR_THROW(failure, *status);
    }
    return fd;
}

// Opens a file for reading that holds at least needed bytes; -1 with the reason in *status
// otherwise. *size gets the file's size.
int OpenForReading(const char* path, UInt64 needed, UInt64* size, OSStatus* status) {
    const int fd = OpenFile(path, O_RDONLY, "--> open() failed", status);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        *status = SystemError();
        SR_THROW("--> fstat() failed", *status);
    } else if (UInt64(st.st_size) < needed) {
        *status = kAVCaptureErrPastEndOfFile;
        SR_THROW("Can't read past end of file", *status);
    } else {
        *size = UInt64(st.st_size);
        return fd;
    }
    close(fd);
    return -1;
}

} // namespace

OSStatus AVCaptureStore::CreateWithPath(AVCaptureStore** out, const char* path, UInt32 ringSize) {
    if (out == nullptr || path == nullptr) {
        SR_ASSERT("Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    *out = nullptr;
    OSStatus status = kLibNoErr;
    const int fd = OpenFile(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW,
                            "--> open() failed creating spool file", &status);
    if (fd < 0)
        return status;
    if (posix_fadvise(fd, 0, 0, POSIX_FADV_NOREUSE) != 0)
        SR_TRACE("--> fcntl() failed", SystemError());
    auto* made = new AVCaptureStore();
    made->mDeleteOnDestroy = true; // the file is ours: it goes with the store on failure too
    return Finish(out, made, made->Setup(fd, path, ringSize, true));
}

OSStatus AVCaptureStore::CreateWithVRefNum(AVCaptureStore** out, SInt16 /*vRefNum*/,
                                           UInt32 ringSize) {
    if (out == nullptr) {
        SR_ASSERT("Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    *out = nullptr;
    // Every volume shares the one temporary folder of the system.
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0')
        folder = "/tmp";
    char path[2048];
    if (std::snprintf(path, sizeof(path), "%s/tmp.XXXXXX", folder) >= int(sizeof(path))) {
        SR_THROW("--> FSRefMakePath() failed creating temporary folder path",
                 kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    const int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) {
        const OSStatus status = SystemError();
        SR_THROW("--> mkstemp() failed creating tempory file", status);
        return status;
    }
    if (unlink(path) != 0)
        SR_TRACE("--> unlink() failed", SystemError());
    if (posix_fadvise(fd, 0, 0, POSIX_FADV_NOREUSE) != 0)
        SR_TRACE("--> fcntl() failed", SystemError());
    auto* made = new AVCaptureStore();
    made->mAnonymous = true;
    return Finish(out, made, made->Setup(fd, path, ringSize, true));
}

OSStatus AVCaptureStore::CreateFromFile(AVCaptureStore** out, const char* path, UInt32 ringSize,
                                        UInt32 headerLength) {
    if (out == nullptr || path == nullptr) {
        SR_ASSERT("Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    *out = nullptr;
    OSStatus status = kLibNoErr;
    UInt64 size = 0;
    const int fd = OpenForReading(path, headerLength, &size, &status);
    if (fd < 0)
        return status;
    auto* made = new AVCaptureStore();
    made->mRecording = false;
    made->mDataLength = size - headerLength;
    made->mReadable = made->mDataLength;
    // Playback never needs more ring than the records themselves.
    const UInt64 enough = made->mDataLength + 1;
    if (enough < ringSize)
        ringSize = UInt32(enough);
    return Finish(out, made, made->Setup(fd, path, ringSize, false));
}

OSStatus AVCaptureStore::ReadHeader(const char* path, void* buffer, UInt32 length) {
    if (path == nullptr || buffer == nullptr) {
        SR_ASSERT("Bad function parameter", kAVCaptureErrBadParam);
        return kAVCaptureErrBadParam;
    }
    OSStatus status = kLibNoErr;
    UInt64 size = 0;
    const int fd = OpenForReading(path, length, &size, &status);
    if (fd < 0)
        return status;
    errno = 0;
    if (ReadAll(fd, static_cast<UInt8*>(buffer), length, size - length) != length) {
        status = errno != 0 ? SystemError() : kAVCaptureErrPastEndOfFile;
        SR_THROW("--> pread() failed", status);
    }
    close(fd);
    return status;
}

OSStatus AVCaptureStore::Setup(int fd, const char* path, UInt32 ringSize, bool forRecording) {
    mFile = fd;
    std::strncpy(mPath, path, sizeof(mPath) - 1);
    OSStatus status = MapRing(ringSize);
    if (status != kLibNoErr)
        return status;
    mReadPos = mWritePos = mCommittedPos = mRingBase;
    return StartThread(forRecording);
}

OSStatus AVCaptureStore::MapRing(UInt32 requested) {
    const UInt64 page = PageSize();
    UInt64 size = std::max<UInt64>(requested, kMinRingSize);
    size = (size + page - 1) / page * page;
    if (size > 0x40000000u) { // 1 GiB: both halves must stay addressable by 32-bit counts
        SR_THROW("--> vm_allocate() failed for storage buffer", kAVCaptureErrNoMemory);
        return kAVCaptureErrNoMemory;
    }
    mRingSize = UInt32(size);
    const int memory = memfd_create("avcapture-store", MFD_CLOEXEC);
    if (memory < 0 || ftruncate(memory, off_t(size)) != 0) {
        if (memory >= 0)
            close(memory);
        SR_THROW("--> vm_allocate() failed for storage buffer", kAVCaptureErrNoMemory);
        return kAVCaptureErrNoMemory;
    }
    void* base = mmap(nullptr, 2 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        close(memory);
        SR_THROW("--> vm_allocate() failed for storage buffer", kAVCaptureErrNoMemory);
        return kAVCaptureErrNoMemory;
    }
    auto* lower = static_cast<UInt8*>(base);
    // Both halves map the same pages; readable and writable, never executable.
    const bool mapped = mmap(lower, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, memory,
                             0) != MAP_FAILED &&
                        mmap(lower + size, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
                             memory, 0) != MAP_FAILED;
    const OSStatus aliasStatus = mapped ? kLibNoErr : SystemError();
    close(memory);
    if (!mapped) {
        munmap(base, 2 * size);
        SR_THROW("--> vm_remap() failed for storage buffer alias", aliasStatus);
        return aliasStatus;
    }
    mRingBase = lower;
    // A refused lock (no privilege, a low limit) only costs the spool its guarantee against
    // paging: the capture goes on.
    if (mlock(lower, size) != 0)
        SR_TRACE("--> mlock() failed for storage buffer", SystemError());
    return kLibNoErr;
}

OSStatus AVCaptureStore::StartThread(bool writer) {
    pthread_t* thread = writer ? &mWriterThread : &mReaderThread;
    const int status = pthread_create(thread, nullptr, writer ? WriterEntry : ReaderEntry, this);
    if (status != 0) {
        SR_THROW(writer ? "--> pthread_create() failed creating storage consumer thread"
                        : "--> pthread_create() failed creating storage producer thread",
                 status);
        return status;
    }
    (writer ? mWriterRunning : mReaderRunning) = true;
    return kLibNoErr;
}

void AVCaptureStore::StopThread(bool writer) {
    if (!(writer ? mWriterRunning : mReaderRunning))
        return;
    {
        std::lock_guard<std::mutex> lock(mRingLock);
        (writer ? mWriterStop : mReaderStop) = true;
    }
    (writer ? mWriterCond : mReaderCond).notify_all();
    pthread_join(writer ? mWriterThread : mReaderThread, nullptr);
    std::lock_guard<std::mutex> lock(mRingLock);
    (writer ? mWriterRunning : mReaderRunning) = false;
    (writer ? mWriterStop : mReaderStop) = false;
    (writer ? mWriterBusy : mReaderBusy) = false;
}

AVCaptureStore::~AVCaptureStore() {
    StopThread(true);
    StopThread(false);
    if (mFile >= 0)
        close(mFile);
    if (mDeleteOnDestroy && !mAnonymous && mPath[0] != '\0')
        unlink(mPath);
    if (mRingBase != nullptr)
        munmap(mRingBase, 2 * UInt64(mRingSize));
}

UInt64 AVCaptureStore::DataLength() {
    std::lock_guard<std::mutex> lock(mRingLock);
    return mDataLength;
}

UInt8* AVCaptureStore::PrepareBuffer(UInt32 size, UInt32* granted) {
    if (granted != nullptr)
        *granted = 0;
    std::unique_lock<std::mutex> lock(mRingLock);
    // One byte always stays free, so a request of the whole ring could never be met.
    if (size >= mRingSize) {
        SR_THROW("--> AVCaptureStore::PrepareBuffer() larger than the ring", kAVCaptureErrBadParam);
        return nullptr;
    }
    if (mRecording) {
        while (size >= mRingSize - Pending()) {
            SR_TRACE("blocked preparing buffer", 0);
            mClientWaiting = true;
            mWriterCond.notify_one(); // drain even less than the usual amount
            mClientCond.wait(lock);
        }
        mClientWaiting = false;
        UInt8* p = mWritePos;
        mWritePos += size;
        if (granted != nullptr)
            *granted = size;
        return p;
    }
    while (size > Pending()) {
        if (mConsumed + size > mReadable) {
            if (mConsumed >= mReadable)
                return nullptr;
            size = UInt32(mReadable - mConsumed);
            continue;
        }
        mClientWaiting = true;
        mReaderCond.notify_one();
        mClientCond.wait(lock);
    }
    mClientWaiting = false;
    if (granted != nullptr)
        *granted = size;
    return mReadPos;
}

void AVCaptureStore::CommitBuffer(UInt32 count) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mRingLock);
        if (mRecording) {
            count = std::min<UInt32>(count, UInt32(mWritePos - mCommittedPos));
            mWritePos -= count;
            mCommittedPos = mWritePos;
            wake = UInt32(mCommittedPos - mReadPos) >= kDrainBytes && !mWriterBusy;
        } else {
            count = std::min(count, Pending());
            mConsumed += count;
            AdvanceRead(count);
            wake = mRingSize - Pending() - 1 >= kDrainBytes && !mReaderBusy;
        }
    }
    if (wake)
        (mRecording ? mWriterCond : mReaderCond).notify_one();
}

void AVCaptureStore::AdvanceRead(UInt32 n) {
    mReadPos += n;
    if (mReadPos >= mRingBase + mRingSize) {
        mReadPos -= mRingSize;
        mWritePos -= mRingSize;
        mCommittedPos -= mRingSize;
    }
}

void* AVCaptureStore::WriterEntry(void* self) {
    static_cast<AVCaptureStore*>(self)->WriterThread();
    return nullptr;
}

void* AVCaptureStore::ReaderEntry(void* self) {
    static_cast<AVCaptureStore*>(self)->ReaderThread();
    return nullptr;
}

void AVCaptureStore::WriteOut(UInt32 n) {
    if (mWriteStatus != kLibNoErr)
        return; // after a failed write the file keeps only the records before it
    const UInt64 done = WriteAll(mFile, mReadPos, n, mDataLength);
    if (done != n) {
        mWriteStatus = SystemError();
        SR_TRACE("--> write() failed", mWriteStatus);
    }
    std::lock_guard<std::mutex> lock(mRingLock);
    mDataLength += done;
}

void AVCaptureStore::WriterThread() {
    SetRoundRobinThreadPolicy();
    std::unique_lock<std::mutex> lock(mRingLock);
    mWriterBusy = true;
    for (;;) {
        const bool stopping = mWriterStop;
        UInt32 committed = UInt32(mCommittedPos - mReadPos);
        // Normally whole pages of at least the drain amount; everything when told to stop or
        // when a client waits for room.
        UInt32 n = 0;
        if (stopping || (mClientWaiting && committed > 0))
            n = committed;
        else if (committed >= kDrainBytes)
            n = RoundDownToPages(committed);
        if (n > 0) {
            lock.unlock();
            WriteOut(n);
            lock.lock();
            AdvanceRead(n);
            if (mClientWaiting)
                mClientCond.notify_all();
            continue;
        }
        if (stopping)
            break;
        mWriterBusy = false;
        mWriterCond.wait(lock);
        mWriterBusy = true;
    }
    mWriterBusy = false;
}

void AVCaptureStore::ReaderThread() {
    SetRoundRobinThreadPolicy();
    std::unique_lock<std::mutex> lock(mRingLock);
    mReaderBusy = true;
    while (!mReaderStop && mPosition < mReadable) {
        UInt64 n = mRingSize - Pending() - 1;
        const bool more = mPosition + n < mReadable;
        if (n < kDrainBytes && more && !mClientWaiting) {
            mReaderBusy = false;
            mReaderCond.wait(lock);
            mReaderBusy = true;
            continue;
        }
        if (!more)
            n = mReadable - mPosition;
        else if (RoundDownToPages(UInt32(n)) > 0)
            n = RoundDownToPages(UInt32(n));
        if (n == 0) {
            mReaderBusy = false;
            mReaderCond.wait(lock);
            mReaderBusy = true;
            continue;
        }
        UInt8* to = mWritePos;
        const UInt64 from = mPosition;
        lock.unlock();
        const UInt64 got = ReadAll(mFile, to, n, from);
        lock.lock();
        if (got != n) {
            // The file lost data under us: what was read is all there is.
            SR_TRACE("--> read() failed", SystemError());
            mReadable = mPosition + got;
        }
        mPosition += got;
        mWritePos += got;
        if (mClientWaiting)
            mClientCond.notify_all();
    }
    mReaderBusy = false;
    mClientCond.notify_all();
}

OSStatus AVCaptureStore::PrepareForPlayback() {
    // The reader always starts over: deciding to keep a running one would race its first read.
    if (mRecording) {
        StopThread(true);
        std::lock_guard<std::mutex> lock(mRingLock);
        mRecording = false;
        mReadable = mDataLength;
    } else {
        StopThread(false);
    }
    {
        std::lock_guard<std::mutex> lock(mRingLock);
        mReadPos = mWritePos = mCommittedPos = mRingBase;
        mConsumed = 0;
        mPosition = 0;
    }
    const OSStatus status = StartThread(false);
    if (status != kLibNoErr)
        return status;
    return mWriteStatus;
}

OSStatus AVCaptureStore::WriteHeader(const void* bytes, UInt32 length) {
    if (mRecording) {
        SR_THROW("AVCaptureStore::WriteHeader() called while recording", kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    if (mAnonymous) {
        SR_THROW("AVCaptureStore::WriteHeader() called with anonymous spool file",
                 kAVCaptureErrWrongState);
        return kAVCaptureErrWrongState;
    }
    struct stat st {};
    if (fstat(mFile, &st) != 0) {
        const OSStatus status = SystemError();
        SR_THROW("--> fstat() failed", status);
        return status;
    }
    if (WriteAll(mFile, static_cast<const UInt8*>(bytes), length, UInt64(st.st_size)) != length) {
        const OSStatus status = SystemError();
        SR_THROW("--> pwrite() failed", status);
        return status;
    }
    mDeleteOnDestroy = false;
    return kLibNoErr;
}
