#include "SRFileBlock.h"

#include <algorithm>
#include <cerrno>

SRFileBlock::SRFileBlock(RingBufferStore* file, std::uint64_t offset, std::uint64_t length,
                         bool bufferToFile, std::mutex* lock)
    : mFileHandle(file), mUseFile(bufferToFile), mStart(offset), mLength(length), mLock(lock) {
    reset();
}

std::uint64_t SRFileBlock::writeData(std::span<const std::uint8_t> data) {
    const std::uint64_t n = std::min<std::uint64_t>(data.size(), mLength - mOffset);
    if (!mBuffer)
        mBuffer.emplace().reserve(std::size_t(mLength));
    mBuffer->insert(mBuffer->end(), data.begin(), data.begin() + std::ptrdiff_t(n));
    mOffset += n;
    mAmount += n;
    return n;
}

// The caller holds the state lock.
bool SRFileBlock::fullInMemory() const {
    return mUseFile && !mWrittenToFile && mBuffer && mBuffer->size() == mLength;
}

bool SRFileBlock::needsSpill() const {
    std::lock_guard<std::mutex> hold(mStateLock);
    return fullInMemory() && mWriteError == 0;
}

void SRFileBlock::spill() {
    std::lock_guard<std::mutex> hold(mStateLock);
    if (fullInMemory())
        writeImage();
}

// The caller holds the state lock.
void SRFileBlock::writeImage() {
    std::lock_guard<std::mutex> hold(*mLock);
    int status = mFileHandle->writeAt(mStart, mBuffer->data(), mBuffer->size());
    // The file must now reach past the image, else part of it is not there to read back.
    if (status == 0 && mFileHandle->end() < mStart + mBuffer->size())
        status = EIO;
    mWriteError = status;
    if (status != 0)
        return; // keep the bytes in memory: nothing queued is lost
    mWrittenToFile = true;
    mBuffer.reset();
}

bool SRFileBlock::writtenToFile() const {
    std::lock_guard<std::mutex> hold(mStateLock);
    return mWrittenToFile;
}

int SRFileBlock::writeError() const {
    std::lock_guard<std::mutex> hold(mStateLock);
    return mWriteError;
}

std::optional<SRFileBlock::Bytes> SRFileBlock::readImage(std::uint64_t from, std::uint64_t size) {
    Bytes bytes(static_cast<std::size_t>(size));
    std::lock_guard<std::mutex> hold(*mLock);
    mReadError = size == 0 ? 0 : mFileHandle->readAt(mStart + from, bytes.data(), bytes.size());
    if (mReadError != 0)
        return std::nullopt;
    return bytes;
}

std::optional<SRFileBlock::Bytes> SRFileBlock::availableData() {
    std::lock_guard<std::mutex> hold(mStateLock);
    if (mBuffer && (!mUseFile || !mWrittenToFile)) {
        std::optional<Bytes> contents = std::move(mBuffer);
        mBuffer.reset();
        return contents;
    }
    if (!mWrittenToFile)
        return std::nullopt;
    return readImage(0, mAmount);
}

SRFileBlock::Bytes SRFileBlock::readDataOfLength(std::uint64_t length) {
    if (!mBuffer) {
        std::optional<Bytes> contents = availableData();
        std::lock_guard<std::mutex> hold(mStateLock);
        mBuffer = std::move(contents);
        if (!mBuffer)
            return Bytes();
    }
    const std::uint64_t held = std::uint64_t(mBuffer->size());
    const std::uint64_t n = std::min({length, mLength - mOffset, held - std::min(mOffset, held)});
    const auto first = mBuffer->begin() + std::ptrdiff_t(mOffset);
    Bytes out(first, first + std::ptrdiff_t(n));
    mOffset += n;
    return out;
}

SRFileBlock::Bytes SRFileBlock::readDataToEndOfBlock() {
    const std::uint64_t rest = mLength - mOffset;
    auto bytes = readImage(mOffset, rest);
    mOffset = mLength;
    return bytes ? std::move(*bytes) : Bytes();
}

std::uint64_t SRFileBlock::seekToBlockOffset(std::uint64_t offset) {
    mOffset = std::min(offset, mLength);
    return mOffset;
}

// The caller holds the state lock.
void SRFileBlock::clearState() {
    mWrittenToFile = false;
    mAmount = 0;
    mOffset = 0;
    if (!mBuffer)
        mBuffer.emplace();
    mBuffer->clear();
    mBuffer->reserve(std::size_t(mLength));
}

void SRFileBlock::reset() {
    std::lock_guard<std::mutex> hold(mStateLock);
    clearState();
}

void SRFileBlock::reset(Bytes memory) {
    std::lock_guard<std::mutex> hold(mStateLock);
    mBuffer = std::move(memory);
    clearState();
}

void SRFileBlock::reposition() {
    mAmount = 0;
    mOffset = 0;
    if (mBuffer)
        mBuffer->clear();
}
