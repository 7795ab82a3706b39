#include "SRRecFiles.h"

#include "Foundation/FileManager.h"

#include <ctime>

namespace FM = Foundation::FileManager;

namespace SRRecFiles {

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string extensionOf(const std::string& path) {
    const std::string name = lastComponent(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::vector<std::string> temporaryFilesIn(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    const std::string first = std::string(kTempFileName) + "." + extension;
    const std::string numbered = std::string(kTempFileName) + " ";
    for (const std::string& name :
         FM::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
        const bool isNumbered = name.rfind(numbered, 0) == 0 && extensionOf(name) == extension;
        if (name == first || isNumbered) {
            files.push_back(folder + "/" + name);
        }
    }
    return files;
}

std::string formatLocal(Foundation::Date date, const char* format) {
    const std::time_t seconds = static_cast<std::time_t>(date.unixTime());
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    return std::strftime(text, sizeof text, format, &local) ? text : "";
}

bool isNonEmptyFile(const std::string& path) {
    auto attributes = FM::attributesOfItem(path, false);
    return attributes && attributes->type == Foundation::FileType::Regular && attributes->size > 0;
}

std::string withExtensionOf(const std::string& name, const std::string& file) {
    const std::string extension = extensionOf(name);
    const std::string stem =
        extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    const std::string wanted = extensionOf(file);
    return wanted.empty() ? stem : stem + "." + wanted;
}

} // namespace SRRecFiles
