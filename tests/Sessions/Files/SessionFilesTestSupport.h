#pragma once
// Helpers of the session-file tests: files and bundles on disk, a recording host, and
// packages written the way another program (or an attacker) might write them.

#include "Sessions/Files/SRPackagedSession.h"
#include "Sessions/Files/SRSessionFiles.h"
#include "Foundation/FileManager.h"
#include "Foundation/KeyedArchiver.h"
#include "Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace filestest {

inline void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    Foundation::FileManager::createDirectory(path.substr(0, path.rfind('/')), true);
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// A bundle folder with an information dictionary naming the signature.
inline void makeBundle(const std::string& path, const std::string& signature) {
    Foundation::FileManager::createDirectory(path + "/Contents/MacOS", true);
    Foundation::Dictionary info{{"CFBundleSignature", Foundation::Value(signature)}};
    Foundation::PropertyList::writeFile(path + "/Contents/Info.plist", Foundation::Value(info),
                                        Foundation::PropertyListFormat::Xml);
    writeFile(path + "/Contents/MacOS/main", "#!/bin/sh\n", 0755);
}

// The keys of an archive's root record.
inline std::vector<std::string> rootKeys(const Foundation::Bytes& archive) {
    auto plist = Foundation::PropertyList::fromBytes(archive);
    if (!plist)
        return {};
    const auto& top = *plist->dictionary();
    const auto root = top.find("$top")->dictionary()->find("root")->uid()->index;
    return top.find("$objects")->array()->at(root).dictionary()->keys();
}

inline bool hasKey(const Foundation::Bytes& archive, const std::string& key) {
    const auto keys = rootKeys(archive);
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A package archive holding whatever wrappers the test gives, as a hostile sender could make.
class CraftedPackage : public SRSession {
public:
    CraftedPackage() : SRSession(std::nullopt, std::nullopt) {}
    std::string className() const override { return "SRPackagedSession"; }
    std::vector<std::string> classHierarchy() const override {
        return {"SRPackagedSession", "SRSession", "NSObject"};
    }
    void encodeWithCoder(Foundation::KeyedArchiver& coder) const override {
        encodeSessionKeys(coder);
        if (pre)
            coder.encodeObject(std::shared_ptr<const Foundation::Coding>(pre), "PreProcFileWrap");
    }
    std::shared_ptr<Foundation::FileWrapper> pre;
};

struct HostCall {
    std::string what;
    std::string text;
    int line = 0;
    bool operator==(const HostCall&) const = default;
};

class RecordingHost : public SRSessionFilesHost {
public:
    void updateSessionsMenus() override { calls.push_back({"updateSessionsMenus", "", 0}); }
    void reloadTable() override { calls.push_back({"reloadTable", "", 0}); }
    void selectLastRow() override { calls.push_back({"selectLastRow", "", 0}); }
    void showSheet(const std::string& title) override { calls.push_back({"showSheet", title, 0}); }
    std::vector<HostCall> calls;
};

class RecordingScheduler : public SRSessionScheduler {
public:
    void scheduleSession(SRSession& session) override { scheduled.push_back(session.sessionID()); }
    std::vector<std::uint32_t> scheduled;
};

} // namespace filestest
