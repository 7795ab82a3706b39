// Importing a packaged session from another user writes its processor files: whatever the
// bytes, the import must not crash and must write nothing outside the processors folder.
#include "Sessions/Files/SRSessionFiles.h"
#include "Sessions/Files/SRSessionFolders.h"
#include "Foundation/FileManager.h"
#include "Utils/SRAppServices.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

namespace {

class QuietHost : public SRSessionFilesHost {
public:
    void updateSessionsMenus() override {}
    void reloadTable() override {}
    void selectLastRow() override {}
    void showSheet(const std::string&) override {}
};

class QuietServices : public SRAppServices {
public:
    void logError(const std::string&, const std::string&) override {}
    void logWarning(const std::string&, const std::string&) override {}
    void showLog() override {}
};

std::string gHome;

bool within(const std::string& path, const std::string& root) {
    return path == root || path.rfind(root + "/", 0) == 0;
}

// Paths under the home outside the application's own folders and the defaults' folder.
std::size_t strayFiles() {
    const std::string roots[] = {SRSessionFolders::supportFolder(), SRSessionFolders::saveFolder(),
                                 gHome + "/config"};
    std::size_t count = 0;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(gHome, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string path = it->path().string();
        bool allowed = false;
        for (const std::string& root : roots)
            allowed = allowed || within(path, root) || within(root, path);
        count += allowed ? 0 : 1;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/importfuzz.XXXXXX";
    gHome = ::mkdtemp(pattern);
    ::setenv("HOME", gHome.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (gHome + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (gHome + "/config").c_str(), 1);
    static QuietServices services;
    SRAppServices::setShared(&services);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Foundation::UserDefaults defaults("fuzz.sessionfiles");
    static QuietHost host;
    auto package = SRPackagedSession::packageWithData(std::span(data, size));
    if (!package)
        return 0;
    SRSessionFiles files(defaults, host, nullptr);
    files.openPackagedSession(package);
    if (strayFiles() != 0)
        std::abort();
    Foundation::FileManager::removeItem(SRSessionFolders::supportFolder());
    return 0;
}
