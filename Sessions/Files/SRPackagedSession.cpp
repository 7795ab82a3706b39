// Packing and unpacking rely on the archive reader's class substitution: a session archive is
// read back as a package, and a package archive as a plain session, each time with the
// substitution set for that one read and restored at once.

#include "SRPackagedSession.h"

#include "Foundation/FileManager.h"
#include "Foundation/KeyedArchiver.h"
#include "Foundation/KeyedUnarchiver.h"

#include <mutex>

using Foundation::Error;
using Foundation::FileWrapper;
using Foundation::KeyedArchiver;
using Foundation::KeyedUnarchiver;

namespace {

constexpr const char* kPreProcKey = "PreProcFileWrap";
constexpr const char* kPostProcKey = "PostProcFileWrap";

// The wrapper of a processor path; none for no path, a path that is not absolute (a URL or
// a script text), or anything that cannot be read.
std::shared_ptr<FileWrapper> wrapperForProcessor(const SRSession::OptionalString& processor) {
    if (!processor || processor->empty())
        return nullptr;
    const std::string path = Foundation::FileManager::expandTilde(*processor);
    if (path.empty() || path[0] != '/')
        return nullptr;
    return FileWrapper::readFromPath(path);
}

// Walks the tree as writing would unfold it, so that a folder shared by several parents in
// the archive counts once per place it would be written.
struct WrapperWalk {
    std::size_t items = 0;
    std::uint64_t bytes = 0;
    Error* error;

    bool visit(const FileWrapper& w, std::size_t depth) {
        if (depth > FileWrapper::kMaxDepth || ++items > FileWrapper::kMaxItems)
            return Foundation::fail(error, Error::LimitExceeded, "The packaged file is too large");
        switch (w.kind()) {
        case FileWrapper::Kind::Regular:
            bytes += w.regularFileContents().size();
            if (bytes > FileWrapper::kMaxTotalBytes)
                return Foundation::fail(error, Error::LimitExceeded,
                                        "The packaged file is too large");
            return true;
        case FileWrapper::Kind::SymbolicLink:
            return linkStaysInside(w.symbolicLinkDestination(), depth);
        case FileWrapper::Kind::Folder:
            for (const auto& child : w.children())
                if (!child || !visit(*child, depth + 1))
                    return false;
            return true;
        }
        return false;
    }

    // A link at depth d sits inside d folders of the tree (the top item inside none) and may
    // climb out of at most d - 1 of them.
    bool linkStaysInside(const std::string& destination, std::size_t depth) {
        long level = long(depth);
        bool inside = depth > 0 && !destination.empty() && destination[0] != '/';
        std::size_t start = 0;
        while (inside && start < destination.size()) {
            std::size_t slash = destination.find('/', start);
            if (slash == std::string::npos)
                slash = destination.size();
            const std::string part = destination.substr(start, slash - start);
            if (part == "..")
                inside = --level >= 1;
            else if (!part.empty() && part != ".")
                ++level;
            start = slash + 1;
        }
        if (!inside)
            return Foundation::fail(error, Error::InvalidArgument,
                                    "A packaged link points outside its folder");
        return true;
    }
};

} // namespace

SRPackagedSession::SRPackagedSession() : SRSession(std::nullopt, std::nullopt) {}

void SRPackagedSession::registerArchiveClass() {
    SRSession::registerArchiveClass();
    FileWrapper::registerForArchiving();
    static std::once_flag once;
    std::call_once(once, [] {
        Foundation::ClassRegistry::shared().registerClass(
            "SRPackagedSession", [](KeyedUnarchiver& coder) -> std::shared_ptr<Foundation::Coding> {
                auto package = std::make_shared<SRPackagedSession>();
                if (!package->initWithPackageCoder(coder))
                    return nullptr;
                return package;
            });
    });
}

bool SRPackagedSession::initWithPackageCoder(KeyedUnarchiver& coder) {
    if (!initWithCoder(coder))
        return false;
    // The processors as the package names them: they are the sender's paths, usually absent
    // here, and the receiver must still see that the package carries processors.
    setPreProcessor(coder.decodeString("PreProcessor"));
    setPostProcessor(coder.decodeString("PostProcessor"));
    mPreProcFile = decodeWrapper(coder, kPreProcKey, preProcessor());
    mPostProcFile = decodeWrapper(coder, kPostProcKey, postProcessor());
    mIncludePreprocessor = false;
    mIncludePostprocessor = false;
    return !coder.failed();
}

SRPackagedSession::Wrapper SRPackagedSession::decodeWrapper(KeyedUnarchiver& coder,
                                                            const std::string& key,
                                                            const OptionalString& processor) {
    if (coder.failed())
        return nullptr;
    auto wrapper = coder.decodeObjectOfClass<FileWrapper>(key);
    if (!wrapper)
        return nullptr;
    if (!processor || processor->empty()) {
        coder.failWith(Error::InvalidArgument, "\"" + key + "\" belongs to no processor");
        return nullptr;
    }
    Error error;
    if (!isSafeWrapper(*wrapper, &error)) {
        coder.failWith(error.code, error.message);
        return nullptr;
    }
    return wrapper;
}

bool SRPackagedSession::isSafeWrapper(const FileWrapper& wrapper, Error* error) {
    WrapperWalk walk{0, 0, error};
    return walk.visit(wrapper, 0);
}

void SRPackagedSession::encodeWithCoder(KeyedArchiver& coder) const {
    encodeSessionKeys(coder);
    // The wrappers are made from the paths as they are now, as the user last saw them.
    if (mIncludePreprocessor)
        if (const auto pre = wrapperForProcessor(preProcessor()))
            coder.encodeObject(std::shared_ptr<const Foundation::Coding>(pre), kPreProcKey);
    if (mIncludePostprocessor)
        if (const auto post = wrapperForProcessor(postProcessor()))
            coder.encodeObject(std::shared_ptr<const Foundation::Coding>(post), kPostProcKey);
}

std::shared_ptr<SRPackagedSession> SRPackagedSession::initWithSession(const SRSession& session) {
    registerArchiveClass();
    const Foundation::Bytes bytes = KeyedArchiver::archivedData(session);
    std::shared_ptr<SRPackagedSession> package;
    {
        KeyedUnarchiver::ClassSubstitution asPackage("SRSession", "SRPackagedSession");
        package = KeyedUnarchiver::unarchive<SRPackagedSession>(bytes);
    }
    if (package) {
        package->setIncludePreprocessor(false);
        package->setIncludePostprocessor(false);
    }
    return package;
}

std::shared_ptr<SRSession>
SRPackagedSession::initWithPackagedSession(const SRPackagedSession& package) {
    registerArchiveClass();
    const Foundation::Bytes bytes = KeyedArchiver::archivedData(package);
    std::shared_ptr<SRSession> session;
    {
        KeyedUnarchiver::ClassSubstitution asSession("SRPackagedSession", "SRSession");
        session = KeyedUnarchiver::unarchive<SRSession>(bytes);
    }
    if (session)
        session->setSessionID(0);
    return session;
}

std::shared_ptr<SRPackagedSession>
SRPackagedSession::packageWithData(std::span<const std::uint8_t> bytes, Error* error) {
    registerArchiveClass();
    auto object = KeyedUnarchiver::unarchiveObject(bytes, error);
    auto package = std::dynamic_pointer_cast<SRPackagedSession>(object);
    if (object && !package)
        Foundation::fail(error, Error::WrongType, "The file holds no packaged session");
    return package;
}

std::shared_ptr<SRPackagedSession>
SRPackagedSession::packageWithContentsOfFile(const std::string& path, Error* error) {
    const auto bytes = Foundation::FileManager::readFile(path, kMaxFileBytes, error);
    if (!bytes)
        return nullptr;
    return packageWithData(*bytes, error);
}
