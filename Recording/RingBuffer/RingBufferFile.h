#pragma once
// The recording queue. Single producer (the feeder thread, through the recorder), single
// consumer (the encoder thread); flush from the main thread or the encoder thread; creation
// and destruction on the main thread.
//
// Bytes are kept in blocks of 262,144 bytes: the first 21 blocks in memory, every later one
// in the buffer file. Read blocks are reused, so the number of blocks grows only while the
// consumer falls behind. The consumer never reads beyond the producer's end mark (markEnd);
// flush hands the partial block over and makes the queue discard later writes. A consumer that
// has caught up may be handed the block being filled before it is full (setHandOverBytes), so
// that what it has not taken stays short of a whole block: what a crash of the process loses.
//
// The producer never touches the buffer file: a full file-backed block waits in order among
// the full blocks and the queue's spill thread writes its image and frees its memory, unless
// the consumer takes it first. When the buffer file cannot take a block, the queue keeps that
// block in memory, discards later writes and reports the fault through writeError(), so the
// recorder can stop and keep what was queued.

#include "FIFOArray.h"
#include "GrowingRing.h"
#include "RingBufferStore.h"
#include "SRFileBlock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

class RingBufferFile {
public:
    using Bytes = SRFileBlock::Bytes;

    static constexpr std::uint32_t kBlockSize = 262144;
    // A new block lives in memory while at most this many blocks exist.
    static constexpr std::uint32_t kMemoryBlocks = 20;
    // How much a producer write hands to a block at a time.
    static constexpr std::uint32_t kWriteChunk = 4096;

    // The queue with its buffer file created empty at path (replacing a file there); nullptr
    // when the file cannot be created. fileSize is nominal and limits nothing; createNow is
    // not used.
    static std::unique_ptr<RingBufferFile> initWithPath(const std::string& path,
                                                        std::uint32_t fileSize, bool createNow);
    // The queue with its buffer file "ringBufferTempStorage" in a new private folder of the
    // temporary folder; nullptr when it cannot be created.
    static std::unique_ptr<RingBufferFile> inPrivateFolder(std::uint32_t fileSize);
    // The queue over a buffer file of the caller's.
    explicit RingBufferFile(std::unique_ptr<RingBufferStore> file);
    // Removes the buffer file; a failure is logged as "Error deleting buffer file".
    ~RingBufferFile();
    RingBufferFile(const RingBufferFile&) = delete;
    RingBufferFile& operator=(const RingBufferFile&) = delete;

    // Writes are taken only while set; clear when the queue is made.
    void setAcceptData(bool accept) { _acceptData.store(accept); }
    bool acceptsData() const { return _acceptData.load(); }
    // A consumer waiting for a block is handed the block being filled once that holds at least
    // this many published bytes; 0 (the default): only full blocks and the flush hand blocks
    // over. Set before the producer starts.
    void setHandOverBytes(std::uint32_t bytes) { _handOverBytes.store(bytes); }

    // Called on the producer thread: stores the bytes (nothing while not accepting, after the
    // flush or after a write fault). A memory copy: never waits for the consumer or the disk.
    void writeData(const std::uint8_t* data, std::uint32_t size);
    void writeData(std::span<const std::uint8_t> data);
    // Producer: hands the bytes to the current block; the count it took (the whole length when
    // the bytes were discarded). Not counted as stored: writeData does that.
    std::uint32_t writeToFile(const std::uint8_t* data, std::uint32_t length);
    // Producer: publishes everything stored so far.
    void markEnd();
    // End of writing: the partial block goes to the consumer, later writes are discarded.
    void flush();

    // Called on the consumer thread: up to length published bytes; may wait until a block
    // completes or the flush. Empty when nothing is published yet; none when the queue is
    // flushed and drained; an unflushed queue waits until published bytes of a completed block
    // can be taken, or the flush.
    std::optional<Bytes> readDataOfLength(std::uint32_t length);
    // The same into the caller's memory: the count copied, or none as above.
    std::optional<std::uint32_t> readData(std::uint8_t* out, std::uint32_t length);

    // Published bytes not yet read.
    std::uint64_t bytesAvailable() const { return endMarker(); }
    // Full blocks times the block size, counted in 32 bits.
    std::uint64_t bufferSize() const;
    bool ringBufferDone() const { return false; }

    // errno of the buffer-file write that failed, else 0. Any thread.
    int writeError() const { return _writeError.load(); }
    // Returns once every full block handed to the spill thread so far is spilled (or failed).
    // Not on the producer thread.
    void waitUntilSpilled();
    // errno of a block image that could not be read back (its bytes are lost), else 0.
    int readError() const { return _readError.load(); }
    const std::string& filePath() const { return _filePath; }
    // Blocks made so far, and how many of them are backed by the buffer file.
    std::uint32_t blocksMade() const { return _blocksMade.load(); }
    std::uint32_t fileBlocksMade() const { return _fileBlocksMade.load(); }
    // How often the consumer has gone to wait for data. Once the count has grown, that wait
    // has begun: a publication from then on finds the consumer waiting. Any thread.
    std::uint32_t consumerWaits() const { return _consumerWaits.load(); }

private:
    std::unique_ptr<SRFileBlock> makeBlock();
    void nextWriteBlock();
    std::uint32_t takeIntoBlock(const std::uint8_t* data, std::uint32_t length, bool* stored);
    void signalConsumer();
    bool handOverDue(std::uint64_t stored) const;
    void handOverPartialBlock();
    void waitForData();
    bool canRead() const;
    void subtractRead(std::uint64_t n);
    std::uint64_t endMarker() const;
    bool loadReadBuffer();
    void requestSpill(SRFileBlock* block);
    void forgetSpill(SRFileBlock* block);
    void spillThread();
    // Spill thread: the first write fault, in the error log.
    void reportWriteError(int error) const;

    // Declared first so that the blocks, which refer to them, go before them.
    std::unique_ptr<RingBufferStore> _fileHandle;
    std::mutex _lock; // the file lock

    // Read by both sides, seldom written.
    const std::uint32_t _blockSize = kBlockSize;
    std::string _filePath;
    std::atomic<bool> _flush{false};
    std::atomic<bool> _acceptData{false};
    std::atomic<std::uint32_t> _handOverBytes{0};
    std::atomic<int> _writeError{0};
    std::atomic<int> _readError{0};

    // The producer's side, the consumer's side and what passes between them lie on cache lines
    // of their own, so that neither side's every buffer pulls the other's lines away.
    alignas(64) std::mutex _writeLock; // serialises the producer's block work with flush
    std::unique_ptr<SRFileBlock> _writeFileBlock;
    std::atomic<std::uint32_t> _blocksMade{0};
    std::atomic<std::uint32_t> _fileBlocksMade{0};
    std::atomic<std::uint32_t> _consumerWaits{0};
    // Running totals instead of counts under a shared lock, so that neither side waits for the
    // other: stored and published only grow on the producer, taken only on the consumer. Stored
    // minus taken is what the queue holds, published minus taken the end mark.
    std::atomic<std::uint64_t> _bytesStored{0};
    // Bytes of the blocks completed so far: an end mark below it wakes the consumer.
    std::atomic<std::uint64_t> _bytesInFullBlocks{0};
    alignas(64) std::atomic<std::uint64_t> _bytesPublished{0};
    // Set by the consumer while it waits without a block to read; the producer that hands it
    // the partial block clears it, so that one wait is answered with one block.
    std::atomic<bool> _consumerWantsBlock{false};

    alignas(64) std::optional<Bytes> _readBuffer;
    std::uint32_t _readOffset = 0;
    // The consumer's used-up read memory, given to the next in-memory block it empties.
    std::optional<Bytes> _spareBuffer;
    std::atomic<std::uint64_t> _bytesTaken{0};

    alignas(64) std::mutex _dataAvailableMutex;
    std::condition_variable _dataAvailableSignal;
    FIFOArray<SRFileBlock> _fullFileBlocks;
    FIFOArray<SRFileBlock> _emptyFileBlocks;

    // Full file-backed blocks waiting for the spill thread, oldest first, and the one being
    // spilled. The consumer takes a block it reads out of the requests (and waits for its spill
    // to end) before it gives the block back for filling.
    std::mutex _spillLock;
    std::condition_variable _spillSignal;
    GrowingRing<SRFileBlock*> _spillRequests;
    SRFileBlock* _spilling = nullptr;
    bool _stopSpilling = false;
    std::thread _spiller; // last: started when everything above exists
};
