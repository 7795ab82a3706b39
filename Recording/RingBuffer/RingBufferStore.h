#pragma once
// The buffer file as the recording queue sees it: positioned writes and reads of block images
// and the file's end. The queue serialises every call under its file lock. Tests put a store
// of their own in to make writes fail.

#include <cstddef>
#include <cstdint>
#include <string>

class RingBufferStore {
public:
    virtual ~RingBufferStore() = default;

    // Writes all size bytes at offset: 0, or an errno value (EIO for a short write).
    virtual int writeAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
    // Reads exactly size bytes at offset: 0, or an errno value (EIO for a short read).
    virtual int readAt(std::uint64_t offset, void* data, std::size_t size) = 0;
    // The file's current end (its size).
    virtual std::uint64_t end() = 0;
    // Removes the file (and whatever the store made for it): 0 or an errno value.
    virtual int remove() = 0;
    virtual const std::string& path() const = 0;
};
