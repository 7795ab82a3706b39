#pragma once
// A started file library whose current folder is a fresh temporary folder, with HOME, the XDG
// folders and TMPDIR inside it; helpers to build FileInfo records and CHNK images by hand.

#include "core/Memory.h"
#include "files/ByteStream.h"
#include "files/ChunkFile.h"
#include "files/FileApi.h"
#include "files/FileStatus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline FileInfo MakeInfo(const char* name, bool folder = false, std::uint32_t size = 0,
                         OSType type = 0) {
    FileInfo info{};
    std::strncpy(info.name, name, sizeof info.name - 1);
    info.readable = 1;
    info.writable = 1;
    info.folder = folder ? 1 : 0;
    info.size = size;
    info.type = type;
    return info;
}

inline Bytes HandleBytes(Handle h) {
    return Bytes(reinterpret_cast<std::uint8_t*>(*h),
                 reinterpret_cast<std::uint8_t*>(*h) + Handle_GetSize(h));
}

inline Handle HandleOf(const std::string& text) {
    return Handle_FromData(text.data(), std::int32_t(text.size()));
}

// A CHNK image written field by field, as the format lays it out.
class ChunkImage {
public:
    ChunkImage(std::uint32_t slots, std::uint32_t tableOffset = 20, std::uint32_t size = 0)
        : bytes_(std::max<std::size_t>(size, 20 + 80 * std::size_t(slots)), 0) {
        std::memcpy(bytes_.data(), "CHNK", 4);
        put(4, 20);
        put(8, tableOffset);
        put(12, 80);
        put(16, slots);
    }
    ChunkImage& put(std::size_t at, std::uint32_t value) {
        grow(at + 4);
        for (int i = 0; i < 4; ++i) {
            bytes_[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
        }
        return *this;
    }
    ChunkImage& slot(std::uint32_t tableOffset, std::uint32_t index, const std::string& name,
                     std::uint32_t flags, std::uint32_t offset, std::uint32_t size, OSType type) {
        const std::size_t at = tableOffset + 80 * std::size_t(index);
        grow(at + 80);
        std::memcpy(bytes_.data() + at, name.data(), std::min<std::size_t>(name.size(), 63));
        put(at + 64, flags).put(at + 68, offset).put(at + 72, size).put(at + 76, type);
        return *this;
    }
    ChunkImage& data(std::size_t at, const std::string& text) {
        grow(at + text.size());
        std::memcpy(bytes_.data() + at, text.data(), text.size());
        return *this;
    }
    ChunkImage& resize(std::size_t size) {
        bytes_.resize(size, 0);
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    void grow(std::size_t size) {
        if (bytes_.size() < size) {
            bytes_.resize(size, 0);
        }
    }
    Bytes bytes_;
};

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/files-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* sub : {"home", "config", "data", "tmp", "docs"}) {
            std::filesystem::create_directories(root_ + "/" + sub);
        }
        setenv("HOME", (root_ + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        ASSERT_EQ(File_Startup(), noErr);
        FileRef folder = refTo(root_);
        ASSERT_NE(folder, nullptr);
        ASSERT_EQ(File_SetCurrentFolder(FileArg_Ref(folder), kFileArgNone), noErr);
        File_DisposeRef(FileArg_Ref(folder));
    }
    void TearDown() override {
        File_Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // A registered reference to an absolute POSIX path.
    static FileRef refTo(const std::string& posixPath) {
        FSSpec spec;
        FileRef ref = nullptr;
        if (FSSpec_FromPath(posixPath, &spec) != noErr ||
            File_ItemRefFromFSSpec(spec, &ref) != noErr) {
            return nullptr;
        }
        return ref;
    }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    void writeFile(const std::string& relative, const std::string& text) const {
        std::ofstream(path(relative), std::ios::binary) << text;
    }
    std::string readFile(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    Bytes readBytes(const std::string& relative) const {
        std::string text = readFile(relative);
        return Bytes(text.begin(), text.end());
    }
    // A memory archive on a new, empty Handle.
    FileRef openArchive(Handle* h) {
        *h = Handle_New(0);
        FileRef archive = nullptr;
        EXPECT_EQ(File_OpenMemoryArchive(*h, true, &archive), noErr);
        return archive;
    }
    // Writes text into an entry through its stream, at the given position.
    static OSStatus writeEntry(FileRef folder, const char* name, const std::string& text,
                               std::uint32_t at = 0) {
        ByteStream* stream = nullptr;
        OSStatus err = File_OpenStream(FileArg_Ref(folder), FileArg_Path(name), true, &stream);
        if (err != noErr) {
            return err;
        }
        err = stream->ops.setPos(stream, at);
        if (err == noErr) {
            err = ByteStream_Write(stream, std::uint32_t(text.size()), text.data());
        }
        OSStatus closed = ByteStream_Close(stream);
        return err != noErr ? err : closed;
    }

    std::string root_;
};
