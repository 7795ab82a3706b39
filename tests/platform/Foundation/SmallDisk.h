#pragma once
// A tmpfs of its own mounted on a folder, for tests of full disks and read-only folders.
// Mounting needs root: where it cannot be done mounted() is false and the test skips.
// Header-only, shared by the tests that need one.

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

class SmallDisk {
public:
    // Mounts a tmpfs of the size ("16m") on the folder, made when missing; read-only refuses
    // every write.
    explicit SmallDisk(std::string folder, const std::string& size = "16m", bool readOnly = false)
        : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        const std::string options = std::string(readOnly ? "ro," : "") + "size=" + size;
        mounted_ = std::system(("mount -t tmpfs -o " + options + " sonarel_small_disk '" + folder_ +
                                "' 2>/dev/null")
                                   .c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            std::system(("umount -l '" + folder_ + "' 2>/dev/null").c_str());
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return folder_; }
    static constexpr const char* kFiller = ".filler";

    // Fills the disk with a hidden filler file until only about `free` bytes are left.
    bool leaveFree(std::uint64_t free) const {
        const std::string filler = folder_ + "/" + kFiller;
        const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        const std::vector<char> block(1 << 20, 'x');
        off_t size = 0;
        for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) {
            size += n;
        }
        const bool ok = size > off_t(free) && ::ftruncate(fd, size - off_t(free)) == 0;
        ::close(fd);
        return ok;
    }

private:
    std::string folder_;
    bool mounted_ = false;
};
