#pragma once
// The buffer file on disk: created empty at a path (replacing a file of that name, never
// following a link there), readable and writable by its owner only.

#include "RingBufferStore.h"

#include <memory>

class RingBufferDiskFile : public RingBufferStore {
public:
    static constexpr const char* kFileName = "ringBufferTempStorage";

    // The file at path; nullptr with *error (an errno value) when it cannot be created.
    static std::unique_ptr<RingBufferDiskFile> create(const std::string& path, int* error);
    // The file kFileName in a new private folder (mode 0700) of the temporary folder; the
    // folder goes when the file is removed. The file stays locked while it is open, so that
    // the folder of a process that ended without removing it can be told apart.
    static std::unique_ptr<RingBufferDiskFile> createPrivate(int* error);
    // Removes the private folders of the temporary folder whose file no process holds; how many.
    static int removeOrphans();

    ~RingBufferDiskFile() override;

    int writeAt(std::uint64_t offset, const void* data, std::size_t size) override;
    int readAt(std::uint64_t offset, void* data, std::size_t size) override;
    std::uint64_t end() override;
    int remove() override;
    const std::string& path() const override { return path_; }

private:
    RingBufferDiskFile(int fd, std::string path, std::string privateFolder);

    int fd_;
    std::string path_;
    std::string privateFolder_; // empty when the caller chose the folder
};
