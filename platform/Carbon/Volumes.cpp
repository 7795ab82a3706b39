#include "Carbon/Volumes.h"

#include "Carbon/Files.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

std::string& mountTablePath() {
    static std::string path;
    return path;
}

bool isPseudoFileSystem(const std::string& type) {
    static const char* const kPseudo[] = {
        "proc",    "sysfs",       "devpts",   "cgroup",     "cgroup2",  "securityfs", "pstore",
        "debugfs", "tracefs",     "mqueue",   "hugetlbfs",  "configfs", "fusectl",    "bpf",
        "autofs",  "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",     "devtmpfs"};
    return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
}

std::vector<VolumeInfo> readVolumes() {
    const std::string path = mountTablePath().empty() ? "/proc/self/mounts" : mountTablePath();
    std::ifstream in(path);
    std::vector<VolumeInfo> volumes;
    std::string line;
    while (std::getline(in, line) && volumes.size() < 1000) {
        std::istringstream fields(line);
        std::string source, point, type, options;
        if (!(fields >> source >> point >> type >> options) || isPseudoFileSystem(type)) {
            continue;
        }
        point = Volume_UnescapeMountField(point);
        if (point.empty() || point[0] != '/' ||
            std::any_of(volumes.begin(), volumes.end(),
                        [&](const VolumeInfo& v) { return v.mountPoint == point; })) {
            continue;
        }
        struct stat st {};
        if (stat(point.c_str(), &st) != 0) {
            continue;
        }
        VolumeInfo info;
        info.mountPoint = point;
        info.device = st.st_dev;
        info.readOnly = ("," + options + ",").find(",ro,") != std::string::npos;
        info.name = point == "/" ? "Root" : point.substr(point.find_last_of('/') + 1);
        volumes.push_back(info);
    }
    auto root = std::find_if(volumes.begin(), volumes.end(),
                             [](const VolumeInfo& v) { return v.mountPoint == "/"; });
    if (root == volumes.end()) {
        struct stat st {};
        stat("/", &st);
        volumes.insert(volumes.begin(), VolumeInfo{"/", "Root", st.st_dev, false});
    } else {
        std::rotate(volumes.begin(), root, root + 1);
    }
    return volumes;
}

} // namespace

void Volume_SetMountTable(const std::string& path) {
    mountTablePath() = path;
}

OSErr Volume_GetIndexed(std::uint32_t index, VolumeInfo* info) {
    std::vector<VolumeInfo> volumes = readVolumes();
    if (index < 1 || index > volumes.size()) {
        return nsvErr;
    }
    *info = volumes[index - 1];
    return noErr;
}

OSErr Volume_FindByName(const std::string& name, VolumeInfo* info) {
    for (const VolumeInfo& volume : readVolumes()) {
        if (volume.name == name) {
            *info = volume;
            return noErr;
        }
    }
    return nsvErr;
}

OSErr Volume_FindByDevice(std::uint64_t device, VolumeInfo* info) {
    for (const VolumeInfo& volume : readVolumes()) {
        if (volume.device == device) {
            *info = volume;
            return noErr;
        }
    }
    return nsvErr;
}

OSErr Volume_ForPath(const std::string& path, VolumeInfo* info) {
    const VolumeInfo* best = nullptr;
    std::vector<VolumeInfo> volumes = readVolumes();
    for (const VolumeInfo& volume : volumes) {
        const std::string& point = volume.mountPoint;
        bool begins = point == "/" || (path.compare(0, point.size(), point) == 0 &&
                                       (path.size() == point.size() || path[point.size()] == '/'));
        if (begins && (best == nullptr || point.size() > best->mountPoint.size())) {
            best = &volume;
        }
    }
    if (best == nullptr) {
        return nsvErr;
    }
    *info = *best;
    return noErr;
}

std::string Volume_UnescapeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool escape = field[i] == '\\' && i + 3 < field.size();
        if (escape && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
            field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}
