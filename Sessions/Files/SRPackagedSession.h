#pragma once
// A session packed for another user: the session archive with, when asked for, the contents of
// its pre- and post-processor files as file wrappers. Packages from other users are outside
// input: reading one checks every wrapper (names, links, size of the unfolded tree) and gives
// no package for anything it cannot trust. Main thread (the archive reader's class
// substitutions are process-wide).

#include "Foundation/Error.h"
#include "Foundation/FileWrapper.h"
#include "SessionModel/SRSession.h"

#include <memory>
#include <span>
#include <string>

class SRPackagedSession : public SRSession {
public:
    // Largest packaged session file read from disk.
    static constexpr std::size_t kMaxFileBytes = 256u << 20;

    // A bare package (every field zero, no wrappers, both include flags off).
    SRPackagedSession();

    // A package of the session: every archived field, no wrappers, both include flags off.
    // nullptr only when the session's archive cannot be read back.
    static std::shared_ptr<SRPackagedSession> initWithSession(const SRSession& session);
    // The plain session of a package: written with its wrappers as its include flags say and
    // read back as an SRSession, which ignores the wrapper keys. Its session ID is 0; the
    // caller assigns a new one. nullptr when the archive cannot be read back.
    static std::shared_ptr<SRSession> initWithPackagedSession(const SRPackagedSession& package);

    // A package read from packaged session archive bytes or file; nullptr with *error for
    // anything that is not a sound package.
    static std::shared_ptr<SRPackagedSession> packageWithData(std::span<const std::uint8_t> bytes,
                                                              Foundation::Error* error = nullptr);
    static std::shared_ptr<SRPackagedSession>
    packageWithContentsOfFile(const std::string& path, Foundation::Error* error = nullptr);
    // Makes the archive reader able to build packages (and the sessions and wrappers in them).
    static void registerArchiveClass();

    std::string className() const override { return "SRPackagedSession"; }
    std::vector<std::string> classHierarchy() const override {
        return {"SRPackagedSession", "SRSession", "NSObject"};
    }
    // The session's keys, then "PreProcFileWrap" and "PostProcFileWrap" for each processor
    // whose include flag is set and whose path can be read now.
    void encodeWithCoder(Foundation::KeyedArchiver& coder) const override;

    using Wrapper = std::shared_ptr<const Foundation::FileWrapper>;
    const Wrapper& preProcFile() const { return mPreProcFile; }
    void setPreProcFile(Wrapper wrapper) { mPreProcFile = std::move(wrapper); }
    const Wrapper& postProcFile() const { return mPostProcFile; }
    void setPostProcFile(Wrapper wrapper) { mPostProcFile = std::move(wrapper); }

    bool includePreprocessor() const { return mIncludePreprocessor; }
    void setIncludePreprocessor(bool v) { mIncludePreprocessor = v; }
    bool includePostprocessor() const { return mIncludePostprocessor; }
    void setIncludePostprocessor(bool v) { mIncludePostprocessor = v; }

    // Whether a wrapper read from outside may be written to disk: its unfolded tree stays
    // within the wrapper bounds and none of its links is absolute or climbs out of it.
    static bool isSafeWrapper(const Foundation::FileWrapper& wrapper, Foundation::Error* error);

private:
    bool initWithPackageCoder(Foundation::KeyedUnarchiver& coder);
    Wrapper decodeWrapper(Foundation::KeyedUnarchiver& coder, const std::string& key,
                          const OptionalString& processor);

    Wrapper mPreProcFile;
    Wrapper mPostProcFile;
    bool mIncludePreprocessor = false;
    bool mIncludePostprocessor = false;
};
