#pragma once
// The spool behind a capture that records the screen: typed records are written into a ring
// that is mapped twice in a row (so a record running past its end stays contiguous), a writer
// thread drains the ring to the spool file in page-sized writes, and after the capture a reader
// thread refills the ring from the file while the records are played back.
// Record writers (any thread) hold the record lock around reserving, filling and committing;
// the playback client is one thread and takes no record lock. Lock order: record lock before
// ring lock; the store's threads take the ring lock only and hold no lock during file I/O.

#include "Carbon/MacTypes.h"

#include "libAVCapture/AVCaptureStatus.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>

class AVCaptureStore {
public:
    // Creates the file at path exclusively (never through a symbolic link, never over an
    // existing file) for recording; the file is removed at destruction unless a header was
    // written. *store is none on failure, and a file made here is removed again.
    static OSStatus CreateWithPath(AVCaptureStore** store, const char* path, UInt32 ringSize);
    // An anonymous spool file in the temporary folder, unlinked at once.
    static OSStatus CreateWithVRefNum(AVCaptureStore** store, SInt16 vRefNum, UInt32 ringSize);
    // Opens a detached file for playback: its records are its first (size - headerLength) bytes.
    static OSStatus CreateFromFile(AVCaptureStore** store, const char* path, UInt32 ringSize,
                                   UInt32 headerLength);
    // Reads the last length bytes of the file at path.
    static OSStatus ReadHeader(const char* path, void* buffer, UInt32 length);

    // Stops the threads (the writer flushes), closes and possibly removes the file.
    virtual ~AVCaptureStore();

    void Lock() { mRecordLock.lock(); }
    void Unlock() { mRecordLock.unlock(); }
    // Recording: reserves size bytes (waits for room). Playback: the next size bytes, fewer at
    // the end of the records (*granted says how many). None when size can never fit the ring,
    // or in playback when the records are used up.
    UInt8* PrepareBuffer(UInt32 size, UInt32* granted = nullptr);
    // Recording: gives back count unused bytes of the last reservation, commits the rest.
    // Playback: consumes count bytes.
    void CommitBuffer(UInt32 count);
    // Ends recording (the writer flushes), or rewinds playback to the first record. A failed
    // write to the spool file is reported here.
    OSStatus PrepareForPlayback();
    // Appends the header (user data and trailer) to the file; playback only, not anonymous.
    OSStatus WriteHeader(const void* bytes, UInt32 length);
    bool IsAnonymous() const { return mAnonymous; }
    bool IsRecording() const { return mRecording; }
    UInt32 RingSize() const { return mRingSize; }
    // Recording: bytes written to the file so far; playback: bytes of records.
    UInt64 DataLength();

private:
    AVCaptureStore() = default;
    OSStatus Setup(int fd, const char* path, UInt32 ringSize, bool forRecording);
    OSStatus MapRing(UInt32 ringSize);
    OSStatus StartThread(bool writer);
    void StopThread(bool writer);
    static void* WriterEntry(void* self);
    static void* ReaderEntry(void* self);
    void WriterThread();
    void ReaderThread();
    // Writes n bytes from the ring at readPos; called without the ring lock.
    void WriteOut(UInt32 n);
    void AdvanceRead(UInt32 n);
    UInt32 Pending() const { return UInt32(mWritePos - mReadPos); }

    bool mRecording = true;
    int mFile = -1;
    char mPath[2048] = {};
    bool mAnonymous = false;
    bool mDeleteOnDestroy = false;
    UInt32 mRingSize = 0;
    UInt8* mRingBase = nullptr;
    UInt8* mReadPos = nullptr;
    UInt8* mWritePos = nullptr;
    UInt8* mCommittedPos = nullptr;
    std::mutex mRingLock;
    std::recursive_mutex mRecordLock;
    std::condition_variable mClientCond;
    bool mClientWaiting = false;
    std::condition_variable mWriterCond;
    pthread_t mWriterThread{};
    bool mWriterRunning = false;
    bool mWriterBusy = false;
    bool mWriterStop = false;
    OSStatus mWriteStatus = 0; // first failed write; later records are dropped
    UInt64 mDataLength = 0;
    std::condition_variable mReaderCond;
    pthread_t mReaderThread{};
    bool mReaderRunning = false;
    bool mReaderBusy = false;
    bool mReaderStop = false;
    UInt64 mReadable = 0; // playback: the records the reader can deliver (less after a failed read)
    UInt64 mPosition = 0; // playback: bytes the reader has read
    UInt64 mConsumed = 0;
};
