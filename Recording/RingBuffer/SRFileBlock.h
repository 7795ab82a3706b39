#pragma once
// One block of the recording queue: its bytes in memory, or, for a file-backed block once it
// is full and spilled, as an image at its offset in the buffer file. A block belongs to one
// thread at a time (the producer while it fills, the consumer while it is read), except that a
// full file-backed block may be spilled by the queue's spill thread while it waits to be read:
// the spill and the consumer's taking of the contents exclude each other through the block's own
// lock, and the queue makes sure that no spill touches a block once it is given back for
// filling. The buffer file is shared and every transfer takes the queue's file lock.

#include "RingBufferStore.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class SRFileBlock {
public:
    using Bytes = std::vector<std::uint8_t>;

    // file and lock are the queue's and outlive the block.
    SRFileBlock(RingBufferStore* file, std::uint64_t offset, std::uint64_t length,
                bool bufferToFile, std::mutex* lock);

    // Copies as many bytes as the block has room for; the count taken. Memory only: a full
    // file-backed block waits in memory for spill(). Producer thread.
    std::uint64_t writeData(std::span<const std::uint8_t> data);
    // Whether a full file-backed block still has to write its image.
    bool needsSpill() const;
    // Writes the image of a full file-backed block whose bytes are still in memory and gives
    // up the memory; does nothing when the contents were taken or written already. When the
    // write fails the bytes stay in memory and writeError() tells why. The spill thread, or
    // whoever owns the block.
    void spill();
    // The block's whole contents. In-memory bytes are handed over without a copy (reset()
    // gives the block memory again); a written image is read from the file. none when there is
    // nothing, or when the file could not be read (readError() tells why). A block not yet
    // spilled is never spilled afterwards.
    std::optional<Bytes> availableData();
    // Bytes from the current position, at most to the block's end.
    Bytes readDataOfLength(std::uint64_t length);
    // The rest of the block's image, read from the file.
    Bytes readDataToEndOfBlock();
    // Moves the position, at most to the block's length; the new position.
    std::uint64_t seekToBlockOffset(std::uint64_t offset);
    // Empty again, with memory for a whole block: its own when it still has some, else new.
    void reset();
    // Empty again, taking over the given memory (its contents are dropped).
    void reset(Bytes memory);
    // Empty again, keeping its memory.
    void reposition();

    std::uint64_t offsetInBlock() const { return mOffset; }
    std::uint64_t length() const { return mLength; }
    std::uint64_t amount() const { return mAmount; }
    std::uint64_t start() const { return mStart; }
    bool usesFile() const { return mUseFile; }
    bool writtenToFile() const;
    // errno of the last failed image write or read, else 0.
    int writeError() const;
    int readError() const { return mReadError; }

private:
    void writeImage();
    std::optional<Bytes> readImage(std::uint64_t from, std::uint64_t size);
    bool fullInMemory() const;
    void clearState();

    std::optional<Bytes> mBuffer;
    RingBufferStore* mFileHandle;
    bool mUseFile;
    bool mWrittenToFile = false;
    std::uint64_t mStart;
    std::uint64_t mOffset = 0;
    std::uint64_t mLength;
    std::uint64_t mAmount = 0;
    std::mutex* mLock;
    // Guards mBuffer, mWrittenToFile and mWriteError between the spill and the consumer.
    mutable std::mutex mStateLock;
    int mWriteError = 0;
    int mReadError = 0;
};
