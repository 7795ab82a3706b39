#include "RingBufferFile.h"

#include "Foundation/LocalizedString.h"
#include "Foundation/TestSlowdown.h"
#include "Foundation/Thread.h"
#include "RingBufferDiskFile.h"
#include "Utils/SRAppServices.h"

#include <algorithm>
#include <cstring>

std::unique_ptr<RingBufferFile> RingBufferFile::initWithPath(const std::string& path, std::uint32_t,
                                                             bool) {
    int error = 0;
    auto file = RingBufferDiskFile::create(path, &error);
    if (!file)
        return nullptr;
    return std::make_unique<RingBufferFile>(std::move(file));
}

std::unique_ptr<RingBufferFile> RingBufferFile::inPrivateFolder(std::uint32_t) {
    int error = 0;
    auto file = RingBufferDiskFile::createPrivate(&error);
    if (!file)
        return nullptr;
    return std::make_unique<RingBufferFile>(std::move(file));
}

RingBufferFile::RingBufferFile(std::unique_ptr<RingBufferStore> file)
    : _fileHandle(std::move(file)), _filePath(_fileHandle->path()) {
    _writeFileBlock = makeBlock();
    _spiller = std::thread([this] { spillThread(); });
}

RingBufferFile::~RingBufferFile() {
    {
        std::lock_guard<std::mutex> hold(_spillLock);
        _stopSpilling = true;
    }
    _spillSignal.notify_all();
    _spiller.join();
    if (_fileHandle->remove() != 0) {
        SRAppServices& app = SRAppServices::shared();
        app.logError(Foundation::localizedString("Error deleting buffer file"), _filePath);
        app.showLog();
    }
}

// Producer (or creation). File-backed blocks lie back to back in the order they are made; the
// offset is counted rather than asked of the file, which the spill thread may be writing.
std::unique_ptr<SRFileBlock> RingBufferFile::makeBlock() {
    const std::uint32_t made = _blocksMade.load();
    const bool inFile = made > kMemoryBlocks;
    const std::uint64_t offset = std::uint64_t(_fileBlocksMade.load()) * _blockSize;
    _blocksMade.store(made + 1);
    if (inFile)
        _fileBlocksMade.fetch_add(1);
    return std::make_unique<SRFileBlock>(_fileHandle.get(), offset, _blockSize, inFile, &_lock);
}

void RingBufferFile::writeData(const std::uint8_t* data, std::uint32_t size) {
    if (!acceptsData())
        return;
    std::uint64_t stored = 0;
    std::uint32_t done = 0;
    while (done < size) {
        const std::uint32_t chunk = std::min(kWriteChunk, size - done);
        bool kept = false;
        std::uint32_t n = 0;
        {
            std::lock_guard<std::mutex> hold(_writeLock);
            n = takeIntoBlock(data + done, chunk, &kept);
        }
        if (kept)
            stored += n;
        done += n;
    }
    _bytesStored.fetch_add(stored);
}

void RingBufferFile::writeData(std::span<const std::uint8_t> data) {
    // Hand over larger spans in pieces the 32-bit count can carry.
    while (!data.empty()) {
        const auto piece = std::uint32_t(std::min<std::size_t>(data.size(), 0x7FFFFFFF));
        writeData(data.data(), piece);
        data = data.subspan(piece);
    }
}

std::uint32_t RingBufferFile::writeToFile(const std::uint8_t* data, std::uint32_t length) {
    bool stored = false;
    std::lock_guard<std::mutex> hold(_writeLock);
    return takeIntoBlock(data, length, &stored);
}

// The caller holds the write lock.
std::uint32_t RingBufferFile::takeIntoBlock(const std::uint8_t* data, std::uint32_t length,
                                            bool* stored) {
    *stored = false;
    if (_flush.load() || _writeError.load() != 0 || !_writeFileBlock)
        return length; // discarded
    const auto n = std::uint32_t(_writeFileBlock->writeData({data, length}));
    *stored = true;
    if (_writeFileBlock->amount() == _writeFileBlock->length()) {
        // Asked for before the consumer can see the block: a consumer that takes it at once
        // then finds the request and withdraws it, instead of a late one reaching a block that
        // is being filled again.
        if (_writeFileBlock->usesFile())
            requestSpill(_writeFileBlock.get());
        _fullFileBlocks.push(std::move(_writeFileBlock));
        nextWriteBlock();
        _bytesInFullBlocks.fetch_add(_blockSize);
        signalConsumer();
    }
    return n;
}

// Producer: a short lock that the spill thread never holds while it writes.
void RingBufferFile::requestSpill(SRFileBlock* block) {
    {
        std::lock_guard<std::mutex> hold(_spillLock);
        _spillRequests.push_back(block);
    }
    _spillSignal.notify_one();
}

// The recording ends at the fault; the user learns why (a file-size limit, a full disk) where
// the other faults of a recording are told, not only on the console.
void RingBufferFile::reportWriteError(int error) const {
    SRAppServices::shared().logError(Foundation::localizedString("Error Writing Buffer File"),
                                     _filePath + ": " + std::strerror(error));
}

void RingBufferFile::spillThread() {
    Foundation::Thread::setCurrentName("buffer spill");
    std::unique_lock<std::mutex> hold(_spillLock);
    for (;;) {
        _spillSignal.wait(hold, [this] { return _stopSpilling || !_spillRequests.empty(); });
        if (_stopSpilling)
            return; // the queue goes, and its file with it: nothing is worth writing now
        _spilling = _spillRequests.pop_front();
        hold.unlock();
        // After a fault the blocks stay in memory: the queue takes no more audio anyway.
        if (_writeError.load() == 0 && _spilling->needsSpill()) {
            _spilling->spill();
            if (int error = _spilling->writeError(); error != 0) {
                int none = 0;
                if (_writeError.compare_exchange_strong(none, error))
                    reportWriteError(error);
            }
        }
        hold.lock();
        _spilling = nullptr;
        _spillSignal.notify_all();
    }
}

void RingBufferFile::waitUntilSpilled() {
    std::unique_lock<std::mutex> hold(_spillLock);
    _spillSignal.wait(hold, [this] { return _spillRequests.empty() && _spilling == nullptr; });
}

// Consumer: after this no spill touches the block until it is full again.
void RingBufferFile::forgetSpill(SRFileBlock* block) {
    std::unique_lock<std::mutex> hold(_spillLock);
    _spillRequests.erase(block);
    _spillSignal.wait(hold, [&] { return _spilling != block; });
}

void RingBufferFile::nextWriteBlock() {
    _writeFileBlock = _emptyFileBlocks.pop();
    if (_writeFileBlock)
        _writeFileBlock->reset();
    else
        _writeFileBlock = makeBlock();
}

void RingBufferFile::markEnd() {
    const std::uint64_t stored = _bytesStored.load();
    const std::uint64_t before = _bytesPublished.exchange(stored);
    // The first end mark that reaches into a block completed since the last one publishes bytes
    // the consumer may be waiting for; every other mark publishes only bytes of the block still
    // being filled, which the consumer cannot take until that block is handed over. So the
    // consumer is woken at most twice a block, or once a hand-over, never for every buffer.
    if (before < _bytesInFullBlocks.load())
        signalConsumer();
    else if (handOverDue(stored))
        handOverPartialBlock();
}

// Right after an end mark everything stored is published, the block being filled included.
bool RingBufferFile::handOverDue(std::uint64_t stored) const {
    const std::uint32_t bytes = _handOverBytes.load();
    return bytes != 0 && stored - _bytesInFullBlocks.load() >= bytes && _consumerWantsBlock.load();
}

// Producer: the block being filled goes to the consumer as it is, like a full one. It is not
// spilled: the consumer waits for it.
void RingBufferFile::handOverPartialBlock() {
    {
        std::lock_guard<std::mutex> hold(_writeLock);
        if (_flush.load() || _writeError.load() != 0 || !_writeFileBlock ||
            _writeFileBlock->amount() == 0 || !_consumerWantsBlock.exchange(false))
            return;
        const std::uint64_t amount = _writeFileBlock->amount();
        _fullFileBlocks.push(std::move(_writeFileBlock));
        nextWriteBlock();
        _bytesInFullBlocks.fetch_add(amount);
    }
    signalConsumer();
}

void RingBufferFile::flush() {
    {
        std::lock_guard<std::mutex> hold(_writeLock);
        _fullFileBlocks.push(std::move(_writeFileBlock));
        _flush.store(true);
    }
    signalConsumer();
}

// The state the consumer waits on changed before this: taking its lock means the consumer is
// either still to test the state or already waiting, so the wake-up cannot fall between the two.
void RingBufferFile::signalConsumer() {
    { std::lock_guard<std::mutex> hold(_dataAvailableMutex); }
    _dataAvailableSignal.notify_all();
}

// Consumer: waits until the queue is flushed or published bytes can be taken, from the read
// buffer when there is one, else from a full block. The state itself is tested, not a flag a
// signal left, so that no wake-up is lost to one that was consumed or cleared before.
void RingBufferFile::waitForData() {
    if (canRead())
        return; // the common case: no lock taken
    std::unique_lock<std::mutex> hold(_dataAvailableMutex);
    if (!canRead()) {
        _consumerWantsBlock.store(!_readBuffer);
        _consumerWaits.fetch_add(1); // under the lock that a publication's signal takes first
    }
    _dataAvailableSignal.wait(hold, [this] { return canRead(); });
    _consumerWantsBlock.store(false);
}

bool RingBufferFile::canRead() const {
    return _flush.load() || (endMarker() != 0 && (_readBuffer || _fullFileBlocks.count() != 0));
}

// Takes the oldest full block's contents as the read buffer; false when there is none.
bool RingBufferFile::loadReadBuffer() {
    std::unique_ptr<SRFileBlock> block = _fullFileBlocks.pop();
    if (!block)
        return false;
    // A block not yet spilled is read from memory and never spilled.
    if (block->usesFile())
        forgetSpill(block.get());
    block->seekToBlockOffset(0);
    const std::uint64_t amount = block->amount();
    _readBuffer = block->availableData();
    if (!_readBuffer) {
        // The image could not be read back: its bytes are gone, so stop counting them.
        if (block->readError() != 0)
            _readError.store(block->readError());
        subtractRead(amount);
        _readBuffer = Bytes();
    }
    // Every emptied block is filled again soon, spilled or not: it gets the used-up read memory
    // instead of new, so no block is given fresh memory each time it comes round.
    if (_spareBuffer) {
        block->reset(std::move(*_spareBuffer));
        _spareBuffer.reset();
    } else {
        block->reset();
    }
    _emptyFileBlocks.push(std::move(block));
    return true;
}

void RingBufferFile::subtractRead(std::uint64_t n) {
    _bytesTaken.fetch_add(n);
}

// Published and not yet taken, never below 0 (bytes lost with an unreadable block may not all
// have been published).
std::uint64_t RingBufferFile::endMarker() const {
    const std::uint64_t taken = _bytesTaken.load();
    const std::uint64_t published = _bytesPublished.load();
    return published > taken ? published - taken : 0;
}

std::optional<RingBufferFile::Bytes> RingBufferFile::readDataOfLength(std::uint32_t length) {
    Bytes out(length);
    const std::optional<std::uint32_t> n = readData(out.data(), length);
    if (!n)
        return std::nullopt;
    out.resize(*n);
    return out;
}

std::optional<std::uint32_t> RingBufferFile::readData(std::uint8_t* out, std::uint32_t length) {
    Foundation::testSlowdown();
    while (!_readBuffer) {
        waitForData();
        if (loadReadBuffer())
            break;
        if (_flush.load())
            return std::nullopt;
    }
    waitForData();

    const std::uint64_t left =
        _readBuffer->size() - std::min<std::uint64_t>(_readOffset, _readBuffer->size());
    const auto n = std::uint32_t(std::min<std::uint64_t>({length, left, endMarker()}));
    if (n > 0)
        std::memcpy(out, _readBuffer->data() + _readOffset, n);
    _readOffset += n;
    subtractRead(n);

    if (_readOffset >= _readBuffer->size()) {
        _spareBuffer = std::move(_readBuffer);
        _readBuffer.reset();
        _readOffset = 0;
    }
    return n;
}

std::uint64_t RingBufferFile::bufferSize() const {
    return std::uint32_t(_fullFileBlocks.count() * _blockSize);
}
