#pragma once
// An in-memory image of a file, a folder tree or a symbolic link: names, permissions and
// whole contents. Read from a path, written to a path, and codable in a keyed archive (class
// "NSFileWrapper"). Names that come from outside (an archive, a caller) are checked: empty,
// ".", "..", or holding "/" or NUL are refused. Any thread; one wrapper per thread at a time.

#include "Foundation/Coding.h"
#include "Foundation/Error.h"
#include "Foundation/ValueFwd.h"

#include <memory>
#include <string>
#include <vector>

namespace Foundation {

class FileWrapper : public Coding, public std::enable_shared_from_this<FileWrapper> {
public:
    enum class Kind { Regular = 0, Folder = 1, SymbolicLink = 2 };

    static constexpr std::size_t kMaxDepth = 32;
    static constexpr std::uint64_t kMaxTotalBytes = 1ull << 30;
    static constexpr std::size_t kMaxItems = 100000;

    static std::shared_ptr<FileWrapper> regularFile(std::string name, Bytes contents,
                                                    std::uint32_t permissions = 0644);
    static std::shared_ptr<FileWrapper> folder(std::string name,
                                               std::vector<std::shared_ptr<FileWrapper>> children,
                                               std::uint32_t permissions = 0755);
    static std::shared_ptr<FileWrapper> symbolicLink(std::string name, std::string destination);

    // The tree at path (links are kept as links, not followed). None with *error when the
    // path holds something else than files, folders and links, or exceeds the bounds.
    static std::shared_ptr<FileWrapper> readFromPath(const std::string& path,
                                                     Error* error = nullptr);
    // Writes the tree at path, which must not exist yet. On failure what was written is removed.
    bool writeToPath(const std::string& path, Error* error = nullptr) const;

    // A name that may be used as one path component.
    static bool isValidName(const std::string& name);

    Kind kind() const { return kind_; }
    const std::string& preferredFilename() const { return name_; }
    std::uint32_t permissions() const { return permissions_; }
    const Bytes& regularFileContents() const { return contents_; }
    const std::vector<std::shared_ptr<FileWrapper>>& children() const { return children_; }
    const std::string& symbolicLinkDestination() const { return destination_; }

    // Registers the class with the archive reader (done once; safe to call again).
    static void registerForArchiving();

    std::string className() const override { return "NSFileWrapper"; }
    void encodeWithCoder(KeyedArchiver& coder) const override;

    bool operator==(const FileWrapper& other) const;

private:
    FileWrapper() = default;
    static std::shared_ptr<FileWrapper> read(const std::string& path, std::string name,
                                             std::size_t depth, std::uint64_t& bytes,
                                             std::size_t& items, Error* error);
    bool write(const std::string& path, Error* error) const;
    static std::shared_ptr<Coding> decode(KeyedUnarchiver& coder);

    Kind kind_ = Kind::Regular;
    std::string name_;
    std::uint32_t permissions_ = 0644;
    Bytes contents_;
    std::vector<std::shared_ptr<FileWrapper>> children_;
    std::string destination_;
};

} // namespace Foundation
