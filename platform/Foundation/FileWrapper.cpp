#include "Foundation/FileWrapper.h"

#include "Foundation/FileManager.h"
#include "Foundation/KeyedArchiver.h"
#include "Foundation/KeyedUnarchiver.h"
#include "Foundation/Value.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Foundation {

namespace {

constexpr std::uint32_t kPermissionBits = 0777; // never set-id or sticky bits from outside

std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

bool FileWrapper::isValidName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::shared_ptr<FileWrapper> FileWrapper::regularFile(std::string name, Bytes contents,
                                                      std::uint32_t permissions) {
    std::shared_ptr<FileWrapper> w(new FileWrapper());
    w->kind_ = Kind::Regular;
    w->name_ = std::move(name);
    w->contents_ = std::move(contents);
    w->permissions_ = permissions & kPermissionBits;
    return w;
}

std::shared_ptr<FileWrapper> FileWrapper::folder(std::string name,
                                                 std::vector<std::shared_ptr<FileWrapper>> children,
                                                 std::uint32_t permissions) {
    std::shared_ptr<FileWrapper> w(new FileWrapper());
    w->kind_ = Kind::Folder;
    w->name_ = std::move(name);
    w->children_ = std::move(children);
    w->permissions_ = permissions & kPermissionBits;
    return w;
}

std::shared_ptr<FileWrapper> FileWrapper::symbolicLink(std::string name, std::string destination) {
    std::shared_ptr<FileWrapper> w(new FileWrapper());
    w->kind_ = Kind::SymbolicLink;
    w->name_ = std::move(name);
    w->destination_ = std::move(destination);
    w->permissions_ = 0777;
    return w;
}

std::shared_ptr<FileWrapper> FileWrapper::readFromPath(const std::string& path, Error* error) {
    std::uint64_t bytes = 0;
    std::size_t items = 0;
    return read(path, lastComponent(path), 0, bytes, items, error);
}

std::shared_ptr<FileWrapper> FileWrapper::read(const std::string& path, std::string name,
                                               std::size_t depth, std::uint64_t& bytes,
                                               std::size_t& items, Error* error) {
    if (depth > kMaxDepth || ++items > kMaxItems) {
        fail(error, Error::LimitExceeded, "The folder tree at \"" + path + "\" is too large");
        return nullptr;
    }
    auto attributes = FileManager::attributesOfItem(path, false, error);
    if (!attributes) {
        return nullptr;
    }
    std::uint32_t permissions = attributes->permissions & kPermissionBits;
    switch (attributes->type) {
    case FileType::Regular: {
        if ((bytes += attributes->size) > kMaxTotalBytes) {
            fail(error, Error::LimitExceeded, "The files at \"" + path + "\" are too large");
            return nullptr;
        }
        auto contents = FileManager::readFile(path, std::size_t(kMaxTotalBytes), error);
        return contents ? regularFile(std::move(name), std::move(*contents), permissions) : nullptr;
    }
    case FileType::SymbolicLink: {
        std::vector<char> target(4096);
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || std::size_t(n) >= target.size()) {
            fail(error, Error::FileReadFailed, "Cannot read the link \"" + path + "\"", errno);
            return nullptr;
        }
        return symbolicLink(std::move(name), std::string(target.data(), std::size_t(n)));
    }
    case FileType::Directory: {
        auto names = FileManager::contentsOfDirectory(path, error);
        if (!names) {
            return nullptr;
        }
        std::vector<std::shared_ptr<FileWrapper>> children;
        for (const std::string& child : *names) {
            auto wrapper = read(path + "/" + child, child, depth + 1, bytes, items, error);
            if (!wrapper) {
                return nullptr;
            }
            children.push_back(std::move(wrapper));
        }
        return folder(std::move(name), std::move(children), permissions);
    }
    case FileType::Other:
        break;
    }
    fail(error, Error::InvalidArgument,
         "\"" + path + "\" is not a file, a folder or a symbolic link");
    return nullptr;
}

bool FileWrapper::writeToPath(const std::string& path, Error* error) const {
    if (FileManager::fileExists(path, false)) {
        return fail(error, Error::FileExists, "\"" + path + "\" exists already", EEXIST);
    }
    if (write(path, error)) {
        return true;
    }
    if (FileManager::fileExists(path, false)) {
        FileManager::removeItem(path);
    }
    return false;
}

bool FileWrapper::write(const std::string& path, Error* error) const {
    switch (kind_) {
    case Kind::Regular: {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode_t(permissions_ & kPermissionBits));
        if (fd < 0) {
            return fail(error, Error::FileWriteFailed,
                        "Cannot create \"" + path + "\": " + std::strerror(errno), errno);
        }
        bool ok = FileManager::writeAll(fd, contents_.data(), contents_.size());
        int err = errno;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            return fail(error, Error::FileWriteFailed, "Cannot write \"" + path + "\"", err);
        }
        // The umask may have taken bits away; the wrapper's permissions are what it recorded.
        return FileManager::setPermissions(path, permissions_, error);
    }
    case Kind::SymbolicLink:
        if (::symlink(destination_.c_str(), path.c_str()) != 0) {
            return fail(error, Error::FileWriteFailed,
                        "Cannot create the link \"" + path + "\": " + std::strerror(errno), errno);
        }
        return true;
    case Kind::Folder: {
        if (::mkdir(path.c_str(), 0700) != 0) {
            return fail(error, Error::FileWriteFailed,
                        "Cannot create the folder \"" + path + "\": " + std::strerror(errno),
                        errno);
        }
        std::set<std::string> seen;
        for (const auto& child : children_) {
            if (!isValidName(child->name_) || !seen.insert(child->name_).second) {
                return fail(error, Error::InvalidArgument,
                            "The folder \"" + path + "\" holds a bad or repeated name");
            }
            if (!child->write(path + "/" + child->name_, error)) {
                return false;
            }
        }
        return FileManager::setPermissions(path, permissions_ | 0700, error);
    }
    }
    return false;
}

void FileWrapper::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeInt32(std::int32_t(kind_), "FileType");
    coder.encodeObject(Value(name_), "Name");
    coder.encodeInt32(std::int32_t(permissions_), "Permissions");
    switch (kind_) {
    case Kind::Regular:
        coder.encodeObject(Value(contents_), "Contents");
        break;
    case Kind::SymbolicLink:
        coder.encodeObject(Value(destination_), "Destination");
        break;
    case Kind::Folder: {
        std::vector<std::shared_ptr<const Coding>> children(children_.begin(), children_.end());
        coder.encodeObjects(children, "Children");
        break;
    }
    }
}

std::shared_ptr<Coding> FileWrapper::decode(KeyedUnarchiver& coder) {
    std::int32_t kind = coder.decodeInt32("FileType");
    auto name = coder.decodeString("Name");
    auto permissions = std::uint32_t(coder.decodeInt32("Permissions")) & kPermissionBits;
    if (coder.failed()) {
        return nullptr;
    }
    if (!name || !isValidName(*name)) {
        coder.failWith(Error::InvalidArgument, "An archived file has a bad name");
        return nullptr;
    }
    switch (kind) {
    case int(Kind::Regular):
        return regularFile(*name, coder.decodeData("Contents").value_or(Bytes()), permissions);
    case int(Kind::SymbolicLink): {
        auto destination = coder.decodeString("Destination");
        if (!destination || destination->empty() || destination->find('\0') != std::string::npos) {
            coder.failWith(Error::InvalidArgument, "An archived link has no destination");
            return nullptr;
        }
        return symbolicLink(*name, *destination);
    }
    case int(Kind::Folder): {
        std::vector<std::shared_ptr<FileWrapper>> children;
        std::set<std::string> seen;
        for (auto& object : coder.decodeObjects("Children")) {
            auto child = std::dynamic_pointer_cast<FileWrapper>(object);
            if (!child) {
                coder.failWith(Error::WrongType, "An archived folder holds something else");
                return nullptr;
            }
            if (!seen.insert(child->name_).second) {
                coder.failWith(Error::InvalidArgument, "An archived folder repeats a name");
                return nullptr;
            }
            children.push_back(std::move(child));
        }
        return folder(*name, std::move(children), permissions);
    }
    default:
        coder.failWith(Error::DamagedData, "An archived file is of an unknown kind");
        return nullptr;
    }
}

void FileWrapper::registerForArchiving() {
    static std::once_flag once;
    std::call_once(once, [] { ClassRegistry::shared().registerClass("NSFileWrapper", decode); });
}

bool FileWrapper::operator==(const FileWrapper& other) const {
    if (kind_ != other.kind_ || name_ != other.name_ || permissions_ != other.permissions_ ||
        contents_ != other.contents_ || destination_ != other.destination_ ||
        children_.size() != other.children_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (!(*children_[i] == *other.children_[i])) {
            return false;
        }
    }
    return true;
}

} // namespace Foundation
